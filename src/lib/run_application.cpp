/*
 * The order matters: windows exist before the asset setup and the setup hook run, and any failure
 * there ends the process through fatal before the event loop starts.
 */
#include "lib/run_application.h"

#include <cstdlib>

namespace tovu {

void run_application(platform::Platform& platform, platform::Application& app,
                     const std::vector<WindowDefinition>& windows, const platform::SetupHook& setup) {
    for (const WindowDefinition& definition : windows) {
        if (!definition.create) continue;
        if (auto made = app.create_window(definition); !made)
            platform.fatal("Failed to setup app: " + made.error());
    }
    app.context().assets.setup();
    if (setup) {
        if (auto done = setup(app); !done) platform.fatal("Failed to setup app: " + done.error());
    }
    platform.exit_process(app.run_event_loop());
    // Reached only if exit_process returns, which would break the [[noreturn]] promise.
    std::abort();  // exit_process does not return
}

}  // namespace tovu
