#include "lib/handle_invoke.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "../oauth/loopback_client.h"
#include "fake_platform.h"
#include "oauth/oauth_server.h"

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

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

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
        LogCase{"overlay_ready",
                {{"level", "info"}, {"message", "overlay ready"}},
                "[webview:info] overlay ready\n",
                {{"ok", nullptr}}},
        LogCase{"empty", {{"level", ""}, {"message", ""}}, "[webview:] \n", {{"ok", nullptr}}},
        LogCase{"any_level_unchanged",
                {{"level", "WARN "}, {"message", "a b"}},
                "[webview:WARN ] a b\n",
                {{"ok", nullptr}}},
        // One call is one line: a page cannot print a line of its own making.
        LogCase{"forged_line",
                {{"level", "info"}, {"message", "x\n[webview:info] overlay ready"}},
                "[webview:info] x\\n[webview:info] overlay ready\n",
                {{"ok", nullptr}}},
        LogCase{"controls",
                {{"level", "in\rfo"}, {"message", "a\tb\x1b[2Jc\x7f\\n"}},
                "[webview:in\\rfo] a\\tb\\u001b[2Jc\\u007f\\n\n",
                {{"ok", nullptr}}},
        LogCase{"unicode_breaks",
                {{"level", "info"}, {"message", "a\u0085b\u2028c\u2029d\u00a0e"}},
                "[webview:info] a\\u0085b\\u2028c\\u2029d\u00a0e\n",
                {{"ok", nullptr}}},
        LogCase{"utf8",
                {{"level", "error"}, {"message", "bootstrap settings: 실패"}},
                "[webview:error] bootstrap settings: 실패\n",
                {{"ok", nullptr}}},
        LogCase{"missing_level",
                {{"message", "x"}},
                "",
                {{"error",
                  "invalid args `level` for command `log_message`: command log_message missing required key "
                  "level"}}},
        LogCase{"missing_message",
                {{"level", "info"}},
                "",
                {{"error",
                  "invalid args `message` for command `log_message`: command log_message missing required "
                  "key message"}}},
        LogCase{"number_level",
                {{"level", 3}, {"message", "x"}},
                "",
                {{"error",
                  "invalid args `level` for command `log_message`: invalid type: integer `3`, expected a "
                  "string"}}},
        LogCase{
            "null_message",
            {{"level", "info"}, {"message", nullptr}},
            "",
            {{"error",
              "invalid args `message` for command `log_message`: invalid type: null, expected a string"}}},
        LogCase{"not_an_object",
                json::array({"info", "x"}),
                "",
                {{"error",
                  "invalid args `level` for command `log_message`: command log_message missing required key "
                  "level"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line longer than the bound is cut on a character's boundary and ends with the marker; the call
// still resolves and writes one line.
TEST(HandleInvoke, LogLinesAreBounded) {
    const std::string prefix = "[webview:info] ";
    const std::string marker(log_cut_marker);
    const std::size_t room = max_log_line - prefix.size();
    struct BoundCase {
        const char* name;
        std::string message;
        std::string line;  // before the line feed
    };
    const std::string hangul = "\xea\xb0\x80";  // one three-byte character
    std::string hanguls;
    while (hanguls.size() < room + 3) hanguls += hangul;
    const std::size_t kept_hanguls = (room - marker.size()) / 3;
    std::string kept;
    for (std::size_t i = 0; i < kept_hanguls; ++i) kept += hangul;
    const BoundCase cases[] = {
        {"exactly_the_bound", std::string(room, 'a'), prefix + std::string(room, 'a')},
        {"one_byte_over", std::string(room + 1, 'a'),
         prefix + std::string(room - marker.size(), 'a') + marker},
        {"eight_megabytes", std::string(8 << 20, 'a'),
         prefix + std::string(room - marker.size(), 'a') + marker},
        {"inside_a_character", hanguls, prefix + kept + marker},
        // Escapes count as what is written.
        {"escapes", std::string(room, '\n'),
         prefix +
             [&] {
                 std::string escapes;
                 while (escapes.size() + 2 <= room - marker.size()) escapes += "\\n";
                 return escapes;
             }() +
             marker},
    };
    for (const auto& c : cases) {
        Call result = call("log_message", {{"level", "info"}, {"message", c.message}});
        EXPECT_EQ(result.outcome, json({{"ok", nullptr}})) << c.name;
        ASSERT_EQ(result.printed.size(), c.line.size() + 1) << c.name;
        EXPECT_TRUE(result.printed == c.line + "\n") << c.name;
        EXPECT_LE(result.printed.size(), max_log_line + 1) << c.name;
    }
}

TEST(HandleInvoke, DeclinesEveryOtherName) {
    for (const char* name :
         {"Log_message", "log_message ", "LOG_MESSAGE", "start_oauth_Server", "", "window.show"}) {
        Call result = call(name, {{"level", "info"}, {"message", "x"}});
        EXPECT_FALSE(result.handled) << name;
        EXPECT_TRUE(result.outcome.is_null()) << name;  // left for the shell to answer "not found"
        EXPECT_EQ(result.printed, "") << name;
    }
}

// The start of a sign-in reaches the listener: the page gets its port and state (the same pair while it
// waits), and the payload of the browser's callback comes back as an event through the application.
TEST(HandleInvoke, StartOAuthServerAnswersTheWaitingListenersPairAndEmitsItsPayload) {
    std::vector<std::string> log;
    testing::FakeApplication app(testing::test_context(), log);
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    platform::InvokeRequest request{"start_oauth_server", json::object(), "main", &app, first};
    ASSERT_TRUE(handle_invoke(request));
    request.responder = second;
    request.args = {{"ignored", true}};
    ASSERT_TRUE(handle_invoke(request));

    ASSERT_TRUE(first->outcome.contains("ok")) << first->outcome.dump();
    const json info = first->outcome["ok"];
    ASSERT_TRUE(info.is_object() && info.size() == 2 && info["port"].is_number_unsigned()) << info.dump();
    EXPECT_NE(info["port"].get<int>(), 0);
    EXPECT_TRUE(std::regex_match(info["state"].get<std::string>(), std::regex("[0-9a-f]{64}")))
        << info.dump();
    EXPECT_EQ(second->outcome, first->outcome);

    const std::string answer = oauth::testing::round_trip(
        info["port"].get<std::uint16_t>(),
        "GET /callback?payload=eyJ0b2tlbiI6InQifQ&state=" + info["state"].get<std::string>() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // The listener clears its record after the delivery, under the record's lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(oauth::OAUTH_SERVER.lock);
            if (!oauth::OAUTH_SERVER.pair) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the listener still waits after its callback";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"emit oauth-payload \"eyJ0b2tlbiI6InQifQ\""}));
}

}  // namespace
}  // namespace tovu
