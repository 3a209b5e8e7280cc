#include <gtest/gtest.h>

#include "fake_platform.h"
#include "lib/handle_invoke.h"

namespace tovu {
namespace {

using platform::json;

struct Recorder final : platform::Responder {
    void resolve(json value) override { outcome = {{"ok", std::move(value)}}; }
    void reject(std::string error) override { outcome = {{"error", std::move(error)}}; }
    json outcome;
};

struct Call {
    bool handled;
    json outcome;
    std::string printed;
};

Call call(const std::string& command, json args) {
    std::vector<std::string> log;
    testing::FakeApplication app(testing::test_context(), log);
    auto recorder = std::make_shared<Recorder>();
    platform::InvokeRequest request{command, std::move(args), "main", &app, recorder};
    bool handled = handle_invoke(request);
    return {handled, recorder->outcome, app.stdout_text};
}

struct LogCase {
    const char* name;
    json args;
    std::string printed;  // empty: nothing written
    json outcome;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class LogMessage : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogMessage, WritesOneLineOrRejects) {
    const LogCase& c = GetParam();
    Call result = call("log_message", c.args);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.printed, c.printed);
    EXPECT_EQ(result.outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogMessage,
    ::testing::Values(
        LogCase{"overlay_ready", {{"level", "info"}, {"message", "overlay ready"}}, "[webview:info] overlay ready\n", {{"ok", nullptr}}},
        LogCase{"empty", {{"level", ""}, {"message", ""}}, "[webview:] \n", {{"ok", nullptr}}},
        LogCase{"any_level_unchanged", {{"level", "WARN "}, {"message", "a\nb"}}, "[webview:WARN ] a\nb\n", {{"ok", nullptr}}},
        LogCase{"utf8", {{"level", "error"}, {"message", "bootstrap settings: 실패"}}, "[webview:error] bootstrap settings: 실패\n", {{"ok", nullptr}}},
        LogCase{"missing_level", {{"message", "x"}}, "",
                {{"error", "invalid args `level` for command `log_message`: command log_message missing required key level"}}},
        LogCase{"missing_message", {{"level", "info"}}, "",
                {{"error", "invalid args `message` for command `log_message`: command log_message missing required key message"}}},
        LogCase{"number_level", {{"level", 3}, {"message", "x"}}, "",
                {{"error", "invalid args `level` for command `log_message`: invalid type: integer `3`, expected a string"}}},
        LogCase{"null_message", {{"level", "info"}, {"message", nullptr}}, "",
                {{"error", "invalid args `message` for command `log_message`: invalid type: null, expected a string"}}},
        LogCase{"not_an_object", json::array({"info", "x"}), "",
                {{"error", "invalid args `level` for command `log_message`: command log_message missing required key level"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandleInvoke, DeclinesEveryOtherName) {
    for (const char* name : {"Log_message", "log_message ", "LOG_MESSAGE", "start_oauth_Server", "", "window.show"}) {
        Call result = call(name, {{"level", "info"}, {"message", "x"}});
        EXPECT_FALSE(result.handled) << name;
        EXPECT_TRUE(result.outcome.is_null()) << name;  // left for the shell to answer "not found"
        EXPECT_EQ(result.printed, "") << name;
    }
}

}  // namespace
}  // namespace tovu
