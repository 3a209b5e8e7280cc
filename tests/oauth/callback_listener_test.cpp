// The listener over real loopback sockets: which requests it accepts, what each connection gets
// back, and how it copes with slow, silent, segmented and oversized requests.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "listener_fixture.h"

namespace tovu::oauth::testing {
namespace {

struct CallbackCase {
    const char* name;
    std::function<std::string(const std::string& state)> request;
    bool accepted;
    const char* payload_json = "";  // the event's JSON text when accepted
};

void PrintTo(const CallbackCase& c, std::ostream* out) { *out << c.name; }

std::string with_state(std::string_view before, const std::string& state, std::string_view after) {
    return std::string(before) + state + std::string(after);
}

// Builds "GET /callback?<query> HTTP/1.1" with the given header lines and the empty line after them.
std::string get_with_headers(const std::string& query, std::string_view headers) {
    return "GET /callback?" + query + " HTTP/1.1\r\n" + std::string(headers) + "\r\n";
}

const CallbackCase CALLBACK_CASES[] = {
    // Request line and target.
    {"MinimalNoHeaders", [](auto& s) { return "GET /callback?payload=abc&state=" + s + " HTTP/1.1\r\n\r\n"; }, true,
     R"("abc")"},
    {"StateBeforePayload", [](auto& s) { return callback_request("state=" + s + "&payload=abc"); }, true, R"("abc")"},
    {"PostMethod", [](auto& s) { return with_state("POST /callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); },
     true, R"("abc")"},
    {"AnyMethodWord", [](auto& s) { return with_state("BREW /callback?payload=abc&state=", s, " X\r\n\r\n"); }, true,
     R"("abc")"},
    {"TwoWordsOnly", [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, "\r\n\r\n"); }, true,
     R"("abc")"},
    {"WhiteSpaceRunsAndTabs",
     [](auto& s) { return with_state("  GET \t  /callback?payload=abc&state=", s, "\t HTTP/1.1  \r\n\r\n"); }, true,
     R"("abc")"},
    {"NoBreakSpaceSeparatesWords",
     [](auto& s) { return with_state("GET\xC2\xA0/callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, true,
     R"("abc")"},
    {"LineFeedOnlyLineEnds", [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\n\n"); },
     true, R"("abc")"},
    {"OneWord", [](auto&) { return std::string("GET\r\n\r\n"); }, false},
    {"TargetAsOnlyWord", [](auto& s) { return with_state("/callback?payload=abc&state=", s, "\r\n\r\n"); }, false},
    {"EmptyRequestLine", [](auto& s) { return with_state("\r\nGET /callback?payload=abc&state=", s, "\r\n\r\n"); },
     false},
    {"PathWithoutQuestionMark", [](auto&) { return std::string("GET /callback HTTP/1.1\r\n\r\n"); }, false},
    {"PathWithoutQuestionMarkButQuery",
     [](auto& s) { return with_state("GET /callback&payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"PathInOtherLetterCase",
     [](auto& s) { return with_state("GET /Callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"SlashBeforeQuestionMark",
     [](auto& s) { return with_state("GET /callback/?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"AbsoluteTarget",
     [](auto& s) { return with_state("GET http://127.0.0.1/callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); },
     false},
    // State.
    {"StateOneShorter", [](auto& s) { return callback_request("payload=abc&state=" + s.substr(1)); }, false},
    {"StateOneLonger", [](auto& s) { return callback_request("payload=abc&state=" + s + "0"); }, false},
    {"StateLastCharacterDiffers",
     [](auto& s) {
         std::string wrong = s;
         wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
         return callback_request("payload=abc&state=" + wrong);
     },
     false},
    {"StateInUpperCase",
     [](auto& s) {
         std::string upper = s;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return callback_request("payload=abc&state=" + upper + "&state=" + s);
     },
     false},
    {"StateAbsent", [](auto&) { return callback_request("payload=abc"); }, false},
    {"StateEmpty", [](auto&) { return callback_request("payload=abc&state="); }, false},
    {"StateKeyInOtherCase", [](auto& s) { return callback_request("payload=abc&State=" + s); }, false},
    {"FirstStatePieceWins", [](auto& s) { return callback_request("state=" + s + "&payload=abc&state=x"); }, true,
     R"("abc")"},
    // Payload.
    {"PayloadEmpty", [](auto& s) { return callback_request("payload=&state=" + s); }, false},
    {"PayloadAbsent", [](auto& s) { return callback_request("state=" + s); }, false},
    {"PayloadWithoutEquals", [](auto& s) { return callback_request("payload&state=" + s); }, false},
    {"PayloadKeyInOtherCase", [](auto& s) { return callback_request("Payload=abc&state=" + s); }, false},
    {"EmptyPayloadPieceBeforeFilledOne",
     [](auto& s) { return callback_request("payload=&payload=abc&state=" + s); }, false},
    {"PieceWithoutEqualsBeforePayloadIsSkipped",
     [](auto& s) { return callback_request("payload&&payload=abc&state=" + s + "&"); }, true, R"("abc")"},
    {"FirstOfTwoFilledPayloadsWins",
     [](auto& s) { return callback_request("payload=first&payload=second&state=" + s); }, true, R"("first")"},
    {"PercentEscapesKept", [](auto& s) { return callback_request("payload=a%2Bb%3D%3D%20c&state=" + s); }, true,
     R"("a%2Bb%3D%3D%20c")"},
    {"PlusKept", [](auto& s) { return callback_request("payload=a+b&state=" + s); }, true, R"("a+b")"},
    {"EqualsSignsKeptInValue", [](auto& s) { return callback_request("payload=eyJ4Ijox==&state=" + s); }, true,
     R"("eyJ4Ijox==")"},
    {"FurtherEqualsKept", [](auto& s) { return callback_request("payload=k=v=w&state=" + s); }, true,
     R"("k=v=w")"},
    {"HashIsPartOfQuery", [](auto& s) { return callback_request("state=" + s + "&payload=abc#frag"); }, true,
     R"("abc#frag")"},
    {"QuoteAndBackslashEscapedInEvent", [](auto& s) { return callback_request("payload=a\"b\\c&state=" + s); },
     true, R"("a\"b\\c")"},
    {"InvalidUtf8BecomesReplacementCharacter",
     [](auto& s) { return callback_request("payload=a\xFF" "b&state=" + s); }, true, "\"a\xEF\xBF\xBD" "b\""},
    // Headers.
    {"BrowserNavigationHeaders",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s,
                                 "Host: 127.0.0.1:1\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"
                                 "Sec-Fetch-Dest: document\r\nUpgrade-Insecure-Requests: 1\r\n");
     },
     true, R"("abc")"},
    {"SecFetchDestCaseAndWhiteSpace",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "  sEc-FeTcH-dEsT \t:  DoCuMeNt  \r\n"); },
     true, R"("abc")"},
    {"SecFetchDestIframe",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: iframe\r\n"); }, false},
    {"SecFetchDestEmpty",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: empty\r\n"); }, false},
    {"SecFetchDestWithoutValue",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest:\r\n"); }, false},
    {"SecondSecFetchDestChecked",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: document\r\nSec-Fetch-Dest: iframe\r\n");
     },
     false},
    {"FirstSecFetchDestChecked",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: iframe\r\nSec-Fetch-Dest: document\r\n");
     },
     false},
    {"OriginNull", [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin: null\r\n"); }, true,
     R"("abc")"},
    {"OriginNullInUpperCase", [](auto& s) { return get_with_headers("payload=abc&state=" + s, "ORIGIN: NULL\r\n"); },
     true, R"("abc")"},
    {"OriginEmpty", [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin:   \r\n"); }, true,
     R"("abc")"},
    {"OriginWebAddress",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin: https://example.org\r\n"); }, false},
    {"CrossSiteHeaderAfterGoodOnes",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: document\r\nOrigin: http://a.test\r\n");
     },
     false},
    {"HeaderLineWithoutColonSkipped",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "just some words\r\nSec-Fetch-Dest document\r\n"); },
     true, R"("abc")"},
    {"CrossSiteHeaderInBodyNotChecked",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s, "Host: x\r\n") + "Sec-Fetch-Dest: iframe\r\nOrigin: http://a.test\r\n";
     },
     true, R"("abc")"},
    {"CrossSiteHeaderAfterBlankLineWithLineFeedsOnly",
     [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\n\nSec-Fetch-Dest: iframe\n"); },
     true, R"("abc")"},
    {"CrossSiteHeaderWithLineFeedsOnly",
     [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\nSec-Fetch-Dest: iframe\n\n"); },
     false},
    // Not HTTP at all.
    {"OnlyEmptyLines", [](auto&) { return std::string("\r\n\r\n"); }, false},
    {"BinaryGarbageWithBlankLine",
     [](auto&) {
         std::mt19937 bits(7);
         std::string garbage;
         for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(bits() & 0xFF);
         return garbage + "\r\n\r\n";
     },
     false},
};

class CallbackTableTest : public ListenerTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTableTest, AnswersAndEmitsAsExpected) {
    const CallbackCase& c = GetParam();
    const OAuthServerInfo info = start();
    const std::string answer = round_trip(info.port, c.request(info.state));
    if (c.accepted) {
        expect_accepted(answer, c.payload_json);
    } else {
        EXPECT_EQ(answer, EMPTY_ANSWER);
        EXPECT_TRUE(listener_waiting());
        // The next valid callback is the first and only event: the rejected one emitted nothing.
        complete_with("next");
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, CallbackTableTest, ::testing::ValuesIn(CALLBACK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using SlowAndOddConnectionsTest = ListenerTest;

TEST_F(SlowAndOddConnectionsTest, SilentConnectionGetsEmptyPageAfterTimeOutAndDoesNotBlockTheNext) {
    const OAuthServerInfo info = start();
    LoopbackClient silent(info.port);
    ASSERT_TRUE(silent.connected());
    LoopbackClient valid(info.port);
    ASSERT_TRUE(valid.connected());
    ASSERT_TRUE(valid.send_all(callback_request("payload=after-silence&state=" + info.state)));

    // The client sockets give up after 10 s; the listener's own time-out here is 1 s.
    EXPECT_EQ(silent.read_to_end(), EMPTY_ANSWER);
    expect_accepted(valid.read_to_end(), R"("after-silence")");
}

TEST_F(SlowAndOddConnectionsTest, ConnectionClosedWithoutSendingKeepsListenerWaiting) {
    const OAuthServerInfo info = start();
    {
        LoopbackClient quitter(info.port);
        ASSERT_TRUE(quitter.connected());
    }
    {
        LoopbackClient half_closer(info.port);
        ASSERT_TRUE(half_closer.connected());
        half_closer.finish_sending();
        EXPECT_EQ(half_closer.read_to_end(), EMPTY_ANSWER);
    }
    EXPECT_TRUE(listener_waiting());
    complete_with("still-there");
}

TEST_F(SlowAndOddConnectionsTest, RequestInSeveralSegmentsIsReadToTheEndOfItsHeaders) {
    const OAuthServerInfo info = start();
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_in_pieces({"GET /callback?payload=seg", "mented&state=" + info.state.substr(0, 30),
                                       info.state.substr(30) + " HTTP/1.1\r", "\nHost: 127.0.0.1\r\n",
                                       "Sec-Fetch-Dest: document\r\n\r", "\n"},
                                      30ms));
    expect_accepted(client.read_to_end(), R"("segmented")");
}

TEST_F(SlowAndOddConnectionsTest, CrossSiteHeaderInALaterSegmentIsStillChecked) {
    const OAuthServerInfo info = start();
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_in_pieces({"GET /callback?payload=abc&state=" + info.state + " HTTP/1.1\r\n",
                                       "Host: 127.0.0.1\r\n", "Sec-Fetch-Dest: iframe\r\n", "\r\n"},
                                      30ms));
    EXPECT_EQ(client.read_to_end(), EMPTY_ANSWER);
    complete_with("next");
}

TEST_F(SlowAndOddConnectionsTest, HeadersThatNeverEndCountAsAFailedRead) {
    const OAuthServerInfo info = start();
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_all("GET /callback?payload=abc&state=" + info.state + " HTTP/1.1\r\nHost: x\r\n"));
    EXPECT_EQ(client.read_to_end(), EMPTY_ANSWER);
    complete_with("next");
}

TEST_F(SlowAndOddConnectionsTest, RequestEndedBySenderWithoutBlankLineIsJudgedOnWhatArrived) {
    const OAuthServerInfo info = start();
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_all("GET /callback?payload=abc&state=" + info.state + " HTTP/1.1\r\nHost: x"));
    client.finish_sending();
    expect_accepted(client.read_to_end(), R"("abc")");
}

TEST_F(SlowAndOddConnectionsTest, BinaryGarbageWithoutLineEndsGetsEmptyPage) {
    const OAuthServerInfo info = start();
    std::mt19937 bits(11);
    std::string garbage;
    for (int i = 0; i < 5000; ++i) {
        garbage += static_cast<char>(bits() % 255 + 1);
    }
    std::erase(garbage, '\n');
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_all(garbage));
    EXPECT_EQ(client.read_to_end(), EMPTY_ANSWER);
    complete_with("next");
}

// A valid callback padded with one header to exactly `size` bytes.
std::string padded_callback(const std::string& state, std::size_t size) {
    const std::string head = "GET /callback?payload=abc&state=" + state + " HTTP/1.1\r\nX-Pad: ";
    const std::string tail = "\r\n\r\n";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

TEST_F(SlowAndOddConnectionsTest, RequestFillingTheBufferExactlyIsAccepted) {
    const OAuthServerInfo info = start();
    expect_accepted(round_trip(info.port, padded_callback(info.state, 16384)), R"("abc")");
}

TEST_F(SlowAndOddConnectionsTest, RequestLongerThanTheBufferGetsEmptyPage) {
    const OAuthServerInfo info = start();
    EXPECT_EQ(round_trip(info.port, padded_callback(info.state, 16385)), EMPTY_ANSWER);
    const std::string long_target =
        "GET /callback?payload=" + std::string(20000, 'x') + "&state=" + info.state + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(round_trip(info.port, long_target), EMPTY_ANSWER);
    complete_with("next");
}

}  // namespace
}  // namespace tovu::oauth::testing
