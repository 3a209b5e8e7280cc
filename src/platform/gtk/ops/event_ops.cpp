/*
 * Routes a page's event calls: adding or dropping the calling window's interest in an event name,
 * broadcasting an event with its payload to all windows, or handing it to one labelled window.
 */
#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/operation_check.h"

namespace tovu::gtk {

using platform::CheckedArgs;

Result<platform::json> GtkApp::event_operation(GtkAppWindow& caller, std::string_view name,
                                               const platform::json& args) {
    const CheckedArgs call(args);
    const std::string event = call.text("event");
    const platform::json& payload = call.value("payload");
    if (name == "listen") {
        caller.listen(event);
        return platform::json(nullptr);
    }
    if (name == "unlisten") {
        caller.unlisten(event);
        return platform::json(nullptr);
    }
    if (name == "emit") {
        // An emit of flushed_event first runs page_flushed for the caller, then reaches every
        // window like any other event.
        if (event == flushed_event) page_flushed(caller);
        deliver_to_all(event, payload);
        return platform::json(nullptr);
    }
    if (name == "emit_to") {
        // A target label that names no window, or a window not listening for this event, gets
        // nothing, and the call still answers null.
        if (auto* w = static_cast<GtkAppWindow*>(find_window(call.text("target")));
            w && w->listens_for(event))
            w->deliver(event, payload);
        return platform::json(nullptr);
    }
    return make_error(not_supported("event." + std::string(name)));
}

}  // namespace tovu::gtk
