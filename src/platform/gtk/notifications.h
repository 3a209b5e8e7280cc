// Desktop notifications: freedesktop notifications over D-Bus (org.freedesktop.Notifications), every
// call made without waiting. A daemon that hangs, or a panel that stopped answering, must not hold the
// program: a notification is handed to the bus and the caller goes on at once; the daemon's answer
// arrives later on the main loop, and a notification it has not taken within `delivery_limit` is
// dropped with one line on standard error.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace tovu::gtk {

class Notifications {
  public:
    // How long the daemon has to take a notification before it is dropped.
    static constexpr std::chrono::milliseconds delivery_limit{5000};

    // `app_name` is the name the daemon shows for the notifications.
    explicit Notifications(std::string app_name);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Whether notifications can be sent: false once the session bus turned out to be unreachable.
    bool ready() const { return ready_; }
    // Sends a notification; one with the id of one still shown replaces it in place. Without an id it
    // takes the next free one. Returns before the daemon answers.
    void show(std::optional<std::int32_t> id, const std::string& title, const std::string& body);
    // Takes down the shown notifications with these ids, or all of them.
    void close(const std::vector<std::int64_t>* ids);
    // The notifications on the desktop now (sent and not yet dropped or closed): [{id, title, body}].
    platform::json active() const;

  private:
    // One notification of ours, by its id, from the moment it is sent until the daemon closes it, it
    // is taken down or it is dropped.
    struct Shown {
        std::string title;
        std::string body;
        std::uint64_t serial = 0;     // tells this entry from a later one with the same id
        std::uint32_t daemon_id = 0;  // the daemon's id for it, once it has answered
        bool in_flight = false;       // a Notify call for it awaits its answer
        bool send_again = false;      // the text changed while that call was out
    };
    struct Call;  // what a Notify call's answer needs to find its entry

    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call);
    static void on_closed_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self);
    void send(std::int32_t id, Shown& shown);
    void take_reply(std::int32_t id, std::uint64_t serial, std::optional<std::uint32_t> daemon_id,
                    const std::string& failure);
    void close_on_daemon(std::uint32_t daemon_id);
    std::int32_t next_free_id();

    std::string app_name_;
    bool ready_ = true;
    GObjectPtr<GCancellable> calls_{g_cancellable_new()};  // cancelled with this object
    GObjectPtr<GDBusConnection> bus_;                      // the session bus, once it is there
    guint closed_subscription_ = 0;
    std::map<std::int32_t, Shown> shown_;
    std::int32_t last_id_ = 0;
    std::uint64_t last_serial_ = 0;
};

}  // namespace tovu::gtk
