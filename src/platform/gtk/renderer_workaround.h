// A work-around for WebKitGTK's renderer choice on machines without a GPU render node.
#pragma once

namespace tovu::gtk {

// Call before GTK and the first web view start.
void apply_renderer_workaround();

// Whether a GPU render node can be opened, so that the web views render on the GPU.
bool has_render_node();

}  // namespace tovu::gtk
