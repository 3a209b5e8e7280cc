/*
 * Answers a page's application queries by name. Fixed facts come from the app's context. Listener
 * registration records the calling window's label and the event name under a new numeric id, and
 * removal deletes that entry again. Any other name returns a not-supported error.
 */
#include <cstdint>
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/operation_check.h"

namespace tovu::gtk {

using platform::CheckedArgs;

Result<platform::json> GtkApp::application_operation(GtkAppWindow& caller, std::string_view name,
                                                     const platform::json& args) {
    const CheckedArgs call(args);
    if (name == "version") return platform::json(context_.version);
    if (name == "name") return platform::json(context_.product_name);
    if (name == "identifier") return platform::json(context_.identifier);
    if (name == "shell_version") return platform::json(context_.version);  // the shell ships with the app
    if (name == "bundle_type") return platform::json(nullptr);             // not run from a bundle
    if (name == "supports_multiple_windows") return platform::json(true);
    if (name == "register_listener") {
        // Each registration takes the id after the last one given, and that id is what the page
        // later passes to remove_listener.
        const std::uint32_t id = ++last_app_listener_;
        app_listeners_.emplace(id, std::make_pair(caller.label(), call.text("event")));
        return platform::json(id);
    }
    if (name == "remove_listener") {
        const auto id = static_cast<std::uint32_t>(call.integer("id"));
        // Removal needs both the id and the event name to match. An unknown id or a different
        // event leaves the entry in place and still returns null.
        if (auto it = app_listeners_.find(id);
            it != app_listeners_.end() && it->second.second == call.text("event")) {
            app_listeners_.erase(it);
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported("application." + std::string(name)));
}

}  // namespace tovu::gtk
