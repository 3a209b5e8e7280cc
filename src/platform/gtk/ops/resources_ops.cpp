#include <string>

#include "platform/command_args.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

using platform::CallArgs;

Result<platform::json> GtkApp::resources_operation(GtkAppWindow&, std::string_view name,
                                                   const platform::json& args) {
    const CallArgs call("resources." + std::string(name), args);
    if (name != "close") return make_error(not_supported(call.command()));
    auto rid = call.rid("rid");
    if (!rid) return make_error(rid.error());
    // The only resources are the store files, and a file's rid holds for the whole process in every
    // window: closing it from one page leaves the file open for the others.
    if (!store_ || !store_->is_open(*rid)) return make_error("no resource has rid " + std::to_string(*rid));
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
