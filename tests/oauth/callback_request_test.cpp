// Text work under the listener that the socket tests cannot reach precisely: lossy UTF-8 decoding,
// Unicode white space, the state comparison and the answer's framing.
#include "oauth/callback_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listener_fixture.h"

namespace tovu::oauth::testing {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

struct LossyCase {
    std::string bytes;
    std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartWithOneReplacementCharacter) {
    const std::vector<LossyCase> cases = {
        {"plain ascii", "plain ascii"},
        {"\xEB\xA1\x9C\xEA\xB7\xB8\xEC\x9D\xB8", "\xEB\xA1\x9C\xEA\xB7\xB8\xEC\x9D\xB8"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xFF"
         "b",
         "a" + FFFD + "b"},
        {"\x80\x80", FFFD + FFFD},  // lone continuation bytes, one each
        {"\xE2\x82"
         "x",
         FFFD + "x"},                              // truncated three-byte sequence: one
        {"\xE2\x82", FFFD},                        // truncated at the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence kept
        {"\xF0\x9F\x98", FFFD},
        {"\xC0\xAF", FFFD + FFFD},                        // overlong form
        {"\xE0\x80\x80", FFFD + FFFD + FFFD},             // overlong three-byte form
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // surrogate
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"\xF5\x80", FFFD + FFFD},
    };
    for (const LossyCase& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    }
}

TEST(SplitWhitespace, SplitsOnRunsOfUnicodeWhiteSpace) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(split_whitespace(""), Words{});
    EXPECT_EQ(split_whitespace(" \t\r\n\v\f "), Words{});
    EXPECT_EQ(split_whitespace("  GET   /x\tHTTP/1.1 "), (Words{"GET", "/x", "HTTP/1.1"}));
    // U+00A0, U+2003, U+3000 and U+0085 separate; U+200B (zero width space) is not white space.
    EXPECT_EQ(split_whitespace("a\xC2\xA0"
                               "b\xE2\x80\x83"
                               "c\xE3\x80\x80"
                               "d\xC2\x85"
                               "e\xE2\x80\x8B"
                               "f"),
              (Words{"a", "b", "c", "d",
                     "e\xE2\x80\x8B"
                     "f"}));
    // A replacement character is an ordinary character.
    EXPECT_EQ(split_whitespace(FFFD + " " + FFFD), (Words{FFFD, FFFD}));
}

TEST(TrimWhitespace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_whitespace("  a b \t"), "a b");
    EXPECT_EQ(trim_whitespace("\xE2\x80\xA8"
                              "document\xC2\xA0"),
              "document");
    EXPECT_EQ(trim_whitespace(" \t "), "");
    EXPECT_EQ(trim_whitespace(""), "");
}

TEST(StateMatches, NeedsTheSameLengthAndEveryByte) {
    const std::string expected(64, 'a');
    EXPECT_TRUE(state_matches(expected, expected));
    EXPECT_FALSE(state_matches(expected.substr(1), expected));
    EXPECT_FALSE(state_matches(expected + "a", expected));
    EXPECT_FALSE(state_matches(std::string(63, 'a') + "b", expected));
    EXPECT_FALSE(state_matches("b" + std::string(63, 'a'), expected));
    EXPECT_FALSE(state_matches("", expected));
    EXPECT_TRUE(state_matches("", ""));
}

TEST(HtmlResponse, FramesBothPagesWithTheirByteLengths) {
    EXPECT_EQ(SUCCESS_PAGE.size(), 220u);
    EXPECT_EQ(EMPTY_PAGE.size(), 50u);
    EXPECT_EQ(html_response(SUCCESS_PAGE), SUCCESS_ANSWER);
    EXPECT_EQ(html_response(EMPTY_PAGE), EMPTY_ANSWER);
}

}  // namespace
}  // namespace tovu::oauth::testing
