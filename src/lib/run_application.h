#pragma once

#include "platform/platform.h"

namespace tovu {

// What the shell does once the application is built: creates the configured windows in order, runs the
// asset provider's setup and then the setup hook, and runs the event loop. A window that cannot be made
// or a failing setup hook ends the process with "Failed to setup app: " and the error (exit code 101).
[[noreturn]] void run_application(platform::Platform& platform, platform::Application& app,
                                  const platform::SetupHook& setup);

}  // namespace tovu
