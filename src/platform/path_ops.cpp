/*
 * Works on POSIX path texts as plain strings. normalize_parts is the shared core: it splits on
 * "/", drops empty and "." parts and folds "..". normalize_path, join_paths and resolve_paths
 * differ only in what they put around that result: a leading "/", a trailing separator, or "." for
 * nothing. The basename, dirname and extname readers scan the text directly, with extname built on
 * basename. resolve_known_folder maps a folder name onto the UserFolders fields, builds the app
 * folders with join_paths, and returns each found folder normalised and without a trailing
 * separator.
 */
#include "platform/path_ops.h"

#include <algorithm>

namespace tovu::platform {

namespace {

// The parts of `path` with "." and ".." worked out, joined with "/"; ".." above the start is kept
// when `above_root` allows it (relative paths) and dropped otherwise.
std::string normalize_parts(std::string_view path, bool above_root) {
    // Example, relative "a/../../b": "a" is pushed, the first ".." pops it, and the second finds
    // nothing to pop and is kept, giving "../b". If the path is absolute, that ".." is dropped
    // instead.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The `<=` lets the part after the final "/" be read; a trailing "/" yields one more empty
    // part, which is skipped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // A kept ".." is never popped by a later "..", so "../.." stays as two parts.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (above_root) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

// The folder `name` under `base`, or none when the base is not known.
std::optional<std::string> under(const std::string& base, std::string_view name) {
    // An empty base means not known; join_paths would otherwise return just `name`, a relative
    // path.
    if (base.empty()) return std::nullopt;
    return join_paths({base, std::string(name)});
}

}  // namespace

bool path_is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path) {
    // Example: "/a/b/../" folds to "a", then "/" is put back at both ends to give "/a/". When
    // everything folds away, the result is "/" if absolute, else "." or "./".
    if (path.empty()) return ".";
    const bool absolute = path_is_absolute(path);
    const bool trailing = path.back() == '/';
    // Relative paths keep ".." above their start, through above_root; absolute ones drop it, since
    // "/.." is "/".
    std::string out = normalize_parts(path, !absolute);
    if (out.empty()) {
        if (absolute) return "/";
        return trailing ? "./" : ".";
    }
    if (trailing) out.push_back('/');
    return absolute ? "/" + out : out;
}

// Absolute parts are only appended: {"a", "/b"} becomes "a//b" and then "a/b". With no non-empty
// part the text is "", which gives ".".
std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined.push_back('/');
        joined.append(part);
    }
    return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // Walks right to left, prepending each part, and stops after the first absolute one: {"a",
    // "/b", "c"} gives "/b/c".
    for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
        if (it->empty()) continue;
        resolved = *it + (resolved.empty() ? "" : "/" + resolved);
        absolute = path_is_absolute(*it);
    }
    if (!absolute) {
        // Only reached when no part is absolute; a relative cwd leaves the result relative.
        resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
        absolute = path_is_absolute(cwd);
    }
    // normalize_parts never adds a trailing separator, so none survives; an absolute result that
    // folds to nothing becomes "/".
    std::string out = normalize_parts(resolved, !absolute);
    if (absolute) return "/" + out;
    return out.empty() ? "." : out;
}

std::string path_dirname(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::size_t end = std::string_view::npos;
    bool in_trailing_slashes = true;
    // Index 0 is never looked at, so a leading "/" is not taken as the parent's end. Example
    // "/a/b/": the trailing "/" is skipped, "b" ends the trailing run, and the "/" at index 2
    // gives "/a".
    for (std::size_t i = path.size() - 1; i >= 1; --i) {
        if (path[i] == '/') {
            if (!in_trailing_slashes) {
                end = i;
                break;
            }
        } else {
            in_trailing_slashes = false;
        }
    }
    if (end == std::string_view::npos) return rooted ? "/" : ".";
    // For a path like "//a", the parent's end is index 1, so substr would give "/"; the leading
    // "//" is returned instead.
    if (rooted && end == 1) return "//";
    return std::string(path.substr(0, end));
}

std::string path_basename(std::string_view path, std::string_view suffix) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    const std::size_t slash = path.substr(0, end).rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view base = path.substr(start, end - start);
    // The suffix is cut only when something is left: "b.txt" with ".txt" gives "b", while ".txt"
    // with ".txt" stays as it is.
    if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
        base.remove_suffix(suffix.size());
    }
    return std::string(base);
}

std::string path_extname(std::string_view path) {
    const std::string base = path_basename(path);
    // Without this check, ".." would read as having the extension ".".
    if (base == "..") return "";
    const std::size_t dot = base.rfind('.');
    // A dot at index 0 marks a hidden name, not an extension. A dot at the end counts: "a." has
    // the extension ".".
    if (dot == std::string::npos || dot == 0) return "";
    return base.substr(dot);
}

const std::vector<std::string_view>& known_folder_names() {
    static const std::vector<std::string_view> names = {
        "audio",  "cache",   "config",     "data", "localData", "document", "download",     "picture",
        "public", "video",   "resource",   "temp", "appConfig", "appData",  "appLocalData", "appCache",
        "appLog", "desktop", "executable", "font", "home",      "runtime",  "template"};
    return names;
}

Result<std::string> resolve_known_folder(std::string_view name, const UserFolders& folders,
                                         std::string_view identifier) {
    std::optional<std::string> found;
    // An empty path becomes nullopt, so an empty field counts as not known.
    auto known = [](const std::string& path) { return path.empty() ? std::nullopt : std::optional(path); };
    if (name == "home") {
        found = known(folders.home);
    } else if (name == "data" || name == "localData") {
        found = known(folders.data);
    } else if (name == "config") {
        found = known(folders.config);
    } else if (name == "cache") {
        found = known(folders.cache);
    } else if (name == "temp") {
        found = known(folders.temp);
    } else if (name == "runtime") {
        found = folders.runtime ? known(*folders.runtime) : std::nullopt;
    } else if (name == "executable") {
        found = folders.executable ? known(*folders.executable) : std::nullopt;
    } else if (name == "appData" || name == "appLocalData") {
        found = under(folders.data, identifier);
    } else if (name == "appConfig") {
        found = under(folders.config, identifier);
    } else if (name == "appCache") {
        found = under(folders.cache, identifier);
    } else if (name == "appLog") {
        // appLog needs the app's data folder first; with no data folder it stays unknown.
        if (auto app = under(folders.data, identifier)) found = under(*app, "logs");
    } else if (name == "font") {
        found = under(folders.data, "fonts");
    } else if (const auto it = folders.user_dirs.find(name); it != folders.user_dirs.end()) {
        found = known(it->second);
    }
    if (!found) return make_error("the " + std::string(name) + " folder is not known on this system");
    std::string folder = normalize_path(*found);
    // normalize_path keeps a trailing separator, which is dropped here except for "/" itself:
    // "/home/u/" gives "/home/u".
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace tovu::platform
