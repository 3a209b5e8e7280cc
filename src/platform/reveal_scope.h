// Which paths the opener may reveal: only those inside the application's own folders.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/path_ops.h"

namespace tovu::platform {

// The application's own folders for `identifier`: its data folder, its configuration folder and its
// cache folder (those of them that `folders` knows).
std::vector<std::filesystem::path> app_folders(const UserFolders& folders, std::string_view identifier);

// `path` with its symbolic links and "." and ".." resolved, when it exists and lies inside one of
// `roots` (resolved the same way; a root itself is not inside). Otherwise the rejection: "no such
// file: PATH", or "PATH is outside the application's folders".
Result<std::filesystem::path> path_to_reveal(std::string_view path,
                                             std::span<const std::filesystem::path> roots);

}  // namespace tovu::platform
