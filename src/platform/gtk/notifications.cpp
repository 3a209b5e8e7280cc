#include "platform/gtk/notifications.h"

#include <algorithm>
#include <limits>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gtk_platform.h"

namespace tovu::gtk {

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* service_interface = "org.freedesktop.Notifications";

// Notification daemons read the body (and many the summary) as markup: a text is escaped so that what
// was typed is shown, not bold text or a link that can be opened.
std::string plain_text(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// Why a call failed, in words for standard error: a daemon that did not answer in time is said so;
// otherwise the bus's own message, without the D-Bus error name in front of it.
std::string failure_text(GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return "the notification service did not answer within " +
               std::to_string(Notifications::delivery_limit.count() / 1000) + " s";
    }
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

void drop_line(const std::string& why) {
    platform().write_stderr_line("notification: a notification was dropped: " + why);
}

}  // namespace

struct Notifications::Call {
    Notifications* owner;
    std::int32_t id;
    std::uint64_t serial;
};

Notifications::Notifications(std::string app_name) : app_name_(std::move(app_name)) {
    // The process's shared session-bus connection, asked for without waiting (finding the bus may
    // mean starting one). Notifications sent before it is there go out when it comes.
    g_bus_get(G_BUS_TYPE_SESSION, calls_.get(), on_bus, this);
}

Notifications::~Notifications() {
    // Answers still to come end in the callbacks as cancelled and touch nothing of this object.
    g_cancellable_cancel(calls_.get());
    if (bus_ && closed_subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(bus_.get(), closed_subscription_);
}

void Notifications::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    GObjectPtr<GDBusConnection> connection(g_bus_get_finish(result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // gone: touch nothing
    auto& self = *static_cast<Notifications*>(data);
    if (!connection) {
        self.ready_ = false;
        if (!self.shown_.empty()) drop_line(error ? failure_text(error.get()) : "there is no session bus");
        self.shown_.clear();
        return;
    }
    self.bus_ = std::move(connection);
    self.closed_subscription_ = g_dbus_connection_signal_subscribe(
        self.bus_.get(), nullptr, service_interface, "NotificationClosed", service_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_closed_signal, &self, nullptr);
    for (auto& [id, shown] : self.shown_) self.send(id, shown);
}

void Notifications::on_closed_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 daemon_id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &daemon_id, &reason);
    auto& shown = static_cast<Notifications*>(data)->shown_;
    std::erase_if(shown, [daemon_id](const auto& entry) {
        return entry.second.daemon_id == daemon_id && !entry.second.in_flight;
    });
}

std::int32_t Notifications::next_free_id() {
    do {
        last_id_ = last_id_ == std::numeric_limits<std::int32_t>::max() ? 1 : last_id_ + 1;
    } while (shown_.contains(last_id_));
    return last_id_;
}

void Notifications::show(std::optional<std::int32_t> wanted, const std::string& title,
                         const std::string& body) {
    if (!ready_) return;
    const std::int32_t id = wanted ? *wanted : next_free_id();
    auto [it, added] = shown_.try_emplace(id);
    Shown& shown = it->second;
    if (added) shown.serial = ++last_serial_;
    shown.title = title;
    shown.body = body;
    if (!bus_) return;  // sent when the bus is there
    if (shown.in_flight) {
        // One call at a time per notification: the daemon's id, which the replacement names, comes
        // with the answer to the first.
        shown.send_again = true;
        return;
    }
    send(id, shown);
}

void Notifications::send(std::int32_t id, Shown& shown) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GVariant* parameters = g_variant_new("(susssas@a{sv}i)", app_name_.c_str(), shown.daemon_id, "",
                                         plain_text(shown.title).c_str(), plain_text(shown.body).c_str(),
                                         nullptr, g_variant_builder_end(&hints), -1);
    shown.in_flight = true;
    shown.send_again = false;
    g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           static_cast<int>(delivery_limit.count()), calls_.get(), on_notify_reply,
                           new Call{this, id, shown.serial});
}

void Notifications::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    const Call call = *static_cast<Call*>(data);
    delete static_cast<Call*>(data);
    GErrorPtr error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // gone: touch nothing
    std::optional<std::uint32_t> daemon_id;
    std::string failure;
    if (reply) {
        guint32 value = 0;
        g_variant_get(reply, "(u)", &value);
        g_variant_unref(reply);
        daemon_id = value;
    } else {
        failure = error ? failure_text(error.get()) : "the notification service gave no answer";
    }
    call.owner->take_reply(call.id, call.serial, daemon_id, failure);
}

void Notifications::take_reply(std::int32_t id, std::uint64_t serial, std::optional<std::uint32_t> daemon_id,
                               const std::string& failure) {
    auto it = shown_.find(id);
    if (it == shown_.end() || it->second.serial != serial) {
        // Taken down while the daemon had not yet answered: it goes now.
        if (daemon_id) close_on_daemon(*daemon_id);
        return;
    }
    Shown& shown = it->second;
    shown.in_flight = false;
    if (!daemon_id) {
        drop_line(failure);
        shown_.erase(it);
        return;
    }
    shown.daemon_id = *daemon_id;
    if (shown.send_again) send(id, shown);
}

void Notifications::close_on_daemon(std::uint32_t daemon_id) {
    if (!bus_ || daemon_id == 0) return;
    // Nothing waits for the answer: one the daemon already took down is gone either way.
    g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "CloseNotification",
                           g_variant_new("(u)", daemon_id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           static_cast<int>(delivery_limit.count()), calls_.get(), nullptr, nullptr);
}

void Notifications::close(const std::vector<std::int64_t>* ids) {
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (ids && std::find(ids->begin(), ids->end(), it->first) == ids->end()) {
            ++it;
            continue;
        }
        // One still on its way is taken down when the daemon's answer names it (take_reply).
        if (!it->second.in_flight) close_on_daemon(it->second.daemon_id);
        it = shown_.erase(it);
    }
}

platform::json Notifications::active() const {
    platform::json list = platform::json::array();
    for (const auto& [id, shown] : shown_)
        list.push_back({{"id", id}, {"title", shown.title}, {"body", shown.body}});
    return list;
}

}  // namespace tovu::gtk
