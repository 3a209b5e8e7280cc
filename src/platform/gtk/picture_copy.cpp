/*
 * Reads a requested copy height out of an address and scales PNG bytes down to it with gdk-pixbuf:
 * decode through a loader, scale, then encode as PNG again.
 */
#include "platform/gtk/picture_copy.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

std::optional<int> copy_height_of(std::string_view uri) {
    const auto question = uri.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = uri.substr(question + 1);
    // The fragment is cut off before the fields are split, so ?height=200#top still reads 200.
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        constexpr std::string_view key = "height=";
        // Fields are taken in order and the first height field decides even when its value is
        // rejected: ?height=x&height=5 gives none.
        if (!field.starts_with(key)) continue;
        const std::string_view value = field.substr(key.size());
        int height = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), height);
        // The whole value must be an in-range number: 12px, an empty value, 0 and 9000 all give
        // none.
        if (error != std::errc() || end != value.data() + value.size() || value.starts_with('+') ||
            height < 1 || height > max_copy_height) {
            return std::nullopt;
        }
        return height;
    }
    return std::nullopt;
}

std::optional<std::string> scaled_png_copy(std::string_view png, int height) {
    if (height < 1) return std::nullopt;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return std::nullopt;
    GErrorPtr error;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                                 png.size(), error.out());
    // Closed in any case: a loader left open complains when it goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : nullptr);
    GdkPixbuf* whole = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !whole) return std::nullopt;
    const int own_width = gdk_pixbuf_get_width(whole);
    const int own_height = gdk_pixbuf_get_height(whole);
    // A picture no higher than the target comes back as the original bytes, with no re-encoding.
    if (own_height <= height) return std::string(png);
    // The width is rounded up: 1024 x 1536 scaled to height 301 gives (308224 + 1535) / 1536 =
    // 201, the ceiling of 200.67; the 64-bit product cannot overflow.
    const auto width = static_cast<int>(std::max<std::int64_t>(
        1, (static_cast<std::int64_t>(own_width) * height + own_height - 1) / own_height));
    // The hyperbolic filter: gdk-pixbuf weighs every sample by its alpha, so the transparent
    // surroundings do not darken her outline.
    GObjectPtr<GdkPixbuf> copy(gdk_pixbuf_scale_simple(whole, width, height, GDK_INTERP_HYPER));
    if (!copy) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(copy.get(), &buffer, &size, "png", error.out(), nullptr))
        return std::nullopt;
    std::string encoded(buffer, size);
    // gdk-pixbuf allocated the buffer, so it is copied into the string and then released with
    // g_free.
    g_free(buffer);
    return encoded;
}

}  // namespace tovu::gtk
