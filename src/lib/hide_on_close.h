#pragma once

#include "platform/platform.h"

namespace tovu {

// Window-event handler: a close request of any window only hides it; no window is ever destroyed.
void hide_on_close(platform::Window& window, const platform::WindowEvent& event);

}  // namespace tovu
