// The shell's copies of its pictures at the height they are drawn.
#include "platform/gtk/picture_copy.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace {

using tovu::gtk::copy_height_of;
using tovu::gtk::GObjectPtr;
using tovu::gtk::scaled_png_copy;

// A picture 40 x 60 whose left half is opaque red and whose right half is transparent black, the
// colour a transparent surrounding usually has in a file: a filter that does not weigh samples by
// their alpha draws a dark seam along her outline.
std::string half_red_png() {
    // An RGBA pixbuf with 8 bits per sample, so each pixel is four bytes in the order red, green,
    // blue, alpha; rows start stride bytes apart, which can exceed 40 * 4 through padding.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 60));
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 40; ++x) {
            guchar* p = pixels + y * stride + x * 4;
            // Columns 0 to 19 are red and 20 to 39 transparent, so the boundary falls exactly in
            // the middle.
            const bool red = x < 20;
            p[0] = red ? 255 : 0;
            p[1] = 0;
            p[2] = 0;
            p[3] = red ? 255 : 0;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
    // The encoded bytes are copied into the string and the GLib buffer is freed, so the caller has
    // nothing to release.
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

GObjectPtr<GdkPixbuf> decode(std::string_view png) {
    // Returns an empty pointer unless the bytes were both written and closed as a whole PNG; the
    // pixbuf is read only after close, when decoding has finished, and the loader is released on
    // return.
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                                 png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed) return {};
    return GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// Only a query parameter named exactly height with decimal digits from 1 to 8192 gives a height; a
// sign, unit, zero, empty value, fragment, longer name or number past 8192 (even one too large for
// int) gives none, while other parameters before it or a fragment after it are ignored.
TEST(PictureCopy, HeightFromTheAddressQuery) {
    const struct {
        const char* uri;
        std::optional<int> height;
    } cases[] = {
        {"tovu://localhost/characters/tovu/v1/poses/greeting.png?height=460", 460},
        {"tovu://localhost/e.png?v=2&height=74", 74},
        {"tovu://localhost/e.png?height=74#top", 74},
        {"tovu://localhost/e.png?height=8192", 8192},
        {"tovu://localhost/e.png", std::nullopt},
        {"tovu://localhost/e.png?", std::nullopt},
        {"tovu://localhost/e.png?height=", std::nullopt},
        {"tovu://localhost/e.png?height=0", std::nullopt},
        {"tovu://localhost/e.png?height=-5", std::nullopt},
        {"tovu://localhost/e.png?height=+5", std::nullopt},
        {"tovu://localhost/e.png?height=12px", std::nullopt},
        {"tovu://localhost/e.png?height=8193", std::nullopt},
        {"tovu://localhost/e.png?height=99999999999", std::nullopt},
        {"tovu://localhost/e.png?heights=5", std::nullopt},
        {"tovu://localhost/e.png#height=5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(copy_height_of(c.uri), c.height) << c.uri;
}

TEST(PictureCopy, ScaledWithItsProportionsAndNoDarkSeamAlongTheOutline) {
    // Scaling 40 x 60 to 20 high divides each side by 3.
    const auto copy = scaled_png_copy(half_red_png(), 20);
    ASSERT_TRUE(copy.has_value());
    const auto pixbuf = decode(*copy);
    ASSERT_TRUE(pixbuf);
    // 40 x 60 at 20 high: 13.3 wide, rounded up as the page's own copies were.
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 14);
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 20);
    // Alpha must survive the scaling, since every check below reads the fourth byte of a pixel.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    int partly = 0;
    for (int y = 0; y < 20; ++y) {
        // At 14 wide, column 0 comes only from the red half and column 13 only from the
        // transparent half, so filtering must leave both untouched.
        EXPECT_EQ(pixels[y * stride + 3], 255) << "the red side stays opaque, row " << y;
        EXPECT_EQ(pixels[y * stride + 13 * 4 + 3], 0) << "the transparent side stays transparent, row " << y;
        for (int x = 0; x < 14; ++x) {
            const guchar* p = pixels + y * stride + x * 4;
            // Fully transparent pixels carry no colour worth checking; every other pixel must stay
            // nearly pure red whatever its alpha, which a filter mixing in the transparent black
            // would break by pulling red below 250.
            if (p[3] == 0) continue;
            if (p[3] < 255) ++partly;
            EXPECT_GE(p[0], 250) << "darkened red at " << x << "," << y << " (alpha " << int(p[3]) << ")";
            EXPECT_LE(p[1], 5) << x << "," << y;
            EXPECT_LE(p[2], 5) << x << "," << y;
        }
    }
    // The seam was filtered at all (a nearest-pixel copy would have no partly transparent pixel).
    EXPECT_GT(partly, 0);
}

TEST(PictureCopy, NeverLargerAndNothingFromWhatIsNoPicture) {
    const std::string png = half_red_png();
    // A height at or above the picture's own 60 gives back the input bytes unchanged, not an
    // enlarged or re-encoded copy.
    EXPECT_EQ(scaled_png_copy(png, 60), png);
    EXPECT_EQ(scaled_png_copy(png, 400), png);
    // Height 0, SVG text and empty input each give no copy at all.
    EXPECT_EQ(scaled_png_copy(png, 0), std::nullopt);
    EXPECT_EQ(scaled_png_copy("<svg></svg>", 20), std::nullopt);
    EXPECT_EQ(scaled_png_copy("", 20), std::nullopt);
}

}  // namespace
