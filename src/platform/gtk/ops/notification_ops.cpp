#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CheckedArgs;

namespace {

// One notification the page asked for: `title`, `body?`, `id?` (i32); the argument check passed them.
struct NotificationRequest {
    std::optional<std::int32_t> id;
    std::string title;
    std::string body;
};

NotificationRequest read_notification(const CheckedArgs& call) {
    NotificationRequest request;
    request.title = call.text("title");
    request.body = call.text("body");
    if (auto id = call.optional_integer("id")) request.id = static_cast<std::int32_t>(*id);
    return request;
}

}  // namespace

Result<platform::json> GtkApp::notification_operation(GtkAppWindow&, std::string_view name,
                                                      const platform::json& args) {
    const CheckedArgs call(args);
    Notifications& notifications = *notifications_;
    const bool ready = notifications.ready();
    if (name == "is_permission_granted") return platform::json(ready);
    if (name == "request_permission" || name == "permission_state" || name == "check_permissions") {
        return platform::json(ready ? "granted" : "denied");
    }
    if (name == "notify" || name == "show" || name == "batch") {
        std::vector<NotificationRequest> requests;
        if (name == "batch") {
            for (const auto& item : call.value("notifications"))
                requests.push_back(read_notification(CheckedArgs(item)));
        } else {
            requests.push_back(read_notification(call));
        }
        if (!ready) return make_error("the notification service is not available");
        // Answered once handed to the bus: the page never waits on the daemon (see Notifications).
        for (auto& request : requests) notifications.show(request.id, request.title, request.body);
        return platform::json(nullptr);
    }
    if (name == "active") return notifications.active();
    if (name == "pending") return platform::json::array();  // nothing is scheduled here
    if (name == "cancel" || name == "remove_active") {
        // Nothing waits to be shown, so a cancel takes down the notifications with those ids that are
        // still shown; remove_active without ids takes down all of them.
        if (name == "remove_active" && !call.has("notifications")) {
            notifications.close(nullptr);
            return platform::json(nullptr);
        }
        const auto ids = call.integers("notifications");
        notifications.close(&ids);
        return platform::json(nullptr);
    }
    // register_action_types, register_listener and the channels belong to mobile systems.
    return make_error(not_supported("notification." + std::string(name)));
}

}  // namespace tovu::gtk
