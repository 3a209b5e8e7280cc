#include <cstdint>
#include <string>

#include "platform/command_args.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CallArgs;

Result<platform::json> GtkApp::application_operation(GtkAppWindow& caller, std::string_view name,
                                                     const platform::json& args) {
    const CallArgs call("application." + std::string(name), args);
    if (name == "version") return platform::json(context_.version);
    if (name == "name") return platform::json(context_.product_name);
    if (name == "identifier") return platform::json(context_.identifier);
    if (name == "shell_version") return platform::json(context_.version);  // the shell ships with the app
    if (name == "bundle_type") return platform::json(nullptr);             // not run from a bundle
    if (name == "supports_multiple_windows") return platform::json(true);
    if (name == "register_listener") {
        auto event = call.text("event");
        if (!event) return make_error(event.error());
        const std::uint32_t id = ++last_app_listener_;
        app_listeners_.emplace(id, std::make_pair(caller.label(), *event));
        return platform::json(id);
    }
    if (name == "remove_listener") {
        auto event = call.text("event");
        if (!event) return make_error(event.error());
        auto id = call.u32("id");
        if (!id) return make_error(id.error());
        if (auto it = app_listeners_.find(*id); it != app_listeners_.end() && it->second.second == *event) {
            app_listeners_.erase(it);
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported(call.command()));
}

}  // namespace tovu::gtk
