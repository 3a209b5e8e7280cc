// The listener over real loopback sockets: which requests it accepts, what each connection gets
// back, and how it copes with silent, partial and oversized requests served one at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "listener_fixture.h"

namespace tovu::oauth::testing {
namespace {

// One row of the request table: a request built from the listener's state, whether the listener
// must answer with the success page, and the JSON text the single event must then carry;
// payload_json is read only for accepted rows, so rejected rows leave it empty.
struct CallbackCase {
    const char* name;
    // Takes the state because each start() gives the listener a new one, so a row cannot hold a
    // fixed request text.
    std::function<std::string(const std::string& state)> request;
    bool accepted;
    const char* payload_json = "";  // the event's JSON text when accepted
};

// Lets gtest print a parameter by its case name instead of dumping the struct's bytes in failure
// messages.
void PrintTo(const CallbackCase& c, std::ostream* out) {
    *out << c.name;
}

// Used for requests that callback_request cannot build, such as other methods, no Host header,
// stray white space or line-feed-only line ends.
std::string with_state(std::string_view before, const std::string& state, std::string_view after) {
    return std::string(before) + state + std::string(after);
}

// Builds "GET /callback?<query> HTTP/1.1" with the given header lines and the empty line after them.
std::string get_with_headers(const std::string& query, std::string_view headers) {
    // For query "payload=abc&state=S" and headers "Origin: null\r\n" this gives "GET
    // /callback?payload=abc&state=S HTTP/1.1\r\nOrigin: null\r\n\r\n"; each header line must bring
    // its own CRLF, since only the closing blank line is added here.
    return "GET /callback?" + query + " HTTP/1.1\r\n" + std::string(headers) + "\r\n";
}

// Each row is sent on its own fresh connection to a freshly started listener; a rejected row must
// get the empty page, leave the listener waiting and emit nothing.
const CallbackCase CALLBACK_CASES[] = {
    // Request line and target.
    {"MinimalNoHeaders", [](auto& s) { return "GET /callback?payload=abc&state=" + s + " HTTP/1.1\r\n\r\n"; },
     true, R"("abc")"},
    {"StateBeforePayload", [](auto& s) { return callback_request("state=" + s + "&payload=abc"); }, true,
     R"("abc")"},
    {"PostMethod",
     [](auto& s) { return with_state("POST /callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, true,
     R"("abc")"},
    {"AnyMethodWord",
     [](auto& s) { return with_state("BREW /callback?payload=abc&state=", s, " X\r\n\r\n"); }, true,
     R"("abc")"},
    {"TwoWordsOnly", [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, "\r\n\r\n"); },
     true, R"("abc")"},
    {"WhiteSpaceRunsAndTabs",
     [](auto& s) { return with_state("  GET \t  /callback?payload=abc&state=", s, "\t HTTP/1.1  \r\n\r\n"); },
     true, R"("abc")"},
    {"NoBreakSpaceSeparatesWords",
     [](auto& s) { return with_state("GET\xC2\xA0/callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); },
     true, R"("abc")"},
    {"LineFeedOnlyLineEnds",
     [](auto& s) { return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\n\n"); }, true,
     R"("abc")"},
    {"OneWord", [](auto&) { return std::string("GET\r\n\r\n"); }, false},
    {"TargetAsOnlyWord", [](auto& s) { return with_state("/callback?payload=abc&state=", s, "\r\n\r\n"); },
     false},
    {"EmptyRequestLine",
     [](auto& s) { return with_state("\r\nGET /callback?payload=abc&state=", s, "\r\n\r\n"); }, false},
    {"PathWithoutQuestionMark", [](auto&) { return std::string("GET /callback HTTP/1.1\r\n\r\n"); }, false},
    {"PathWithoutQuestionMarkButQuery",
     [](auto& s) { return with_state("GET /callback&payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"PathInOtherLetterCase",
     [](auto& s) { return with_state("GET /Callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"SlashBeforeQuestionMark",
     [](auto& s) { return with_state("GET /callback/?payload=abc&state=", s, " HTTP/1.1\r\n\r\n"); }, false},
    {"AbsoluteTarget",
     [](auto& s) {
         // Together with the rows above, only a target that begins exactly with "/callback?" is
         // accepted: another letter case, an extra slash, a missing question mark and the absolute
         // form all get the empty page.
         return with_state("GET http://127.0.0.1/callback?payload=abc&state=", s, " HTTP/1.1\r\n\r\n");
     },
     false},
    // State.
    {"StateOneShorter", [](auto& s) { return callback_request("payload=abc&state=" + s.substr(1)); }, false},
    {"StateOneLonger", [](auto& s) { return callback_request("payload=abc&state=" + s + "0"); }, false},
    {"StateLastCharacterDiffers",
     [](auto& s) {
         std::string wrong = s;
         // Swapping in 'b' when the last character is 'a', and 'a' otherwise, makes the value
         // differ from the state in exactly its last byte, whatever that byte was.
         wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
         return callback_request("payload=abc&state=" + wrong);
     },
     false},
    {"StateInUpperCase",
     [](auto& s) {
         std::string upper = s;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         // The upper-cased copy goes first and the true state second; since the first state piece
         // decides (see FirstStatePieceWins), rejection here shows the comparison is
         // case-sensitive and that a later correct piece does not rescue the request.
         return callback_request("payload=abc&state=" + upper + "&state=" + s);
     },
     false},
    {"StateAbsent", [](auto&) { return callback_request("payload=abc"); }, false},
    {"StateEmpty", [](auto&) { return callback_request("payload=abc&state="); }, false},
    {"StateKeyInOtherCase", [](auto& s) { return callback_request("payload=abc&State=" + s); }, false},
    {"FirstStatePieceWins", [](auto& s) { return callback_request("state=" + s + "&payload=abc&state=x"); },
     true, R"("abc")"},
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
    {"PercentEscapesKept", [](auto& s) { return callback_request("payload=a%2Bb%3D%3D%20c&state=" + s); },
     true, R"("a%2Bb%3D%3D%20c")"},
    {"PlusKept", [](auto& s) { return callback_request("payload=a+b&state=" + s); }, true, R"("a+b")"},
    {"EqualsSignsKeptInValue", [](auto& s) { return callback_request("payload=eyJ4Ijox==&state=" + s); },
     true, R"("eyJ4Ijox==")"},
    {"FurtherEqualsKept", [](auto& s) { return callback_request("payload=k=v=w&state=" + s); }, true,
     R"("k=v=w")"},
    {"HashIsPartOfQuery", [](auto& s) { return callback_request("state=" + s + "&payload=abc#frag"); }, true,
     R"("abc#frag")"},
    {"QuoteAndBackslashEscapedInEvent",
     [](auto& s) { return callback_request("payload=a\"b\\c&state=" + s); }, true, R"("a\"b\\c")"},
    {"InvalidUtf8BecomesReplacementCharacter",
     [](auto& s) {
         // The lone byte between "a" and "b" is not valid UTF-8; the expected event holds a
         // replacement character in its place, so the payload is decoded lossily before it is
         // written into the event's JSON.
         return callback_request(
             "payload=a\xFF"
             "b&state=" +
             s);
     },
     true,
     "\"a\xEF\xBF\xBD"
     "b\""},
    // Headers.
    {"BrowserNavigationHeaders",
     [](auto& s) {
         // The Host value names a port the listener is not on, yet the row is accepted, so Host is
         // not compared with the listener's address.
         return get_with_headers(
             "payload=abc&state=" + s,
             "Host: 127.0.0.1:1\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"
             "Sec-Fetch-Dest: document\r\nUpgrade-Insecure-Requests: 1\r\n");
     },
     true, R"("abc")"},
    {"SecFetchDestCaseAndWhiteSpace",
     [](auto& s) {
         // Accepted, so the header name and the value are both matched without regard to letter
         // case, with white space around each trimmed.
         return get_with_headers("payload=abc&state=" + s, "  sEc-FeTcH-dEsT \t:  DoCuMeNt  \r\n");
     },
     true, R"("abc")"},
    {"SecFetchDestIframe",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: iframe\r\n"); }, false},
    {"SecFetchDestEmpty",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest: empty\r\n"); }, false},
    {"SecFetchDestWithoutValue",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Sec-Fetch-Dest:\r\n"); }, false},
    {"SecondSecFetchDestChecked",
     [](auto& s) {
         // Every Sec-Fetch-Dest line is checked, not just the first: one value other than document
         // rejects the request, whichever position it holds.
         return get_with_headers("payload=abc&state=" + s,
                                 "Sec-Fetch-Dest: document\r\nSec-Fetch-Dest: iframe\r\n");
     },
     false},
    {"FirstSecFetchDestChecked",
     [](auto& s) {
         return get_with_headers("payload=abc&state=" + s,
                                 "Sec-Fetch-Dest: iframe\r\nSec-Fetch-Dest: document\r\n");
     },
     false},
    {"OriginNull", [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin: null\r\n"); },
     true, R"("abc")"},
    {"OriginNullInUpperCase",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "ORIGIN: NULL\r\n"); }, true,
     R"("abc")"},
    {"OriginEmpty", [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin:   \r\n"); },
     true, R"("abc")"},
    {"OriginWebAddress",
     [](auto& s) { return get_with_headers("payload=abc&state=" + s, "Origin: https://example.org\r\n"); },
     false},
    {"CrossSiteHeaderAfterGoodOnes",
     [](auto& s) {
         // Headers do not stop at the first good one: a cross-site Origin after an accepted
         // Sec-Fetch-Dest still rejects.
         return get_with_headers("payload=abc&state=" + s,
                                 "Sec-Fetch-Dest: document\r\nOrigin: http://a.test\r\n");
     },
     false},
    {"HeaderLineWithoutColonSkipped",
     [](auto& s) {
         // A line with no colon is skipped whole, so "Sec-Fetch-Dest document" neither rejects nor
         // counts as a header.
         return get_with_headers("payload=abc&state=" + s, "just some words\r\nSec-Fetch-Dest document\r\n");
     },
     true, R"("abc")"},
    {"CrossSiteHeaderInBodyNotChecked",
     [](auto& s) {
         // The appended lines come after the blank line that ends the headers, so they are body
         // and are never parsed as headers.
         return get_with_headers("payload=abc&state=" + s, "Host: x\r\n") +
                "Sec-Fetch-Dest: iframe\r\nOrigin: http://a.test\r\n";
     },
     true, R"("abc")"},
    {"CrossSiteHeaderAfterBlankLineWithLineFeedsOnly",
     [](auto& s) {
         // With bare line feeds, "\n\n" ends the headers just as CRLF CRLF does; the iframe line
         // lies after it here and before it in the next row.
         return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\n\nSec-Fetch-Dest: iframe\n");
     },
     true, R"("abc")"},
    {"CrossSiteHeaderWithLineFeedsOnly",
     [](auto& s) {
         return with_state("GET /callback?payload=abc&state=", s, " HTTP/1.1\nSec-Fetch-Dest: iframe\n\n");
     },
     false},
    // Not HTTP at all.
    {"OnlyEmptyLines", [](auto&) { return std::string("\r\n\r\n"); }, false},
    {"BinaryGarbageWithBlankLine",
     [](auto&) {
         // The fixed seed makes the 3000 bytes the same on every run; they may hold line ends of
         // their own, and the appended blank line ensures the headers end even though no valid
         // request line came first.
         std::mt19937 bits(7);
         std::string garbage;
         for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(bits() & 0xFF);
         return garbage + "\r\n\r\n";
     },
     false},
};

// Runs each table row with a new listener from ListenerTest, whose TearDown completes any listener
// a failed row left waiting.
class CallbackTableTest : public ListenerTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTableTest, AnswersAndEmitsAsExpected) {
    const CallbackCase& c = GetParam();
    const OAuthServerInfo info = start();
    const std::string answer = round_trip(info.port, c.request(info.state));
    if (c.accepted) {
        expect_accepted(answer, c.payload_json);
    } else {
        // A rejection answers the connection but must not end the listener, which is checked
        // before the valid callback finishes it.
        EXPECT_EQ(answer, EMPTY_ANSWER);
        EXPECT_TRUE(listener_waiting());
        // The next valid callback is the first and only event: the rejected one emitted nothing.
        complete_with("next");
    }
}

// gtest needs parameter names built only from letters, digits and underscores and unique within
// the suite, which the case names provide.
INSTANTIATE_TEST_SUITE_P(Requests, CallbackTableTest, ::testing::ValuesIn(CALLBACK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using SlowAndOddConnectionsTest = ListenerTest;

TEST_F(SlowAndOddConnectionsTest, SilentConnectionGetsEmptyPageAfterItsTimeOut) {
    const OAuthServerInfo info = start();
    LoopbackClient silent(info.port);
    ASSERT_TRUE(silent.connected());
    // The client socket gives up after 10 s; the listener's own time-out here is 1 s.
    EXPECT_EQ(silent.read_to_end(), EMPTY_ANSWER);
    // The timed-out connection is answered and dropped, but the listener keeps waiting for a valid
    // callback.
    EXPECT_TRUE(listener_waiting());
    complete_with("after-silence");
}

TEST_F(SlowAndOddConnectionsTest, ConnectionClosedWithoutSendingKeepsListenerWaiting) {
    const OAuthServerInfo info = start();
    {
        // Closed at the end of its scope without sending a byte.
        LoopbackClient quitter(info.port);
        ASSERT_TRUE(quitter.connected());
    }
    {
        LoopbackClient half_closer(info.port);
        ASSERT_TRUE(half_closer.connected());
        // Shutting down only the sending side lets the listener read end of stream at once while
        // the client can still read the empty page it sends back.
        half_closer.finish_sending();
        EXPECT_EQ(half_closer.read_to_end(), EMPTY_ANSWER);
    }
    EXPECT_TRUE(listener_waiting());
    complete_with("still-there");
}

// What one receive brings is the whole request: a client that sends the rest later is answered at
// once on the part that came, whether or not its headers have ended, and what it sends after that is
// never looked at. The read time-out is far longer here than the client's patience (10 s), so a
// listener that waited for more would leave the client without an answer.
struct PartialCase {
    // Only first_piece is sent before the client reads; the test then sends the rest of the
    // request after the answer.
    const char* name;
    std::function<std::string(const std::string& state)> first_piece;
    bool accepted;
};

void PrintTo(const PartialCase& c, std::ostream* out) {
    *out << c.name;
}

// TargetCutShort keeps just 30 characters of the state, so its length differs from the real
// state's; HeaderCutInItsValue ends at "docu", which is judged as a value that is not document.
const PartialCase PARTIAL_CASES[] = {
    {"HeadersNotEnded",
     [](auto& s) { return "GET /callback?payload=abc&state=" + s + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"; },
     true},
    {"RequestLineWithoutLineEnd", [](auto& s) { return "GET /callback?payload=abc&state=" + s; }, true},
    {"TargetCutShort", [](auto& s) { return "GET /callback?payload=abc&state=" + s.substr(0, 30); }, false},
    {"HeaderCutInItsValue",
     [](auto& s) { return "GET /callback?payload=abc&state=" + s + " HTTP/1.1\r\nSec-Fetch-Dest: docu"; },
     false},
};

class PartialRequestTest : public ListenerTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialRequestTest, IsJudgedOnWhatTheOneReadBrought) {
    const PartialCase& c = GetParam();
    // The 30 s read time-out is three times the client's 10 s patience, so any answer must come
    // from judging the first read, not from the time-out.
    const OAuthServerInfo info = start(30s);
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_all(c.first_piece(info.state)));
    std::string answer = client.read_to_end();
    // The rest of a request that a browser in another frame would send: too late to be checked.
    (void)client.send_all("\r\nSec-Fetch-Dest: iframe\r\n\r\n");
    if (c.accepted) {
        expect_accepted(answer, R"("abc")");
    } else {
        EXPECT_EQ(answer, EMPTY_ANSWER);
        complete_with("next");
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, PartialRequestTest, ::testing::ValuesIn(PARTIAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlowAndOddConnectionsTest, RequestEndedBySenderWithoutBlankLineIsJudgedOnWhatArrived) {
    const OAuthServerInfo info = start();
    LoopbackClient client(info.port);
    ASSERT_TRUE(client.connected());
    // The Host line has no line end and no blank line follows.
    ASSERT_TRUE(client.send_all("GET /callback?payload=abc&state=" + info.state + " HTTP/1.1\r\nHost: x"));
    // End of stream, rather than a blank line or the time-out, ends this request, and the listener
    // judges the unterminated bytes it holds.
    client.finish_sending();
    expect_accepted(client.read_to_end(), R"("abc")");
}

TEST_F(SlowAndOddConnectionsTest, BinaryGarbageWithoutLineEndsGetsEmptyPage) {
    const OAuthServerInfo info = start();
    std::mt19937 bits(11);
    std::string garbage;
    for (int i = 0; i < 5000; ++i) {
        // Reducing modulo 255 and adding 1 gives values 1 to 255, so no byte is NUL.
        garbage += static_cast<char>(bits() % 255 + 1);
    }
    // With every line feed removed the request line never ends; carriage returns may remain.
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
    // Requires size to be at least head.size() + tail.size(); head is 50 bytes plus the state, so
    // for size 16384 and a state of L bytes the padding is 16330 - L bytes of 'p'.
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// What a browser used for local development sends: the navigation headers first, then cookies that
// every site on 127.0.0.1 has set, far past the bound.
std::string browser_request_with_cookies(const std::string& state, std::size_t cookie_bytes) {
    std::string cookies;
    for (int i = 0; cookies.size() < cookie_bytes; ++i) {
        // Entry 0 is 106 bytes ("dev_session_0=", 90 'c', "; "), and entries grow by a byte as i
        // gains digits; the loop stops at the first size at or past cookie_bytes, so the total
        // overshoots by less than one entry.
        cookies += "dev_session_" + std::to_string(i) + "=" + std::string(90, 'c') + "; ";
    }
    // The navigation headers come before the cookie, so they lie inside the bound while the
    // cookie's end and Accept-Language lie past it.
    return "GET /callback?payload=abc&state=" + state +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Dest: document\r\nSec-Fetch-Mode: "
           "navigate\r\nCookie: " +
           cookies + "\r\nAccept-Language: ko\r\n\r\n";
}

// A request whose header line `line` starts `before_bound` bytes before the bound of 16,384 bytes
// (negative: after it), followed by enough padding to run past the bound.
std::string header_around_bound(const std::string& state, std::string_view line, long before_bound) {
    const std::string head = "GET /callback?payload=abc&state=" + state + " HTTP/1.1\r\nX-Pad: ";
    // The line starts at head.size() + pad + 2 = 16384 - before_bound. With before_bound 10 only
    // "Sec-Fetch-" fits, so no colon is seen; with 20 exactly "Sec-Fetch-Dest: docu" fits; with
    // -50 the line starts 50 bytes past the bound.
    const long pad = 16384 - before_bound - static_cast<long>(head.size()) - 2;
    // The 4000-byte X-Tail makes the request run past the bound whatever before_bound is.
    return head + std::string(static_cast<std::size_t>(pad), 'p') + "\r\n" + std::string(line) +
           "\r\nX-Tail: " + std::string(4000, 't') + "\r\n\r\n";
}

struct LongRequestCase {
    // Every accepted row carries the payload abc, so unlike CallbackCase there is no payload
    // field.
    const char* name;
    std::function<std::string(const std::string& state)> request;
    bool accepted;
};

void PrintTo(const LongRequestCase& c, std::ostream* out) {
    *out << c.name;
}

// 16384 bytes ends exactly at the bound with the blank line inside it; at 16385 the last byte
// falls outside, yet the request line and state are within the bound and the row is accepted.
const LongRequestCase LONG_REQUEST_CASES[] = {
    {"FillingTheBufferExactly", [](auto& s) { return padded_callback(s, 16384); }, true},
    {"OneByteOverTheBound", [](auto& s) { return padded_callback(s, 16385); }, true},
    {"BrowserWith17KilobytesOfCookies", [](auto& s) { return browser_request_with_cookies(s, 17 * 1024); },
     true},
    {"BrowserWith200KilobytesOfCookies", [](auto& s) { return browser_request_with_cookies(s, 200 * 1024); },
     true},
    {"CrossSiteHeaderBeforeTheBoundStillRejects",
     [](auto& s) { return header_around_bound(s, "Sec-Fetch-Dest: iframe", 100); }, false},
    // A header line cut at the bound is judged as it was cut.
    {"HeaderCutBeforeItsColonIsSkipped",
     [](auto& s) { return header_around_bound(s, "Sec-Fetch-Dest: iframe", 10); }, true},
    {"HeaderCutInItsValueIsJudgedAsCut",
     [](auto& s) { return header_around_bound(s, "Sec-Fetch-Dest: document", 20); }, false},
    {"HeaderAfterTheBoundIsNotChecked",
     [](auto& s) { return header_around_bound(s, "Origin: https://example.org", -50); }, true},
    {"TargetCutShortByTheBound",
     [](auto& s) {
         // The 20000-byte payload pushes "&state=" and the state past the 16,384-byte bound, so
         // the kept bytes hold no complete state and the request is rejected.
         return "GET /callback?payload=" + std::string(20000, 'x') + "&state=" + s + " HTTP/1.1\r\n\r\n";
     },
     false},
};

class LongRequestTest : public ListenerTest, public ::testing::WithParamInterface<LongRequestCase> {};

// The whole request is read before the connection closes, so the peer gets its answer, never a reset.
TEST_P(LongRequestTest, IsJudgedOnItsFirstBytesAndAnsweredInFull) {
    const LongRequestCase& c = GetParam();
    const OAuthServerInfo info = start();
    // For the largest row the request carries a little over 200 KiB of cookies, all of it sent
    // before the answer is judged.
    const std::string answer = round_trip(info.port, c.request(info.state));
    if (c.accepted) {
        expect_accepted(answer, R"("abc")");
    } else {
        EXPECT_EQ(answer, EMPTY_ANSWER);
        complete_with("next");
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, LongRequestTest, ::testing::ValuesIn(LONG_REQUEST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using ServedInTurnTest = ListenerTest;

// Connections are served one at a time, in the order they came: a silent one holds the next back
// until its read has timed out, and it has its empty page before the next one is read.
TEST_F(ServedInTurnTest, SilentConnectionHoldsTheNextOneBackUntilItsTimeOut) {
    const OAuthServerInfo info = start();
    // Timed from before the silent connection opens, so the measured span covers that connection's
    // whole read time-out.
    const auto opened = std::chrono::steady_clock::now();
    LoopbackClient silent(info.port);
    ASSERT_TRUE(silent.connected());
    LoopbackClient callback(info.port);
    ASSERT_TRUE(callback.connected());
    ASSERT_TRUE(callback.send_all(callback_request("payload=abc&state=" + info.state)));
    const std::string answer = callback.read_to_end();
    // The callback is queued behind the silent connection, so its answer cannot come before the
    // silent read has timed out.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, TEST_READ_TIMEOUT);
    // Read after the callback's answer: the silent connection must already hold its empty page,
    // showing it was answered before the next connection was served.
    EXPECT_EQ(silent.received_so_far(), EMPTY_ANSWER);
    expect_accepted(answer, R"("abc")");
}

// Takes every free descriptor of the process below a lowered limit; gives them back when it goes.
class DescriptorExhaustion {
  public:
    // Saves the limit, caps the soft limit at 512, then duplicates one /dev/null descriptor into
    // the lowest free slot until duplication fails; exhausted_ is set only when the loop stopped
    // on EMFILE, and stays false if /dev/null cannot be opened.
    DescriptorExhaustion() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (source < 0) {
            return;
        }
        taken_.push_back(source);
        for (int fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0); fd >= 0;
             fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0)) {
            taken_.push_back(fd);
        }
        exhausted_ = errno == EMFILE;
    }
    // Copying is deleted so that no two objects close the same descriptors or restore the limit
    // twice.
    DescriptorExhaustion(const DescriptorExhaustion&) = delete;
    DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;
    // Closes every taken descriptor and then restores the saved limit.
    ~DescriptorExhaustion() {
        for (const int fd : taken_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool exhausted() const { return exhausted_; }

  private:
    // The limit as it was before lowering, restored by the destructor.
    rlimit saved_{};
    // Every descriptor opened here, the /dev/null one included, so all are closed on destruction.
    std::vector<int> taken_;
    bool exhausted_ = false;
};

// Counts CPU time of every thread of the process, the listener's thread included, which is what
// makes a spinning accept loop visible from the test thread.
std::chrono::nanoseconds process_cpu_time() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A client socket made now and connected later, when no descriptor may be left for it.
class PreparedClient {
  public:
    // The socket is created at construction so it exists before descriptors run out; connect_to
    // needs no new descriptor.
    PreparedClient() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    PreparedClient(const PreparedClient&) = delete;
    PreparedClient& operator=(const PreparedClient&) = delete;
    ~PreparedClient() { ::close(fd_); }

    bool connect_to(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Makes each recv in exchange give up after 10 s instead of blocking forever.
        const timeval patience{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        // The connection can complete on loopback while the listener cannot accept, since it is
        // queued for a later accept.
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    std::string exchange(std::string_view request) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error instead of SIGPIPE; a short or
        // failed send returns a marker text that can never equal the success answer.
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return "<send failed>";
        }
        std::string received;
        char buffer[4096];
        // Reads until the peer closes (0), an error, or the 10 s receive time-out, keeping
        // whatever arrived.
        for (ssize_t count; (count = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(count));
        }
        return received;
    }

  private:
    int fd_;
};

// Out of descriptors, every accept fails at once; the listener must wait a little between tries
// instead of spinning a core, and take the connection once descriptors are free again.
TEST_F(ServedInTurnTest, AcceptFailingForWantOfDescriptorsPausesAndRecovers) {
    // Uses REQUEST_READ_TIMEOUT instead of the short test time-out.
    const OAuthServerInfo info = start(REQUEST_READ_TIMEOUT);
    // Made before exhaustion begins, so its socket already holds a descriptor.
    PreparedClient client;
    std::chrono::nanoseconds cpu_used{};
    // 600 ms of watching; the check below allows a tenth of it, 60 ms, of CPU time.
    constexpr std::chrono::milliseconds watched = 600ms;
    {
        DescriptorExhaustion exhaustion;
        // Without true exhaustion the listener's accept would succeed, and the CPU measurement
        // would prove nothing.
        ASSERT_TRUE(exhaustion.exhausted());
        ASSERT_TRUE(client.connect_to(info.port));
        const std::chrono::nanoseconds before = process_cpu_time();
        std::this_thread::sleep_for(watched);
        // The measurement ends inside the scope, while accept still fails; leaving the scope frees
        // the descriptors and restores the limit.
        cpu_used = process_cpu_time() - before;
    }
    // A spinning listener uses about all of the watched time; a pausing one next to nothing.
    EXPECT_LT(cpu_used, watched / 10) << "CPU time used while accept kept failing";
    // Once descriptors are free again, the connection queued during exhaustion must be accepted
    // and served normally on the same socket.
    expect_accepted(client.exchange(callback_request("payload=abc&state=" + info.state)), R"("abc")");
}

}  // namespace
}  // namespace tovu::oauth::testing
