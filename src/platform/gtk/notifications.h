// Desktop notifications through libnotify (freedesktop notifications over D-Bus).
#pragma once

#include <glib-object.h>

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
    // `app_name` is the name the daemon shows for the notifications.
    explicit Notifications(std::string app_name);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Whether the notification service could be reached when the app started.
    bool ready() const { return ready_; }
    // Shows a notification; one with the id of one still shown replaces it in place. Without an id it
    // takes the next free one.
    Result<void> show(std::optional<std::int32_t> id, const std::string& title, const std::string& body);
    // Takes down the shown notifications with these ids, or all of them.
    void close(const std::vector<std::int64_t>* ids);
    // The notifications on the desktop now: [{id, title, body}].
    platform::json active() const;

  private:
    static void on_closed(GObject* notification, gpointer self);
    void forget(GObject* notification);
    std::int32_t next_free_id();

    std::string app_name_;
    bool ready_ = false;
    // Notifications on the desktop now, by id, until the daemon closes them.
    struct Shown {
        std::string title;
        std::string body;
        GObjectPtr<GObject> object;  // the NotifyNotification
    };
    std::map<std::int32_t, Shown> shown_;
    std::int32_t last_id_ = 0;
};

}  // namespace tovu::gtk
