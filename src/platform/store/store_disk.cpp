/*
 * POSIX file handling for the store's data folder; each failure carries the errno's text and
 * number. Files are read whole or under a byte limit. They are replaced atomically: a uniquely
 * named temporary is written in the same folder, flushed, renamed over the target, and then the
 * folder is flushed. The folder is created owner-only, and an exclusive non-blocking flock on a
 * lock file inside it marks the folder as in use. Damaged files can be given dated backup names
 * that find_kept_copy matches by content, and temporaries left by writers that are gone are
 * removed.
 */
#include "platform/store/store_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "base/posix_io.h"
#include "base/unique_fd.h"

namespace tovu::store {

namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// Gives text such as "could not open PATH: " followed by the errno's message, with the errno
// number kept in the error.
Error failure(std::string_view what, const fs::path& path, int error) {
    return make_error(std::string(what) + " " + path.string() + ": " + errno_text(error), error);
}

Result<void> write_all(int fd, std::string_view bytes, const fs::path& path) {
    if (auto error = tovu::write_all(fd, bytes)) return failure("could not write", path, *error);
    return {};
}

// Flushing the folder itself makes a rename or a new entry in it durable, not just the file's
// bytes.
Result<void> sync_folder(const fs::path& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return failure("could not open the folder", folder, errno);
    if (::fsync(dir.get()) != 0) return failure("could not flush the folder", folder, errno);
    return {};
}

// Reads what is left of `fd` onto `bytes`: false, with the read stopped, once more than `limit` bytes
// would be held.
Result<bool> read_rest(int fd, const fs::path& file, std::string& bytes, std::size_t limit) {
    // The limit is checked before appending, so `bytes` does not grow past it: with limit 10, 8
    // held and 4 read, the result is false with 8 still held.
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            return failure("could not read", file, errno);
        }
        if (got == 0) return true;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string temporary_name(std::string_view name, unsigned attempt) {
    // The process id, a steady-clock count and the attempt number make names from concurrent
    // writers differ. The leading dot and ".tmp-" are what remove_stale_temporaries and writer_of
    // look for.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return "." + std::string(name) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) +
           "-" + std::to_string(attempt);
}

}  // namespace

Result<std::optional<std::string>> read_whole_file(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // A missing file, or a path through something that is not a folder, gives an empty result,
        // not an error.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
        return failure("could not open", file, errno);
    }
    std::string bytes;
    // With max_size as the limit the read is unbounded, ending only at end of file or on an error.
    auto whole = read_rest(fd.get(), file, bytes, bytes.max_size());
    if (!whole) return make_error(whole.error());
    return std::optional<std::string>(std::move(bytes));
}

Result<DataFileRead> read_data_file(const fs::path& file, std::size_t limit) {
    using Kind = DataFileRead::Kind;
    // O_NOFOLLOW makes a symbolic link as the last part fail with ELOOP, which is reported as its
    // own kind instead of being followed.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return DataFileRead{};
        if (errno == ELOOP) return DataFileRead{Kind::symbolic_link, {}};
        return failure("could not open", file, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return failure("could not inspect", file, errno);
    // Only a regular file's size is trusted up front; anything else is held to the limit while it
    // is read.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > limit)
        return DataFileRead{Kind::too_large, {}};
    DataFileRead read{Kind::content, {}};
    // A file that grows while it is read is held to the same limit.
    auto whole = read_rest(fd.get(), file, read.bytes, limit);
    if (!whole) return make_error(whole.error());
    if (!*whole) return DataFileRead{Kind::too_large, {}};
    return read;
}

Result<void> move_aside(const fs::path& folder, std::string_view name, std::string_view aside) {
    const fs::path from = folder / std::string(name);
    if (::rename(from.c_str(), (folder / std::string(aside)).c_str()) != 0)
        return failure("could not move aside", from, errno);
    return sync_folder(folder);
}

Result<void> ensure_private_folder(const fs::path& folder) {
    if (folder.empty()) return make_error("no data folder");
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the folder is the owner's and only the owner's.
        ::chmod(folder.c_str(), 0700);
        return {};
    }
    const int error = errno;
    // An existing entry is accepted when stat, which follows links, shows a folder; its mode is
    // left as it is.
    if (error == EEXIST) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return failure("could not inspect the folder", folder, errno);
        if (!S_ISDIR(info.st_mode)) return failure("could not create the folder", folder, ENOTDIR);
        return {};
    }
    // A missing parent is created first and then this folder is tried again; the parent_path check
    // stops the recursion at the root.
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto parent = ensure_private_folder(folder.parent_path()); !parent) return parent;
        return ensure_private_folder(folder);
    }
    return failure("could not create the folder", folder, error);
}

