// Copies of the app's PNG pictures at the height the page draws them, made by the shell. A pose file
// is 1024 x 1536 and an effect 1024 x 1024; whichever way the page itself scales one (a decode with a
// resize, a canvas) the engine holds buffers of the file's full size afterwards, one per size, that it
// never lets go (6 MB for the poses, 4 MB for the effects). Made here, the full-size pixels never
// reach the web process: it only ever decodes the small copy it draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovu::gtk {

// The largest height a copy may be asked for: far above any picture of the app.
inline constexpr int max_copy_height = 8192;

// The height a request's address asks a copy for: its query's "height" field, a whole number from 1
// to `max_copy_height`; none when the address has no such field or its value is anything else.
std::optional<int> copy_height_of(std::string_view uri);

// `png` scaled to `height` pixels high with its proportions kept (the width rounded up, at least 1),
// with a high-quality filter that weighs each pixel by its alpha, encoded as PNG. A picture no higher
// than `height` comes back as it is (copies are never made larger). None when `png` is not a picture.
std::optional<std::string> scaled_png_copy(std::string_view png, int height);

}  // namespace tovu::gtk
