#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tovu::gtk {

// The GTK 3 / WebKitGTK implementation of the platform: threads, the process's standard streams and
// its exit, and the start of the toolkit.
class GtkPlatform final : public platform::Platform {
  public:
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> body) override;
    Result<std::unique_ptr<platform::Application>> build(platform::AppSpec spec,
                                                         platform::PlatformContext context) override;
    void write_stderr_line(std::string_view line) override;
    void write_stdout(std::string_view text);
    [[noreturn]] void fatal(const std::string& message) override;
    [[noreturn]] void exit_process(int code) override;
};

// The one platform of the process.
platform::Platform& platform();

}  // namespace tovu::gtk
