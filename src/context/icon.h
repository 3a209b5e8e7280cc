// An image as raw pixels: the default window icon and the notification-area icon.
#pragma once

#include <cstdint>
#include <vector>

namespace tovu {

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

}  // namespace tovu
