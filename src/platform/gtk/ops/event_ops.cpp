#include <string>

#include "platform/command_args.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CallArgs;

Result<platform::json> GtkApp::event_operation(GtkAppWindow& caller, std::string_view name,
                                               const platform::json& args) {
    const CallArgs call("event." + std::string(name), args);
    auto event = call.text("event");
    if (!event) return make_error(event.error());
    const platform::json payload = call.has("payload") ? args.at("payload") : platform::json(nullptr);
    if (name == "listen") {
        caller.listen(*event);
        return platform::json(nullptr);
    }
    if (name == "unlisten") {
        caller.unlisten(*event);
        return platform::json(nullptr);
    }
    if (name == "emit") {
        deliver_to_all(*event, payload);
        return platform::json(nullptr);
    }
    if (name == "emit_to") {
        auto target = call.text("target");
        if (!target) return make_error(target.error());
        if (auto* w = static_cast<GtkAppWindow*>(find_window(*target)); w && w->listens_for(*event))
            w->deliver(*event, payload);
        return platform::json(nullptr);
    }
    return make_error(not_supported(call.command()));
}

}  // namespace tovu::gtk
