// Versions, addresses and window patterns of the configuration.
#include <gtest/gtest.h>

#include "config/glob.h"
#include "config/semver.h"
#include "config/url.h"

namespace {

// The pre-release and build parts are kept without their '-' and '+' signs; the bad list covers
// too few and too many numbers, a prefix, a leading zero in a number or a numeric pre-release
// part, empty parts, a letter, leading space and a number too large to store.
TEST(SemVer, ParsesTheThreeNumbersAndTheOptionalParts) {
    auto plain = tovu::parse_semver("0.3.0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (tovu::SemVer{0, 3, 0, "", ""}));
    auto full = tovu::parse_semver("1.20.300-rc.1+build.7");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (tovu::SemVer{1, 20, 300, "rc.1", "build.7"}));
    for (const char* bad : {"", "0.3", "0.3.0.0", "v0.3.0", "01.3.0", "0.3.0-", "0.3.0+", "0.3.0-01", "0..0",
                            "0.3.x", "0.3.0-a..b", " 0.3.0", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(tovu::parse_semver(bad)) << bad;
    }
}

// The scheme comes back lower-cased, a bracketed IPv6 host keeps its brackets, port is empty when
// not written, and query and fragment come without their '?' and '#'.
TEST(Url, ParsesAbsoluteAddressesWithAHost) {
    auto dev = tovu::parse_url("http://localhost:1420/");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->scheme, "http");
    EXPECT_EQ(dev->host, "localhost");
    EXPECT_EQ(dev->port, 1420);
    EXPECT_EQ(dev->path, "/");
    auto full = tovu::parse_url("HTTPS://[::1]/a/b?c=d#e");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, "https");
    EXPECT_EQ(full->host, "[::1]");
    EXPECT_FALSE(full->port.has_value());
    EXPECT_EQ(full->path, "/a/b");
    EXPECT_EQ(full->query, "c=d");
    EXPECT_EQ(full->fragment, "e");
    // Rejected: no scheme, a lone path, one slash, an empty host, a port over 65535 or with
    // letters, a space in the host, a scheme starting with a digit, a user part and an unclosed
    // bracket.
    for (const char* bad :
         {"", "localhost:1420", "/dist", "http:/x", "http://", "http://:80/", "http://a:99999/",
          "http://a:1x/", "http://a b/", "1http://a/", "http://u@a/", "http://[::1/"}) {
        EXPECT_FALSE(tovu::parse_url(bad)) << bad;
    }
}

// A pattern must match the whole text, not a part of it, so "main" refuses both "main2" and "mai".
TEST(Glob, MatchesWholeTexts) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "anything/at all", true},
        {"https://*", "https://a/b", true},
        {"https://*", "http://a", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"?", "x", true},
        {"?", "", false},
        {"win[0-9]", "win7", true},
        {"win[0-9]", "winx", false},
        {"win[!0-9]", "winx", true},
        {"[]]", "]", true},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"**a", "bba", true},
    };
    // Each pattern must compile before its match is checked, so a compile failure stops the test
    // at that pattern.
    for (const auto& c : cases) {
        auto glob = tovu::GlobPattern::compile(c.pattern);
        ASSERT_TRUE(glob) << c.pattern;
        EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    // Rejected: an unclosed class, a trailing lone backslash, a range written high to low, and
    // "[!" with no closing bracket.
    for (const char* bad : {"[abc", "abc\\", "[z-a]", "[!"}) {
        EXPECT_FALSE(tovu::GlobPattern::compile(bad)) << bad;
    }
}

}  // namespace
