// A work-around for WebKitGTK's renderer choice on machines without a GPU render node.
#pragma once

namespace tovu::gtk {

// Call before GTK and the first web view start.
void apply_renderer_workaround();

}  // namespace tovu::gtk
