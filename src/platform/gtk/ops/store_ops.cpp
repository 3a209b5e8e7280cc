#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

Result<platform::json> GtkApp::store_operation(GtkAppWindow&, std::string_view name,
                                               const platform::json& args) {
    return store_->handle(name, args);
}

}  // namespace tovu::gtk
