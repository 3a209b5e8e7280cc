/*
 * Serves the page's opener calls: opening an address with the user's default application once the
 * permissions allow it, and showing the folder that holds a path inside the application's own
 * folders. Any other name answers not supported.
 */
#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/permissions.h"
#include "platform/gtk/engine_environment.h"
#include "platform/gtk/glib_error.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/operation_check.h"
#include "platform/reveal_scope.h"

namespace tovu::gtk {

using platform::CheckedArgs;

Result<platform::json> GtkApp::opener_operation(GtkAppWindow&, std::string_view name,
                                                const platform::json& args) {
    const CheckedArgs call(args);
    if (name == "open_url") {
        const std::string url = call.text("url");
        // The scope check runs before anything is launched, so a refused address opens nothing.
        if (!opener_url_allowed(context_.permissions, url))
            return make_error("URL is outside the opener's scope: " + url);
        GErrorPtr error;
        if (!open_for_user(url.c_str(), error.out())) {
            return to_error(error, "no application can open the address");
        }
        return platform::json(nullptr);
    }
    if (name == "reveal_in_folder") {
        // Only what lies inside the application's own folders: a page cannot show the user's other
        // files (or the system's) through it.
        const auto roots = platform::app_folders(desktop_folders(), context_.identifier);
        auto full = platform::path_to_reveal(call.text("path"), roots);
        if (!full) return make_error(full.error());
        // The folder shown is the parent of the resolved path, turned into a file URI; a null URI
        // skips the launch and goes to the same folder error answer.
        GCharPtr uri(g_filename_to_uri(full->parent_path().c_str(), nullptr, nullptr));
        GErrorPtr error;
        if (!uri || !open_for_user(uri.get(), error.out())) {
            return to_error(error, "the folder could not be opened");
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported("opener." + std::string(name)));
}

}  // namespace tovu::gtk
