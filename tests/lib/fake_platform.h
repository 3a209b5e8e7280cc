// A platform that records what the application asks of it, for tests of the application code.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/platform_context.h"
#include "platform/platform.h"

namespace tovu::testing {

// The platform layer's part of the application's own context, as the program builds it.
inline platform::PlatformContext test_context() {
    // value() takes the context out of the result of building it from the embedded asset
    // description.
    return make_platform_context(build_app_context(embedded_asset_description()).value());
}

// Thrown by FakePlatform::fatal so a test can catch what would end the process and read its
// message through what().
struct Fatal : std::runtime_error {
    explicit Fatal(const std::string& message) : std::runtime_error(message) {}
};
// Thrown by FakePlatform::exit_process, carrying the code the process would have ended with.
struct Exited {
    int code;
};

// Logs each call as a verb and its label into the vector it shares with its application, so one
// log shows the order of calls across windows and application.
class FakeWindow final : public platform::Window {
  public:
    FakeWindow(std::string label, bool visible, std::vector<std::string>& log)
        : label_(std::move(label)), visible(visible), log_(log) {}
    const std::string& label() const override { return label_; }
    Result<void> show() override {
        log_.push_back("show " + label_);
        visible = true;
        return {};
    }
    // The call is logged before fail_hide is checked, so a failed hide still shows in the log
    // while visible stays true.
    Result<void> hide() override {
        log_.push_back("hide " + label_);
        if (fail_hide) return make_error("hide failed");
        visible = false;
        return {};
    }
    Result<void> focus() override {
        log_.push_back("focus " + label_);
        return {};
    }
    // With fail_visibility set the query is logged and answered with an error instead of the flag.
    Result<bool> is_visible() override {
        log_.push_back("is_visible " + label_);
        if (fail_visibility) return make_error("no answer");
        return visible;
    }

  private:
    std::string label_;

  public:
    // Public so tests set the starting state and read the result directly; show and hide change
    // it.
    bool visible;
    bool fail_visibility = false;
    bool fail_hide = false;

  private:
    // A reference: the vector must outlive the window, and every copy of the window writes to the
    // same log.
    std::vector<std::string>& log_;
};

// Its public fields are both test switches (the fail_ fields, exit_code) and results to inspect
// (windows, tray, stdout_text).
class FakeApplication final : public platform::Application {
  public:
    FakeApplication(platform::PlatformContext context, std::vector<std::string>& log)
        : context_(std::move(context)), log_(log) {}

    const platform::PlatformContext& context() const override { return context_; }
    // The pointer refers to the map entry, which std::map keeps in place when later windows are
    // inserted.
    platform::Window* find_window(std::string_view label) override {
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : &it->second;
    }
    // exit_code is both what exit_app stores and what run_event_loop returns, so a test can set it
    // beforehand to stand for the loop's result.
    void exit_app(int code) override {
        log_.push_back("exit_app " + std::to_string(code));
        exit_code = code;
    }
    void emit_event(const std::string& event, platform::json payload) override {
        log_.push_back("emit " + event + " " + payload.dump());
    }
    // Text is collected without logging, so checks on standard output and on the call log stay
    // apart.
    void print_stdout(std::string_view text) override { stdout_text.append(text); }
    Result<platform::MenuItemSpec> new_menu_item(std::string id, std::string label, bool enabled) override {
        log_.push_back("new_menu_item " + id);
        // Fails only for the one id equal to fail_menu_item; the empty default matches only an
        // item with an empty id.
        if (id == fail_menu_item) return make_error("menu item " + id + " failed");
        return platform::MenuItemSpec{std::move(id), std::move(label), enabled};
    }
    Result<void> create_tray_icon(platform::TraySpec spec) override {
        log_.push_back("create_tray_icon " + spec.id);
        // A failed tray leaves tray empty and logs no item count.
        if (fail_tray) return make_error("no notification area");
        tray = std::move(spec);
        log_.push_back("tray items " + std::to_string(tray->items.size()));
        return {};
    }
    Result<void> create_window(const WindowDefinition& definition) override {
        log_.push_back("create_window " + definition.label);
        if (definition.label == fail_window) return make_error("window " + definition.label + " failed");
        // emplace keeps the existing window when the label is already present.
        windows.emplace(definition.label, FakeWindow(definition.label, definition.visible, log_));
        return {};
    }
    int run_event_loop() override {
        log_.push_back("run_event_loop");
        return exit_code;
    }

    std::map<std::string, FakeWindow> windows;
    std::optional<platform::TraySpec> tray;
    std::string stdout_text;
    std::string fail_window;
    std::string fail_menu_item;
    bool fail_tray = false;
    int exit_code = 0;

  private:
    platform::PlatformContext context_;
    std::vector<std::string>& log_;
};

class FakePlatform final : public platform::Platform {
  public:
    // Runs body on the calling thread, so everything the body does is logged before this returns.
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> body) override {
        log.push_back("run_on_thread " + std::to_string(stack_size));
        if (fail_thread) return make_error("Resource temporarily unavailable (os error 11)");
        if (context_thread_fails) return {};  // the thread ended in a fatal error: nothing came back
        body();
        return {};
    }
    // The spec is kept even when the build fails, so tests can inspect what was asked for;
    // configure runs on the new application before it is handed back, which is how tests set its
    // switches.
    Result<std::unique_ptr<platform::Application>> build(platform::AppSpec s,
                                                         platform::PlatformContext context) override {
        log.push_back("build");
        spec = std::move(s);
        if (fail_build) return make_error("no display");
        auto app = std::make_unique<FakeApplication>(std::move(context), log);
        configure(*app);
        return std::unique_ptr<platform::Application>(std::move(app));
    }
    void write_stderr_line(std::string_view line) override { stderr_lines.emplace_back(line); }
    // Both throw instead of ending the process, which keeps [[noreturn]] true and lets the test
    // carry on after catching.
    [[noreturn]] void fatal(const std::string& message) override { throw Fatal(message); }
    [[noreturn]] void exit_process(int code) override { throw Exited{code}; }

    std::vector<std::string> log;
    platform::AppSpec spec;
    std::vector<std::string> stderr_lines;
    std::function<void(FakeApplication&)> configure = [](FakeApplication&) {};
    bool fail_thread = false;
    bool context_thread_fails = false;
    bool fail_build = false;
};

}  // namespace tovu::testing
