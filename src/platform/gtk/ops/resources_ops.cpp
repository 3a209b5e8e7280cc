#include <string>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

Result<platform::json> GtkApp::resources_operation(GtkAppWindow&, std::string_view name,
                                                   const platform::json&) {
    // close: the only resources are the store files (the argument check found the file), and a file's
    // rid holds for the whole process in every window: closing it from one page leaves the file open
    // for the others.
    if (name != "close") return make_error(not_supported("resources." + std::string(name)));
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
