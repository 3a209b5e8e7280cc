#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tovu {

// Two lower-case hexadecimal digits per byte, in order.
std::string hex_encode(std::span<const std::uint8_t> bytes);

}  // namespace tovu
