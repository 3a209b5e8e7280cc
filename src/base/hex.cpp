/*
 * Turns bytes into lower-case hex text, high nibble first, so byte 0xA5 becomes "a5" and 16 bytes
 * become 32 characters.
 */
#include "base/hex.h"

namespace tovu {

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace tovu
