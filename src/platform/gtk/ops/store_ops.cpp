#include <string>
#include <utility>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

Result<platform::json> GtkApp::store_operation(GtkAppWindow& caller, std::string_view name,
                                               const platform::json& args) {
    // The service sends a call's changes while it answers it: each names the calling window, so a
    // page drops only the echoes of its own writes.
    const std::string outer = std::exchange(store_caller_, caller.label());
    auto result = store_->handle(name, args);
    store_caller_ = outer;
    return result;
}

}  // namespace tovu::gtk
