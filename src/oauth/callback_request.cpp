/*
 * Reads the text of one loopback sign-in request and decides whether it is the expected callback.
 * accepted_payload drives the checks: LineCursor gives the request line, split_whitespace takes
 * its target, get_query_param pulls payload and state from after CALLBACK_PREFIX, state_matches
 * compares the state and is_browser_navigation scans the headers. The listener runs utf8_lossy on
 * the raw bytes first, so code_point_length meets only well-formed sequences. html_response builds
 * the answer for either page.
 */
#include "callback_request.h"

#include <cstdint>

namespace tovu::oauth {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Byte length of the code point whose (valid UTF-8) encoding starts at text[at].
std::size_t code_point_length(std::string_view text, std::size_t at) {
    // The sequence length comes from the lead byte alone; a stray continuation byte counts as
    // length 1, so the caller still moves forward.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // Clamped to the bytes left, so a sequence cut off at the end never moves the index past the
    // text.
    return at + length <= text.size() ? length : text.size() - at;
}

// Byte length of the Unicode white-space character starting at text[at], or 0 when there is none.
std::size_t whitespace_length(std::string_view text, std::size_t at) {
    // Reads past the end as 0x100, a value no byte can equal, so a truncated sequence never
    // matches.
    const auto byte = [&](std::size_t offset) -> unsigned {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0x100u;
    };
    const unsigned first = byte(0);
    if ((first >= 0x09 && first <= 0x0D) || first == 0x20) {
        return 1;
    }
    if (first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2;  // U+0085, U+00A0
    }
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {
        return 3;  // U+1680
    }
    if (first == 0xE2 && byte(1) == 0x80) {
        const unsigned third = byte(2);
        if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) {
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        }
    }
    if (first == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {
        return 3;  // U+205F
    }
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3;  // U+3000
    }
    return 0;
}

// Lines end at a line feed; one carriage return right before it belongs to the line ending.
struct LineCursor {
    std::string_view text;
    std::size_t position = 0;

    // Returns false only once the position has passed the last byte; a text ending in a line feed
    // yields no empty last line, and an empty text yields no line at all.
    bool next(std::string_view& line) {
        if (position >= text.size()) {
            return false;
        }
        const std::size_t feed = text.find('\n', position);
        if (feed == std::string_view::npos) {
            line = text.substr(position);
            position = text.size();
            return true;
        }
        line = text.substr(position, feed - position);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        position = feed + 1;
        return true;
    }
};

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace

std::string html_response(std::string_view body) {
    std::string answer;
    // The fixed header text is 97 bytes plus the length digits, so 128 extra bytes cover it and
    // appending needs no further growth.
    answer.reserve(128 + body.size());
    answer += "HTTP/1.1 200 OK\r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\n";
    answer += "Content-Length: ";
    // Content-Length counts bytes, not characters, which matters for the multi-byte success page.
    answer += std::to_string(body.size());
    answer += "\r\n";
    answer += "Connection: close\r\n";
    answer += "\r\n";
    answer += body;
    return answer;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must fall in.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Lead bytes 0x80..0xC1 and 0xF5..0xFF fall through with length 0; the narrowed
        // second-byte ranges for E0, ED, F0 and F4 follow the UTF-8 standard and keep out overlong
        // forms, surrogates and values past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3, high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4, high = 0x8F;
        }
        if (length == 0) {
            text += REPLACEMENT_CHARACTER;
            ++i;
            continue;
        }
        // Count the valid prefix; an invalid or missing byte ends the maximal subpart there.
        std::size_t valid = 1;
        // Example: E2 82 41 has a valid two-byte prefix before 0x41 fails, so E2 82 becomes one
        // U+FFFD and decoding resumes at 0x41.
        while (valid < length && i + valid < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i + valid]);
            const bool fits = valid == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
            if (!fits) {
                break;
            }
            ++valid;
        }
        if (valid == length) {
            text.append(bytes.substr(i, length));
        } else {
            text += REPLACEMENT_CHARACTER;
        }
        // The index moves past the valid prefix only, never past the byte that broke it, so that
        // byte is judged again as a new lead.
        i += valid;
    }
    return text;
}

