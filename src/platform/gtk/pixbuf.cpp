/*
 * Wraps an icon's RGBA bytes as a GdkPixbuf with 8-bit samples, an alpha channel and rows of width
 * times four bytes.
 */
#include "platform/gtk/pixbuf.h"

#include <cstddef>

namespace tovu::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon) {
    // A 16 x 16 icon needs exactly 1024 bytes; any other count, or a zero width, gives an empty
    // pointer.
    if (icon.width == 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return {};
    GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    return GObjectPtr<GdkPixbuf>(
        gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
}

}  // namespace tovu::gtk
