/*
 * Cancels a requested close and hides the window; other events, or one lacking a request object,
 * pass untouched.
 */
#include "lib/hide_on_close.h"

namespace tovu {

void hide_on_close(platform::Window& window, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEventKind::close_requested || event.close_request == nullptr) return;
    event.close_request->prevent();
    (void)window.hide();
}

}  // namespace tovu
