// The system calls' loops that every caller would otherwise write again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovu {

// Writes all of `bytes` to `fd`, again after an interrupted or partial write. On failure the errno
// value (EIO for a descriptor that takes nothing); what was written before stays written.
std::optional<int> write_all(int fd, std::string_view bytes);

// Fills `buffer` from the kernel's secure random generator (getrandom(2)); the errno value on failure.
std::optional<int> secure_random_bytes(std::span<std::uint8_t> buffer);

// The system's text for an errno value with its number: "Address already in use (os error 98)".
std::string os_error_text(int code);

}  // namespace tovu
