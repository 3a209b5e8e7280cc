/*
 * Wraps write(2), getrandom(2) and strerror so that interrupted calls are retried and failure
 * comes back as an optional errno, with nullopt meaning success.
 */
#include "base/posix_io.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovu {

std::optional<int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes zero bytes would make the loop spin forever, so it is reported as EIO
        // instead.
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

std::optional<int> secure_random_bytes(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // getrandom can return fewer bytes than asked for, so the next call resumes at the new
        // offset.
        filled += static_cast<std::size_t>(count);
    }
    return std::nullopt;
}

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tovu
