/*
 * Tests handle_invoke, the shell's own command handler. Each call builds a request against a
 * FakeApplication and a Recorder responder, then checks whether the command was claimed, what the
 * responder got and what was printed. log_message is checked case by case for the exact line it
 * writes and for the errors on bad arguments, and names that differ at all are declined
 * unanswered. start_oauth_server is driven through a real loopback request to its listener, and
 * the test then waits for the shared OAUTH_SERVER record to clear under its lock.
 */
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

// Keeps the last answer as {"ok": value} or {"error": text}, so one json comparison covers both
// the kind of outcome and its content; an unanswered call leaves it null.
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

// Each call gets a fresh application, log and responder, so only state kept inside handle_invoke
// itself can carry over between calls.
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

// Names each case by its name in gtest output instead of dumping its bytes.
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

// The expected line is "[webview:" + level + "] " + message + "\n" with nothing changed; an
// argument error names the key and the command and prints nothing, and an array, having no keys,
// fails on level, the first key checked.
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
        // Written as sent: a message with line breaks prints several lines, and no character of
        // the level or the message is escaped or trimmed.
        LogCase{"line_breaks",
                {{"level", "info"}, {"message", "first\nsecond\r\nthird\n"}},
                "[webview:info] first\nsecond\r\nthird\n\n",
                {{"ok", nullptr}}},
        LogCase{"controls",
                {{"level", "in\rfo"}, {"message", "a\tb\x1b[2Jc\x7f\\n"}},
                "[webview:in\rfo] a\tb\x1b[2Jc\x7f\\n\n",
                {{"ok", nullptr}}},
        LogCase{"unicode_breaks",
                {{"level", "info"}, {"message", "a\u0085b\u2028c\u2029d\u00a0e"}},
                "[webview:info] a\u0085b\u2028c\u2029d\u00a0e\n",
                {{"ok", nullptr}}},
        LogCase{"blanks_kept",
                {{"level", " info "}, {"message", "  padded\t "}},
                "[webview: info ]   padded\t \n",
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

// A long message is written whole, in one line of its own, however long it is.
TEST(HandleInvoke, LongMessagesAreWrittenWhole) {
    const std::string hangul = "\xea\xb0\x80";  // one three-byte character
    std::string hanguls;
    while (hanguls.size() < (200 << 10)) hanguls += hangul;
    // One 8 MiB ASCII message and one of at least 200 KiB made of three-byte characters.
    for (const std::string& message : {std::string(8 << 20, 'a'), hanguls}) {
        Call result = call("log_message", {{"level", "info"}, {"message", message}});
        EXPECT_EQ(result.outcome, json({{"ok", nullptr}}));
        // 16 bytes of framing: "[webview:info] " is 15 and the newline 1, so 8388608 bytes of
        // message print as 8388624.
        EXPECT_EQ(result.printed.size(), message.size() + 16);
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print both megabyte strings.
        EXPECT_TRUE(result.printed == "[webview:info] " + message + "\n");
    }
}

TEST(HandleInvoke, DeclinesEveryOtherName) {
    // Matching is exact and case-sensitive: a changed case, a trailing blank, the empty name or
    // another command all go unhandled.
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
    // Both requests reach handle_invoke while the listener still waits, so the second must get the
    // first's port and state; its args are ignored.
    platform::InvokeRequest request{"start_oauth_server", json::object(), "main", &app, first};
    ASSERT_TRUE(handle_invoke(request));
    request.responder = second;
    request.args = {{"ignored", true}};
    ASSERT_TRUE(handle_invoke(request));

    ASSERT_TRUE(first->outcome.contains("ok")) << first->outcome.dump();
    const json info = first->outcome["ok"];
    // Exactly two keys; the port must be non-zero and the state 64 lowercase hex digits.
    ASSERT_TRUE(info.is_object() && info.size() == 2 && info["port"].is_number_unsigned()) << info.dump();
    EXPECT_NE(info["port"].get<int>(), 0);
    EXPECT_TRUE(std::regex_match(info["state"].get<std::string>(), std::regex("[0-9a-f]{64}")))
        << info.dump();
    EXPECT_EQ(second->outcome, first->outcome);

    // A real HTTP request to the listener on that port, echoing back the state the page was given.
    const std::string answer = oauth::testing::round_trip(
        info["port"].get<std::uint16_t>(),
        "GET /callback?payload=eyJ0b2tlbiI6InQifQ&state=" + info["state"].get<std::string>() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // rfind from position 0 checks that the answer begins with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // The listener clears its record after the delivery, under the record's lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to 10 s; the lock is held only while pair is read and is released
    // before sleeping, so the listener can take it.
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(oauth::OAUTH_SERVER.lock);
            if (!oauth::OAUTH_SERVER.pair) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the listener still waits after its callback";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The event is the only logged call, its payload the callback's payload string as sent, dumped
    // as a JSON string.
    EXPECT_EQ(log, (std::vector<std::string>{"emit oauth-payload \"eyJ0b2tlbiI6InQifQ\""}));
}

}  // namespace
}  // namespace tovu
