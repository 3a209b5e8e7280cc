// The `path.*` operations' own logic: POSIX path texts, worked on as strings (nothing here reads the
// disk), with the same results as Node's path.posix, and the known folders by name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovu::platform {

// "." and ".." resolved, repeated separators dropped, a trailing separator kept; "" gives ".".
std::string normalize_path(std::string_view path);
// The non-empty parts joined with "/" and normalised; no part gives ".". An absolute part does not
// replace what comes before it.
std::string join_paths(const std::vector<std::string>& parts);
// The parts from the right until one is absolute, else on top of `cwd` (absolute), normalised,
// without a trailing separator.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd);
// The parent folder: "/a/b/" gives "/a", "a" gives ".", "/" gives "/" (and, as in Node, "//a" "//").
std::string path_dirname(std::string_view path);
// The extension of the last part, with its dot: "a/b.tar.gz" gives ".gz"; none, a leading dot
// (".profile") or ".." gives "".
std::string path_extname(std::string_view path);
// The last part without trailing separators; `suffix` is cut from its end unless it is all of it.
std::string path_basename(std::string_view path, std::string_view suffix = {});
bool path_is_absolute(std::string_view path);

// Where the user's folders are, as the desktop tells it. Empty or absent: not known here.
struct UserFolders {
    std::string home;
    std::string data;    // $XDG_DATA_HOME
    std::string config;  // $XDG_CONFIG_HOME
    std::string cache;   // $XDG_CACHE_HOME
    std::string temp;
    std::optional<std::string> runtime;     // $XDG_RUNTIME_DIR
    std::optional<std::string> executable;  // $XDG_BIN_HOME, else ~/.local/bin
    // The user directories (xdg-user-dirs) by folder name: "audio", "desktop", "document",
    // "download", "picture", "public", "template", "video".
    std::map<std::string, std::string, std::less<>> user_dirs;
};

// The folder names `path.resolve_directory` takes, in a fixed order.
const std::vector<std::string_view>& known_folder_names();

// The folder `name` (one of known_folder_names()) for the app `identifier`: "appData" and
// "appLocalData" are the app's data folder DATA/IDENTIFIER, "appConfig" CONFIG/IDENTIFIER, "appCache"
// CACHE/IDENTIFIER, "appLog" DATA/IDENTIFIER/logs, "font" DATA/fonts, "localData" the same as "data".
// The error names a folder that this system does not have: "the NAME folder is not known on this
// system" ("resource" among them: the app's files are compiled into the program).
Result<std::string> resolve_known_folder(std::string_view name, const UserFolders& folders,
                                         std::string_view identifier);

}  // namespace tovu::platform
