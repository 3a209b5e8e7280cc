// Without a GPU render node (/dev/dri/renderD*, e.g. under Xvfb or in a virtual machine) WebKitGTK's
// DMA-BUF renderer falls back to the shared-memory one only after a long wait, and costs more memory:
// this takes the shared-memory renderer at once.
//
// When it can go: once the WebKitGTK the program is built against picks the shared-memory renderer
// without the wait when no render node exists. To check, delete this file's call in gtk_platform.cpp,
// start the program under Xvfb on a machine without /dev/dri, and compare the time to "overlay ready"
// (bench/ measures it) with and without WEBKIT_DISABLE_DMABUF_RENDERER=1 in the environment.
#include "platform/gtk/renderer_workaround.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tovu::gtk {

bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

void apply_renderer_workaround() {
    // A value already in the environment (a user's or a test's choice) wins.
    if (!has_render_node()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/FALSE);
}

}  // namespace tovu::gtk
