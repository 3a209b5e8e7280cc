// The context's RGBA icons as GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "context/icon.h"
#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

// A copy of the icon's pixels; empty when the icon's size and pixel count disagree.
GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon);

}  // namespace tovu::gtk
