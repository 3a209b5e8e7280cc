/*
 * Drives run_app against a FakePlatform whose fatal and exit_process throw, so every run ends in
 * an exception the test catches instead of ending the process. One test checks the spec handed to
 * build and the full order of logged platform calls. Others check the command handler run_app
 * installs, the single stderr line and code 101 when the context thread fails, and, one case per
 * failure site, the fatal message and the last step reached.
 */
#include "lib/run_app.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace tovu {
namespace {

using testing::Exited;
using testing::FakePlatform;
using testing::Fatal;

// Runs run_app to its end; returns the exit code, or throws Fatal.
int run_to_end(FakePlatform& platform) {
    // A normal end comes as Exited thrown by exit_process; Fatal is left to reach the caller.
    try {
        run_app(platform, embedded_asset_description());
    } catch (const Exited& exited) {
        return exited.code;
    }
    // Reached only if run_app returns normally.
    ADD_FAILURE() << "run_app returned";
    return -1;
}

TEST(RunApp, AssemblesTheApplicationInOrder) {
    FakePlatform platform;
    // The process ends with the code the event loop returned, not one of run_app's own.
    platform.configure = [](testing::FakeApplication& a) { a.exit_code = 3; };
    EXPECT_EQ(run_to_end(platform), 3);

    // Three services in this order: key-value store, notification, opener.
    ASSERT_EQ(platform.spec.services.size(), 3u);
    EXPECT_EQ(platform.spec.services[0].kind, platform::ServiceKind::key_value_store);
    EXPECT_EQ(platform.spec.services[1].kind, platform::ServiceKind::notification);
    EXPECT_EQ(platform.spec.services[2].kind, platform::ServiceKind::opener);
    EXPECT_TRUE(platform.spec.services[2].open_links_in_default_browser);
    EXPECT_TRUE(platform.spec.invoke_handler);
    EXPECT_TRUE(platform.spec.setup);
    EXPECT_EQ(platform.spec.window_event_handlers.size(), 1u);

    // 8388608 is 8 MiB, the stack asked for the thread that runs the rest; both windows come
    // before the menu items, and the tray gets all three items before the event loop runs.
    const std::vector<std::string> expected = {
        "run_on_thread 8388608", "build",
        "create_window main",    "create_window settings",
        "new_menu_item toggle",  "new_menu_item settings",
        "new_menu_item quit",    "create_tray_icon tovu-tray",
        "tray items 3",          "run_event_loop",
    };
    EXPECT_EQ(platform.log, expected);
    EXPECT_TRUE(platform.stderr_lines.empty());
}

TEST(RunApp, TheCommandHandlerIsTheShellsOwn) {
    FakePlatform platform;
    run_to_end(platform);
    ASSERT_TRUE(platform.spec.invoke_handler);
    std::vector<std::string> log;
    testing::FakeApplication app(testing::test_context(), log);
    // Unlike the Recorder in handle_invoke_test, this one stores a resolved value bare and starts
    // as "unanswered", so a null outcome proves the call was resolved with null.
    struct Recorder final : platform::Responder {
        void resolve(platform::json value) override { outcome = std::move(value); }
        void reject(std::string error) override { outcome = {{"error", std::move(error)}}; }
        platform::json outcome = "unanswered";
    };
    auto responder = std::make_shared<Recorder>();
    platform::InvokeRequest request{
        "log_message", {{"level", "info"}, {"message", "overlay ready"}}, "main", &app, responder};
    EXPECT_TRUE(platform.spec.invoke_handler(request));
    EXPECT_EQ(app.stdout_text, "[webview:info] overlay ready\n");
    EXPECT_EQ(responder->outcome, platform::json(nullptr));

    request.command = "window.show";
    // A command the shell's handler does not own makes it return false.
    EXPECT_FALSE(platform.spec.invoke_handler(request));
}

TEST(RunApp, AContextThatFailsEndsTheProcessWithOneLineAndNothingShown) {
    FakePlatform platform;
    platform.context_thread_fails = true;
    // The context thread returns with nothing, so run_app writes one line and calls exit_process
    // with 101, without calling fatal.
    EXPECT_EQ(run_to_end(platform), 101);
    EXPECT_EQ(platform.stderr_lines,
              (std::vector<std::string>{"the generated application context failed during its creation"}));
    // No application was built: no window, no icon.
    EXPECT_EQ(platform.log, (std::vector<std::string>{"run_on_thread 8388608"}));
}

struct FailureCase {
    const char* name;
    std::function<void(FakePlatform&)> inject;
    std::string message;  // of the fatal error; empty for the context thread's plain exit
    std::string last_step;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class RunAppFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunAppFailure, EndsWithCode101AndItsMessage) {
    const FailureCase& c = GetParam();
    FakePlatform platform;
    c.inject(platform);
    // Every case fails through fatal, so Fatal ends run_app; a return fails the test and an Exited
    // would escape uncaught.
    try {
        run_app(platform, embedded_asset_description());
        FAIL() << "run_app returned";
    } catch (const Fatal& fatal) {
        // fatal() is the platform's panic: message on standard error, exit code 101.
        EXPECT_EQ(fatal.what(), c.message);
    }
    // The last logged call shows where run_app stopped: nothing more is asked of the platform
    // after the failing step.
    ASSERT_FALSE(platform.log.empty());
    EXPECT_EQ(platform.log.back(), c.last_step);
}

// Thread and build failures have their own wording; failures inside setup (window, menu item,
// tray) share the prefix "Failed to setup app: " before the application's error.
INSTANTIATE_TEST_SUITE_P(
    Sites, RunAppFailure,
    ::testing::Values(
        FailureCase{"thread", [](FakePlatform& p) { p.fail_thread = true; },
                    "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)",
                    "run_on_thread 8388608"},
        FailureCase{"build", [](FakePlatform& p) { p.fail_build = true; },
                    "error while running tovu application: no display", "build"},
        FailureCase{"window",
                    [](FakePlatform& p) {
                        // configure runs inside build, so the failure is set on the very
                        // application run_app receives.
                        p.configure = [](testing::FakeApplication& a) { a.fail_window = "settings"; };
                    },
                    "Failed to setup app: window settings failed", "create_window settings"},
        FailureCase{"menu_item",
                    [](FakePlatform& p) {
                        p.configure = [](testing::FakeApplication& a) { a.fail_menu_item = "quit"; };
                    },
                    "Failed to setup app: menu item quit failed", "new_menu_item quit"},
        FailureCase{
            "tray",
            [](FakePlatform& p) { p.configure = [](testing::FakeApplication& a) { a.fail_tray = true; }; },
            "Failed to setup app: no notification area", "create_tray_icon tovu-tray"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunApp, TrayFailureComesAfterBothWindowsWereCreated) {
    FakePlatform platform;
    platform.configure = [](testing::FakeApplication& a) { a.fail_tray = true; };
    EXPECT_THROW(run_app(platform, embedded_asset_description()), Fatal);
    const auto& log = platform.log;
    // Index of a step in the log, or the log's length when the step is absent.
    auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_LT(pos("create_window main"), pos("create_tray_icon tovu-tray"));
    EXPECT_LT(pos("create_window settings"), pos("create_tray_icon tovu-tray"));
}

}  // namespace
}  // namespace tovu
