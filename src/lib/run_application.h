#pragma once

#include <vector>

#include "platform/platform.h"

namespace tovu {

// What the shell does once the application is built: creates the windows of `windows` that are made at
// start, in order, runs the
// asset provider's setup and then the setup hook, and runs the event loop. A window that cannot be made
// or a failing setup hook ends the process with "Failed to setup app: " and the error (exit code 101).
[[noreturn]] void run_application(platform::Platform& platform, platform::Application& app,
                                  const std::vector<WindowDefinition>& windows,
                                  const platform::SetupHook& setup);

}  // namespace tovu
