#include "platform/gtk/notifications.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <limits>

#include "platform/gtk/glib_error.h"

namespace tovu::gtk {

namespace {

// Notification daemons read the body (and many the summary) as markup: a text is escaped so that what
// was typed is shown, not bold text or a link that can be opened.
std::string plain_text(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

}  // namespace

Notifications::Notifications(std::string app_name) : app_name_(std::move(app_name)) {
    ready_ = notify_init(app_name_.c_str());
}

Notifications::~Notifications() {
    for (auto& [id, shown] : shown_) g_signal_handlers_disconnect_by_data(shown.object.get(), this);
    shown_.clear();
    if (ready_) notify_uninit();
}

void Notifications::on_closed(GObject* notification, gpointer self) {
    static_cast<Notifications*>(self)->forget(notification);
}

void Notifications::forget(GObject* notification) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second.object.get() == notification) {
            g_signal_handlers_disconnect_by_data(notification, this);
            shown_.erase(it);
            return;
        }
    }
}

std::int32_t Notifications::next_free_id() {
    do {
        last_id_ = last_id_ == std::numeric_limits<std::int32_t>::max() ? 1 : last_id_ + 1;
    } while (shown_.contains(last_id_));
    return last_id_;
}

Result<void> Notifications::show(std::optional<std::int32_t> wanted, const std::string& title,
                                 const std::string& body) {
    const std::int32_t id = wanted ? *wanted : next_free_id();
    GObjectPtr<GObject> object;
    if (auto it = shown_.find(id); it != shown_.end()) {
        object = it->second.object;
        notify_notification_update(NOTIFY_NOTIFICATION(object.get()), plain_text(title).c_str(),
                                   plain_text(body).c_str(), nullptr);
    } else {
        object = GObjectPtr<GObject>(
            G_OBJECT(notify_notification_new(plain_text(title).c_str(), plain_text(body).c_str(), nullptr)));
        notify_notification_set_app_name(NOTIFY_NOTIFICATION(object.get()), app_name_.c_str());
    }
    GErrorPtr error;
    if (!notify_notification_show(NOTIFY_NOTIFICATION(object.get()), error.out())) {
        return to_error(error, "the notification could not be shown");
    }
    if (auto it = shown_.find(id); it != shown_.end()) {
        it->second.title = title;
        it->second.body = body;
    } else {
        g_signal_connect(object.get(), "closed", G_CALLBACK(on_closed), this);
        shown_.emplace(id, Shown{title, body, object});
    }
    return {};
}

void Notifications::close(const std::vector<std::int64_t>* ids) {
    std::vector<GObjectPtr<GObject>> closing;
    for (auto& [id, shown] : shown_) {
        if (!ids || std::find(ids->begin(), ids->end(), id) != ids->end()) closing.push_back(shown.object);
    }
    for (auto& object : closing) {
        forget(object.get());
        // One the daemon already took down is gone either way.
        GErrorPtr error;
        (void)notify_notification_close(NOTIFY_NOTIFICATION(object.get()), error.out());
    }
}

platform::json Notifications::active() const {
    platform::json list = platform::json::array();
    for (const auto& [id, shown] : shown_)
        list.push_back({{"id", id}, {"title", shown.title}, {"body", shown.body}});
    return list;
}

}  // namespace tovu::gtk
