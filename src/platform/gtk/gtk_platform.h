#pragma once

#include "platform/platform.h"

namespace tovu::gtk {

// The GTK 3 / WebKitGTK implementation of the platform, one per process.
platform::Platform& platform();

}  // namespace tovu::gtk
