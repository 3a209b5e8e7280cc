// How the store service's files meet the disk: whole-file reads, atomic owner-only writes, and the
// private data folder they live in. POSIX only; no GTK.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tovu::store {

// The whole content of `file`; nullopt when there is no such file (no file, or a folder on the way
// that is missing or is not a folder). Any other failure (no permission, a folder in the file's
// place, ...) is an error: a file that exists but cannot be read is never taken for an empty one.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& file);

// What a data file held when it was opened for reading.
struct DataFileRead {
    enum class Kind {
        missing,        // no such file (nothing on the way to it either)
        content,        // `bytes` is the whole file
        symbolic_link,  // the name is a symbolic link: it is not followed and nothing was read
        too_large,      // the file holds more than the limit: nothing of it was kept
    };
    Kind kind = Kind::missing;
    std::string bytes;
};

// Reads the data file `file` whole, never following a symbolic link in its place and never holding
// more than `limit` bytes of it. Any other failure (no permission, a folder in the file's place, ...)
// is an error, as with read_whole_file.
Result<DataFileRead> read_data_file(const std::filesystem::path& file, std::size_t limit);

// Renames `folder`/`name` (the entry itself, a symbolic link included) to `folder`/`aside`.
Result<void> move_aside(const std::filesystem::path& folder, std::string_view name, std::string_view aside);

// Creates `folder` and every missing folder above it, each owner-only (0700). An existing folder is
// left as it is.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

// Replaces `folder`/`name` with `bytes` so that the file is always either the old or the new content:
// the bytes go to a fresh temporary file in the same folder (owner-only, 0600), which is flushed to
// disk, renamed over the target, and the folder is flushed too. The folder is created when missing.
// On failure the temporary file is removed and the old file is untouched.
Result<void> write_file_atomically(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view bytes);

// The lock file in the data folder that one running program holds for as long as it runs.
inline constexpr std::string_view data_folder_lock_name = ".lock";

// Takes the exclusive lock (flock) on the lock file in `folder`, creating the folder (owner-only) and
// the file when missing. The lock lasts while the returned descriptor is open. nullopt: another open
// of the file holds it (another process that uses the same folder).
Result<std::optional<UniqueFd>> lock_data_folder(const std::filesystem::path& folder);

// A file name beside `name` in `folder`, not yet taken, for keeping an unreadable file's bytes:
// "NAME.corrupt-YYYYMMDDTHHMMSSZ" (UTC), with "-2", "-3", ... added when that is taken.
std::string unused_backup_name(const std::filesystem::path& folder, std::string_view name);

// The name of a copy kept aside earlier ("NAME.corrupt-...") whose content is `bytes`, if there is one:
// the same unreadable content is kept once, however often it is opened.
std::optional<std::string> find_kept_copy(const std::filesystem::path& folder, std::string_view name,
                                          std::string_view bytes);

// Removes the temporary files (".NAME.tmp-...") that a write interrupted by a crash left in `folder`:
// those last changed before `started` whose writer is no longer running. Returns how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::filesystem::file_time_type started);

}  // namespace tovu::store
