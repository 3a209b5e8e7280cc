// Without a GPU render node (/dev/dri/renderD*, e.g. under Xvfb or in a virtual machine) WebKitGTK's
// DMA-BUF renderer cannot allocate GPU buffers: this makes it use shared-memory buffers at once.
//
// Not WEBKIT_DISABLE_DMABUF_RENDERER: on X11 WebKitGTK 2.50 has no other accelerated renderer, so
// that variable turns composited rendering off altogether, and its non-composited path leaves the
// pixels of what went away (a bubble, a pose, a menu) in a transparent window until the whole view is
// painted again. The composited path with shared-memory buffers draws every frame whole.
//
// When it can go: once the WebKitGTK the program is built against picks shared-memory buffers by
// itself when no render node exists. To check, delete this file's call in gtk_platform.cpp, start the
// program under Xvfb on a machine without /dev/dri and see that the overlay is drawn at all, and that
// the time to "overlay ready" (bench/ measures it) does not grow.
//
// Without a GPU the page's layers are also painted on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING): by
// default Skia paints them through GL, which there is Mesa's software rasterizer, and keeps a GPU
// resource cache in plain memory. Measured on a virtual display: the whole process tree held about
// 85 MB more (PSS 283 MB against 197 MB) and a pose change cost more CPU.
//
// Without a GPU the scroll bars are the classic ones, always shown where a box scrolls
// (GTK_OVERLAY_SCROLLING=0), not overlay ones: an overlay scroll bar fades in and out when a box
// becomes scrollable, and the engine composites every frame of that fade with Mesa's software GL.
// Measured on a virtual display: about 9 s of CPU on three cores each time the Alarms tab with a long
// list or the chat with a long conversation was shown, none with the classic bars.
#include "platform/gtk/renderer_workaround.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/gtk/engine_environment.h"

namespace tovu::gtk {

bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD") &&
            ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

void apply_renderer_workaround() {
    // A value already in the environment (a user's or a test's choice) wins.
    if (has_render_node()) return;
    set_for_web_engine("WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1");
    set_for_web_engine("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    set_for_web_engine("GTK_OVERLAY_SCROLLING", "0");
}

}  // namespace tovu::gtk
