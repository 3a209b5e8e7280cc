/*
 * Parses an absolute URL that must have an authority, splitting it into a lower-cased scheme,
 * host, optional port, path, query and fragment while keeping the text as given. Checks run left
 * to right, and the first one that fails names its reason in the error.
 */
#include "config/url.h"

#include <cctype>
#include <charconv>

namespace tovu {
namespace {

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

bool has_forbidden_char(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return true;
    }
    return false;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return make_error("invalid URL \"" + std::string(text) + "\": " + std::string(why));
    };
    // Spaces, control characters, DEL, backslashes, double quotes and angle brackets anywhere
    // reject the address before it is split.
    if (has_forbidden_char(text)) return fail("forbidden character");
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail("relative URL without a base");
    if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return fail("invalid scheme");
    Url url;
    url.text = std::string(text);
    for (char c : text.substr(0, colon)) {
        if (!is_scheme_char(c)) return fail("invalid scheme");
        url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view rest = text.substr(colon + 1);
    // An address without "//" after the scheme, such as "mailto:a", is rejected even though its
    // scheme is valid.
    if (!rest.starts_with("//")) return fail("no authority");
    rest.remove_prefix(2);

    const auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos) return fail("credentials in the address");

    std::string_view host = authority;
    // A bracketed host keeps its brackets and its contents are not checked; after "]" only a ":"
    // port may follow.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return fail("unterminated IPv6 address");
        host = authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority[0] != ':') return fail("invalid host");
    } else {
        const auto port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        authority = port_colon == std::string_view::npos ? std::string_view{} : authority.substr(port_colon);
        for (char c : host) {
            if (!is_host_char(c)) return fail("invalid host");
        }
    }
    if (host.empty()) return fail("empty host");
    url.host = std::string(host);
    if (!authority.empty()) {  // ":" port
        const auto digits = authority.substr(1);
        if (!digits.empty()) {
            unsigned value = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535) {
                return fail("invalid port number");
            }
            url.port = static_cast<std::uint16_t>(value);
        }
    }

    const auto fragment_start = rest.find('#');
    if (fragment_start != std::string_view::npos) {
        url.fragment = std::string(rest.substr(fragment_start + 1));
        rest = rest.substr(0, fragment_start);
    }
    const auto query_start = rest.find('?');
    if (query_start != std::string_view::npos) {
        url.query = std::string(rest.substr(query_start + 1));
        rest = rest.substr(0, query_start);
    }
    url.path = rest.empty() ? "/" : std::string(rest);
    return url;
}

}  // namespace tovu
