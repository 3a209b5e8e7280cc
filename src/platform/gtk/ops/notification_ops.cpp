#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_args.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CallArgs;

namespace {

// One notification the page asked for: `title`, `body?`, `id?` (i32).
struct NotificationRequest {
    std::optional<std::int32_t> id;
    std::string title;
    std::string body;
};

Result<NotificationRequest> read_notification(const CallArgs& call) {
    NotificationRequest request;
    auto title = call.text("title");
    if (!title) return make_error(title.error());
    request.title = std::move(*title);
    auto body = call.optional_text("body");
    if (!body) return make_error(body.error());
    request.body = body->value_or("");
    auto id = call.optional_integer("id", std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    if (!id) return make_error(id.error());
    if (*id) request.id = static_cast<std::int32_t>(**id);
    return request;
}

}  // namespace

Result<platform::json> GtkApp::notification_operation(GtkAppWindow&, std::string_view name,
                                                      const platform::json& args) {
    const CallArgs call("notification." + std::string(name), args);
    Notifications& notifications = *notifications_;
    const bool ready = notifications.ready();
    if (name == "is_permission_granted") return platform::json(ready);
    if (name == "request_permission" || name == "permission_state" || name == "check_permissions") {
        return platform::json(ready ? "granted" : "denied");
    }
    if (name == "notify" || name == "show" || name == "batch") {
        std::vector<NotificationRequest> requests;
        if (name == "batch") {
            auto list = call.value("notifications");
            if (!list) return make_error(list.error());
            if (!list->is_array()) {
                return call.invalid("notifications", "invalid type: " + platform::describe_unexpected(*list) +
                                                         ", expected a sequence");
            }
            for (const auto& item : *list) {
                auto request = read_notification(CallArgs(call.command(), item));
                if (!request) return make_error(request.error());
                requests.push_back(std::move(*request));
            }
        } else {
            auto request = read_notification(call);
            if (!request) return make_error(request.error());
            requests.push_back(std::move(*request));
        }
        if (!ready) return make_error("the notification service is not available");
        for (auto& request : requests) {
            if (auto shown = notifications.show(request.id, request.title, request.body); !shown) {
                return make_error(shown.error());
            }
        }
        return platform::json(nullptr);
    }
    if (name == "active") return notifications.active();
    if (name == "pending") return platform::json::array();  // nothing is scheduled here
    if (name == "cancel" || name == "remove_active") {
        // Nothing waits to be shown, so a cancel takes down the notifications with those ids that are
        // still shown; remove_active without ids takes down all of them.
        constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
        if (name == "remove_active" && !call.has("notifications")) {
            notifications.close(nullptr);
            return platform::json(nullptr);
        }
        auto ids = call.integers("notifications", min, max);
        if (!ids) return make_error(ids.error());
        notifications.close(&*ids);
        return platform::json(nullptr);
    }
    // register_action_types, register_listener and the channels belong to mobile systems.
    return make_error(not_supported(call.command()));
}

}  // namespace tovu::gtk
