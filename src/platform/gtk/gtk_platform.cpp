#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "base/posix_io.h"
#include "platform/gtk/engine_environment.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/quit_signals.h"
#include "platform/gtk/renderer_workaround.h"
#include "platform/gtk/single_instance.h"

namespace tovu::gtk {

Result<void> GtkPlatform::run_on_thread(std::size_t stack_size, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size);
    auto task = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
            pthread_setname_np(pthread_self(), "tovu-context");
            (*fn)();
            return nullptr;
        },
        task.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return make_error(os_error_text(rc));
    (void)task.release();  // the thread owns it now
    pthread_join(thread, nullptr);
    return {};
}

Result<std::unique_ptr<platform::Application>> GtkPlatform::build(platform::AppSpec spec,
                                                                  platform::PlatformContext context) {
    ::signal(SIGPIPE, SIG_IGN);
    // The web engine's environment, while this is the only thread: the single-instance claim below
    // starts D-Bus's worker thread, and setenv beside another thread's getenv is unsafe.
    apply_renderer_workaround();
    set_web_process_allocator();
    // Before the threads and processes below start, so that they keep the quit signals blocked.
    hold_quit_signals();
    // A second start shows the running process's character and ends here, before any window exists
    // and before it writes anything; one that cannot reach the running one says so and ends too.
    const auto folder = data_folder_of(context.identifier);
    auto instance = std::make_unique<SingleInstance>(context.identifier, folder);
    if (instance->claim() == SingleInstance::Claim::activated) exit_process(0);
    if (instance->claim() == SingleInstance::Claim::locked_out) {
        write_stderr_line("Tovu already runs with the data folder " + folder.string() +
                          " (out of reach of this session's bus); this start ends");
        exit_process(0);
    }
    if (!instance->lock_error().empty()) {
        write_stderr_line(
            "single instance: the data folder could not be locked, so nothing keeps a second "
            "Tovu off it: " +
            instance->lock_error());
    }
    // Window placement, keep-above and click-through need global coordinates: X11 (or XWayland).
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("failed to initialise GTK: cannot open the display");
    }
    return std::unique_ptr<platform::Application>(
        new GtkApp(*this, std::move(spec), std::move(context), std::move(instance)));
}

void GtkPlatform::write_stderr_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    (void)write_all(STDERR_FILENO, text);  // without a usable stream the text is lost
}

void GtkPlatform::write_stdout(std::string_view text) {
    (void)write_all(STDOUT_FILENO, text);
}

void GtkPlatform::fatal(const std::string& message) {
    write_stderr_line(message);
    std::fflush(nullptr);
    ::_exit(101);
}

void GtkPlatform::exit_process(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

platform::Platform& platform() {
    static GtkPlatform instance;
    return instance;
}

}  // namespace tovu::gtk