// Example: " GET  /a\tb " gives "GET", "/a" and "b"; an empty or all-space text gives no words.
std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    std::size_t word_start = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t space = whitespace_length(text, i);
        if (space > 0) {
            if (word_start != std::string_view::npos) {
                words.push_back(text.substr(word_start, i - word_start));
                word_start = std::string_view::npos;
            }
            i += space;
        } else {
            if (word_start == std::string_view::npos) {
                word_start = i;
            }
            i += code_point_length(text, i);
        }
    }
    if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start));
    }
    return words;
}

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last non-white-space character
    std::size_t i = 0;
    bool seen_word = false;
    while (i < text.size()) {
        const std::size_t space = whitespace_length(text, i);
        if (space > 0) {
            i += space;
            continue;
        }
        if (!seen_word) {
            begin = i;
            seen_word = true;
        }
        i += code_point_length(text, i);
        // end moves after every non-space code point, so it stops after the last one: "  ab \t"
        // gives "ab".
        end = i;
    }
    return seen_word ? text.substr(begin, end - begin) : std::string_view{};
}

// Example: "flag&state=s&payload=a=b" with key "payload" gives "a=b"; an empty query holds one
// empty piece and gives nothing.
std::optional<std::string> get_query_param(std::string_view query, std::string_view key) {
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = query.find('&', start);
        const std::string_view piece =
            query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos && piece.substr(0, equals) == key) {
            return std::string(piece.substr(equals + 1));
        }
        if (amp == std::string_view::npos) {
            return std::nullopt;
        }
        start = amp + 1;
    }
}

bool is_browser_navigation(std::string_view request_text) {
    // Starts out true: a request with no header lines, or with neither of the two headers, counts
    // as a navigation.
    bool result = true;
    LineCursor lines{request_text};
    std::string_view line;
    if (!lines.next(line)) {
        return result;  // the request line itself
    }
    // Headers end at the first empty line; every header is read, and a later good value does not
    // undo an earlier bad one.
    while (lines.next(line) && !line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string name = ascii_lower(trim_whitespace(line.substr(0, colon)));
        const std::string value = ascii_lower(trim_whitespace(line.substr(colon + 1)));
        // A request without Sec-Fetch-Dest is not rejected; only a present value other than
        // document is.
        if (name == "sec-fetch-dest" && value != "document") {
            result = false;
        }
        if (name == "origin" && !value.empty() && value != "null") {
            result = false;
        }
    }
    return result;
}

bool state_matches(std::string_view received, std::string_view expected) {
    if (received.size() != expected.size()) {
        return false;
    }
    // volatile makes every accumulation a real read and write, so the loop runs over all bytes
    // whatever the first difference.
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference = static_cast<std::uint8_t>(
            difference | (static_cast<std::uint8_t>(received[i]) ^ static_cast<std::uint8_t>(expected[i])));
    }
    return difference == 0;
}

std::optional<std::string> accepted_payload(std::string_view request_text, std::string_view expected_state) {
    LineCursor lines{request_text};
    std::string_view request_line;
    if (!lines.next(request_line)) {
        return std::nullopt;
    }
    const std::vector<std::string_view> words = split_whitespace(request_line);
    // Needs a method and a target; "GET /callback?payload=x HTTP/1.1" gives the target
    // "/callback?payload=x".
    if (words.size() < 2) {
        return std::nullopt;
    }
    const std::string_view target = words[1];
    if (!target.starts_with(CALLBACK_PREFIX)) {
        return std::nullopt;
    }
    const std::string_view query = target.substr(CALLBACK_PREFIX.size());
    std::optional<std::string> payload = get_query_param(query, "payload");
    if (!payload) {
        return std::nullopt;
    }
    // A missing state is taken as empty, which then fails the length test in state_matches against
    // any non-empty expected state.
    const std::string state = get_query_param(query, "state").value_or(std::string{});
    if (payload->empty()) {
        return std::nullopt;
    }
    if (!state_matches(state, expected_state)) {
        return std::nullopt;
    }
    if (!is_browser_navigation(request_text)) {
        return std::nullopt;
    }
    return payload;
}

}  // namespace tovu::oauth
