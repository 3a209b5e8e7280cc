/*
 * Converts GDK's logical-pixel geometry into the JSON objects that pages receive, in physical
 * pixels. Window positions and sizes take a fractional scale and are rounded; monitors use GDK's
 * integer scale factor for their bounds and work area.
 */
#include "platform/gtk/geometry_json.h"

#include <cmath>

namespace tovu::gtk {

platform::json position_json(double x, double y, double scale) {
    // Rounded to the nearest pixel: x 10.3 at scale 1.5 is 15.45, sent as 15; halves round away
    // from zero.
    return platform::json{{"x", static_cast<int>(std::lround(x * scale))},
                          {"y", static_cast<int>(std::lround(y * scale))}};
}

platform::json size_json(double width, double height, double scale) {
    return platform::json{{"width", static_cast<int>(std::lround(width * scale))},
                          {"height", static_cast<int>(std::lround(height * scale))}};
}

platform::json monitor_json(GdkMonitor* monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    // An integer factor, so each logical rectangle multiplies exactly: a 1920 by 1080 geometry at
    // scale 2 reports 3840 by 2160.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // What the desktop leaves to windows: the geometry less panels and docks (_NET_WORKAREA on X11).
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    // name is null when GDK knows no model.
    return platform::json{{"name", model ? platform::json(model) : platform::json(nullptr)},
                          {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
                          {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
                          {"scaleFactor", scale},
                          {"workArea",
                           {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                            {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}}};
}

}  // namespace tovu::gtk
