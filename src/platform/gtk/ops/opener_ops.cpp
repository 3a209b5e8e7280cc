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

namespace {

// Opens `uri` in the desktop's default program for it without waiting: finding and starting it can
// mean D-Bus calls (the portal, a file manager started by D-Bus activation) that a hung service would
// never answer. The page's call, when there is one, is answered once the launch has succeeded or
// failed; `failure` is the text of a failure the system did not describe.
void launch_default_for(const std::string& uri, std::string failure,
                        std::shared_ptr<platform::Responder> responder) {
    struct Launch {
        std::shared_ptr<platform::Responder> responder;
        std::string failure;
    };
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), user_launch_context().get(), nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GErrorPtr error;
            const bool launched = g_app_info_launch_default_for_uri_finish(result, error.out());
            if (!launch->responder) return;
            if (launched) {
                launch->responder->resolve(platform::json(nullptr));
            } else {
                launch->responder->reject(to_error(error, launch->failure).message);
            }
        },
        new Launch{std::move(responder), std::move(failure)});
}

}  // namespace

Result<platform::json> GtkApp::opener_operation(GtkAppWindow&, std::string_view name,
                                                const platform::json& args) {
    const CheckedArgs call(args);
    if (name == "open_url") {
        const std::string url = call.text("url");
        if (!opener_url_allowed(context_.permissions, url))
            return make_error("URL is outside the opener's scope: " + url);
        launch_default_for(url, "no application can open the address", answer_later());
        return platform::json(nullptr);
    }
    if (name == "reveal_in_folder") {
        // Only what lies inside the application's own folders: a page cannot show the user's other
        // files (or the system's) through it.
        const auto roots = platform::app_folders(desktop_folders(), context_.identifier);
        auto full = platform::path_to_reveal(call.text("path"), roots);
        if (!full) return make_error(full.error());
        GCharPtr uri(g_filename_to_uri(full->parent_path().c_str(), nullptr, nullptr));
        if (!uri) return make_error("the folder could not be opened");
        launch_default_for(uri.get(), "the folder could not be opened", answer_later());
        return platform::json(nullptr);
    }
    return make_error(not_supported("opener." + std::string(name)));
}

}  // namespace tovu::gtk
