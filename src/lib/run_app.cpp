#include "lib/run_app.h"

#include <optional>
#include <utility>
#include <vector>

#include "lib/build_tray.h"
#include "lib/handle_invoke.h"
#include "lib/hide_on_close.h"
#include "lib/platform_context.h"
#include "lib/run_application.h"

namespace tovu {

void run_app(platform::Platform& platform, AssetDescription assets) {
    using platform::ServiceKind;
    platform::AppSpec spec;
    spec.services.push_back({ServiceKind::key_value_store});
    spec.services.push_back({ServiceKind::notification});
    spec.services.push_back({ServiceKind::opener, /*open_links_in_default_browser=*/true});
    spec.invoke_handler = handle_invoke;
    spec.setup = build_tray;
    spec.window_event_handlers.push_back(hide_on_close);

    // The context is assembled on a thread of its own with a large stack; the main thread only waits.
    std::optional<AppContext> context;
    auto started = platform.run_on_thread(context_thread_stack_size,
                                          [&context, description = std::move(assets)]() mutable {
                                              context = context_thread_main(std::move(description));
                                          });
    if (!started) {
        platform.fatal("unable to create thread with 8MiB stack: " + started.error());
    }
    if (!context) {
        platform.write_stderr_line("the generated application context failed during its creation");
        platform.exit_process(101);
    }

    platform::SetupHook setup = spec.setup;
    // The platform layer gets only what it reads; the window definitions stay here.
    const std::vector<WindowDefinition> windows = context->config.windows;
    auto app = platform.build(std::move(spec), make_platform_context(std::move(*context)));
    if (!app) {
        platform.fatal("error while running tovu application: " + app.error());
    }
    run_application(platform, *app.value(), windows, setup);
}

}  // namespace tovu
