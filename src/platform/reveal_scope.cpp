/*
 * Decides which existing paths the opener may reveal. app_folders lists the app's data,
 * configuration and cache folders, and path_to_reveal resolves the path and each root through the
 * file system before a component-wise containment test.
 */
#include "platform/reveal_scope.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace tovu::platform {

namespace fs = std::filesystem;

std::vector<fs::path> app_folders(const UserFolders& folders, std::string_view identifier) {
    std::vector<fs::path> roots;
    for (std::string_view name : {"appData", "appConfig", "appCache"}) {
        auto folder = resolve_known_folder(name, folders, identifier);
        // Relative folders are left out, since canonical would resolve them against the working
        // directory.
        if (folder && path_is_absolute(*folder)) roots.emplace_back(*folder);
    }
    return roots;
}

namespace {

// Whether `path` lies below `root`, both canonical: root's parts are the first parts of path's, and
// path has more.
bool strictly_inside(const fs::path& path, const fs::path& root) {
    // Compares whole components, so "/a/bc" is not inside "/a/b".
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end() && path_at != path.end();
}

}  // namespace

Result<fs::path> path_to_reveal(std::string_view path, std::span<const fs::path> roots) {
    std::error_code ec;
    const fs::path real = path.empty() ? fs::path() : fs::canonical(fs::path(path), ec);
    if (path.empty() || ec) return make_error("no such file: " + std::string(path));
    for (const fs::path& root : roots) {
        const fs::path real_root = fs::canonical(root, ec);
        if (!ec && strictly_inside(real, real_root)) return real;
    }
    return make_error(std::string(path) + " is outside the application's folders");
}

}  // namespace tovu::platform
