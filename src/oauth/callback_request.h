// The loopback sign-in callback as the listener reads it: request line, query and headers.
// Everything here is pure text work, so it can be tested and fuzzed without sockets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::oauth {

// The page the browser gets for the one accepted callback (220 bytes of UTF-8).
inline constexpr std::string_view SUCCESS_PAGE =
    "<!doctype html><meta charset=\"utf-8\"><body style=\"font-family:sans-serif;display:flex;"
    "height:100vh;align-items:center;justify-content:center\"><p>로그인 완료! 이 창을 닫고 "
    "Tovu로 돌아가 주세요.</p></body>";

// The page every other connection gets (50 bytes).
inline constexpr std::string_view EMPTY_PAGE = "<!doctype html><meta charset=\"utf-8\"><body></body>";

// The fixed prefix of an accepted request target.
inline constexpr std::string_view CALLBACK_PREFIX = "/callback?";

// The whole HTTP answer (status 200, headers, body) for a page.
std::string html_response(std::string_view body);

// The bytes decoded as UTF-8; every maximal invalid subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The words of a text split on runs of Unicode white space, leading and trailing runs ignored.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The text with Unicode white space removed at both ends.
std::string_view trim_whitespace(std::string_view text);

// The value of the first "&"-separated piece of `query` whose key is `key`, byte for byte.
// No percent-decoding; pieces without "=" are skipped; further "=" stay in the value.
std::optional<std::string> get_query_param(std::string_view query, std::string_view key);

// False when a header line (before the first empty line) shows the request is not a top-level
// navigation: a Sec-Fetch-Dest other than "document" or an Origin other than empty or "null".
bool is_browser_navigation(std::string_view request_text);

// Equality of the received state with the expected one: lengths compared openly, then every byte
// pair looked at without an early exit.
bool state_matches(std::string_view received, std::string_view expected);

// The payload of an acceptable callback request, or nothing when any check rejects it.
std::optional<std::string> accepted_payload(std::string_view request_text, std::string_view expected_state);

}  // namespace tovu::oauth
