/*
 * Answers the page's path calls from the desktop's own folders. desktop_folders gathers home, XDG
 * data, config, cache, temp, runtime, bin and the user's special folders from GLib into one
 * UserFolders value; path_operation hands that, with the application identifier, to the shared
 * path helpers, or applies those helpers directly to the paths in the arguments.
 */
#include "platform/path_ops.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/operation_check.h"

namespace tovu::gtk {

using platform::CheckedArgs;

platform::UserFolders desktop_folders() {
    platform::UserFolders folders;
    folders.home = g_get_home_dir();
    folders.data = g_get_user_data_dir();
    folders.config = g_get_user_config_dir();
    folders.cache = g_get_user_cache_dir();
    folders.temp = g_get_tmp_dir();
    // An unset or empty XDG_RUNTIME_DIR leaves runtime unset rather than storing an empty path.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folders.runtime = runtime;
    if (const char* bin = g_getenv("XDG_BIN_HOME"); bin && *bin) {
        folders.executable = bin;
    } else {
        // Without a non-empty XDG_BIN_HOME the executable folder falls back to .local/bin under
        // home, e.g. /home/u gives /home/u/.local/bin.
        folders.executable = folders.home + "/.local/bin";
    }
    const std::pair<const char*, GUserDirectory> user_dirs[] = {
        {"audio", G_USER_DIRECTORY_MUSIC},        {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS}, {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    for (const auto& [name, kind] : user_dirs) {
        // GLib gives null for a special folder the user has not configured; that name is then left
        // out of user_dirs rather than mapped to an empty path.
        if (const char* dir = g_get_user_special_dir(kind)) folders.user_dirs.emplace(name, dir);
    }
    return folders;
}

Result<platform::json> GtkApp::path_operation(GtkAppWindow&, std::string_view name,
                                              const platform::json& args) {
    const CheckedArgs call(args);
    if (name == "resolve_directory") {
        auto folder =
            platform::resolve_known_folder(call.text("directory"), desktop_folders(), context_.identifier);
        if (!folder) return make_error(folder.error());
        const auto path = call.optional_text("path");
        // Without a path argument the folder itself is the answer; with one, the folder and the
        // path are joined.
        if (!path) return platform::json(*folder);
        return platform::json(platform::join_paths({*folder, *path}));
    }
    if (name == "resolve" || name == "join") {
        const auto paths = call.texts("paths");
        if (name == "join") return platform::json(platform::join_paths(paths));
        std::error_code ec;
        // resolve needs the process's working directory as the base for relative paths; join
        // answers before this lookup and never needs it.
        const auto cwd = std::filesystem::current_path(ec);
        if (ec) return make_error("the current folder is not known: " + ec.message());
        return platform::json(platform::resolve_paths(paths, cwd.string()));
    }
    const std::string path = call.text("path");
    if (name == "normalize") return platform::json(platform::normalize_path(path));
    if (name == "dirname") return platform::json(platform::path_dirname(path));
    if (name == "extname") return platform::json(platform::path_extname(path));
    if (name == "is_absolute") return platform::json(platform::path_is_absolute(path));
    if (name == "basename") return platform::json(platform::path_basename(path, call.text("ext")));
    return make_error(not_supported("path." + std::string(name)));
}

}  // namespace tovu::gtk
