// The two windows the shell creates at start-up, in this order: the character overlay and the
// settings window. Sizes and positions are logical pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovu {

struct WindowDefinition {
    std::string label;
    bool create = true;  // the shell creates the window when its event loop starts
    std::string url;     // page path in the asset table
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height;
    bool resizable = true;
    bool maximizable = true, minimizable = true, closable = true;
    std::string title;
    bool focus = true;  // takes the focus when created
    bool transparent = false;
    bool visible = true;  // shown when created
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool accept_first_mouse = false;
    bool shadow = true;
};

namespace config {

// `main`, then `settings`.
std::vector<WindowDefinition> window_definitions();

}  // namespace config
}  // namespace tovu