Result<void> write_file_atomically(const fs::path& folder, std::string_view name, std::string_view bytes) {
    if (auto made = ensure_private_folder(folder); !made) return made;

    fs::path temporary;
    int raw_fd = -1;
    // O_EXCL never opens an existing file. On a name clash the next attempt is tried, up to 17
    // opens (attempts 0 to 16).
    for (unsigned attempt = 0; raw_fd < 0; ++attempt) {
        temporary = folder / temporary_name(name, attempt);
        raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (raw_fd < 0 && (errno != EEXIST || attempt >= 16)) {
            return failure("could not create", temporary, errno);
        }
    }
    UniqueFd fd(raw_fd);
    auto discard = [&temporary](Error error) -> Result<void> {
        ::unlink(temporary.c_str());
        return error;
    };

    // The mode is set on the descriptor as well, so the file ends up exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) return discard(failure("could not set the mode of", temporary, errno));
    if (auto written = write_all(fd.get(), bytes, temporary); !written)
        return discard(make_error(written.error(), written.system_error()));
    // The order matters: the data is flushed and the file closed before the rename, so the target
    // is only ever the old file or the whole new one. The folder is flushed last so that the
    // rename lasts.
    if (::fsync(fd.get()) != 0) return discard(failure("could not flush", temporary, errno));
    if (!fd.close()) return discard(failure("could not close", temporary, errno));

    const fs::path target = folder / std::string(name);
    // A rename within one folder replaces the target in one step; on failure the temporary is
    // removed and the target stays untouched.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return discard(failure("could not replace", target, errno));
    }
    // A failure here is reported, but the new file is already in place and is not undone.
    return sync_folder(folder);
}

Result<std::optional<UniqueFd>> lock_data_folder(const fs::path& folder) {
    if (auto made = ensure_private_folder(folder); !made) return Error{made.error()};
    const fs::path file = folder / std::string(data_folder_lock_name);
    // O_NOFOLLOW refuses a lock file that is a symbolic link.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return failure("could not open", file, errno);
    for (;;) {
        // The lock lasts while the returned descriptor stays open. Because of LOCK_NB, a lock held
        // elsewhere gives an empty result at once instead of waiting.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return std::optional<UniqueFd>(std::move(fd));
        if (errno == EWOULDBLOCK) return std::optional<UniqueFd>();
        if (errno != EINTR) return failure("could not lock", file, errno);
    }
}

std::string unused_backup_name(const fs::path& folder, std::string_view name) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    // Gives "NAME.corrupt-STAMP", with STAMP the UTC time to the second; when that name is taken,
    // "-2", "-3" and so on are appended.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = std::string(name) + ".corrupt-" + stamp;
    std::string candidate = base;
    for (int n = 2;; ++n) {
        struct stat info {};
        // Not there (or not reachable, and then keeping the copy fails and says so).
        if (::lstat((folder / candidate).c_str(), &info) != 0) return candidate;
        candidate = base + "-" + std::to_string(n);
    }
}

}  // namespace tovu::store

namespace tovu::store {

std::optional<std::string> find_kept_copy(const fs::path& folder, std::string_view name,
                                          std::string_view bytes) {
    // Matches NAME.corrupt-* regular files of the same size, reading only those. It returns the
    // first in listing order whose bytes are equal; an error while listing the folder ends the
    // search with none.
    const std::string prefix = std::string(name) + ".corrupt-";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!entry.starts_with(prefix)) continue;
        std::error_code size_ec;
        if (!it->is_regular_file(size_ec) || it->file_size(size_ec) != bytes.size() || size_ec) continue;
        auto kept = read_whole_file(it->path());
        if (kept && kept->has_value() && **kept == bytes) return entry;
    }
    return std::nullopt;
}

namespace {

// The writer's process id in a temporary file's name: ".NAME.tmp-PID-STAMP-ATTEMPT".
std::optional<pid_t> writer_of(std::string_view temporary) {
    const auto at = temporary.rfind(".tmp-");
    if (at == std::string_view::npos) return std::nullopt;
    // Example: ".s.tmp-4242-77-0" gives 4242. A name with no "-" after the id takes the rest of
    // the text.
    const std::string digits(temporary.substr(at + 5, temporary.find('-', at + 5) - (at + 5)));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

bool is_running(pid_t pid) {
    // Signal 0 only probes; EPERM means the process exists but belongs to another user.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

std::size_t remove_stale_temporaries(const fs::path& folder, fs::file_time_type started) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Only dot names containing ".tmp-" are considered, and only if they are regular files
        // last written before `started`.
        if (!entry.starts_with(".") || entry.find(".tmp-") == std::string::npos) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec) continue;
        const auto changed = it->last_write_time(entry_ec);
        if (entry_ec || changed >= started) continue;
        // Another instance of the program may be in the middle of a write into the same folder.
        const auto writer = writer_of(entry);
        // A temporary is removed when its name carries no readable id, carries this process's own
        // id, or names a writer that is no longer running.
        if (writer && *writer != ::getpid() && is_running(*writer)) continue;
        // Only successful unlinks are counted.
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace tovu::store
