// Positions, sizes and monitors as pages see them: physical pixels.
#pragma once

#include <gdk/gdk.h>

#include "platform/platform.h"

namespace tovu::gtk {

// {x, y} from logical pixels.
platform::json position_json(double x, double y, double scale);
// {width, height} from logical pixels.
platform::json size_json(double width, double height, double scale);
// A monitor: its name, position and size in physical pixels, its scale factor.
platform::json monitor_json(GdkMonitor* monitor);

}  // namespace tovu::gtk
