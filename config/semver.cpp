/*
 * Parses a semantic version string into its three numbers and its pre-release and build labels,
 * checking each part's characters, dot-separated shape and leading zeros; any failure gives one
 * error that quotes the whole input.
 */
#include "config/semver.h"

#include <charconv>

namespace tovu {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A numeric part: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view s, std::uint64_t& out) {
    // "0" passes but "01" fails; a value past the 64-bit range makes from_chars report
    // out-of-range, and the part is rejected.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Dot-separated, non-empty identifiers; numeric ones without leading zeros when `numeric_rule`.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    if (s.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        const auto part =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            if (!is_identifier_char(c)) return false;
        }
        // Only all-digit identifiers are held to the no-leading-zero rule, so "rc.01" fails as a
        // pre-release while "alpha01", and "001" as a build label, pass.
        if (numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    const auto fail = [&] { return make_error("invalid semantic version: \"" + std::string(text) + "\""); };
    SemVer version;
    std::string_view core = text;
    // The build label is cut at the first "+" before the pre-release is sought, so a "-" inside it
    // is not taken as one: "1.0.0-rc.1+exp-5" gives pre_release "rc.1" and build "exp-5".
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) return fail();
        core = core.substr(0, plus);
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true)) return fail();
        core = core.substr(0, dash);
    }
    const auto dot1 = core.find('.');
    if (dot1 == std::string_view::npos) return fail();
    const auto dot2 = core.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return fail();
    if (!parse_number(core.substr(0, dot1), version.major) ||
        !parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), version.minor) ||
        !parse_number(core.substr(dot2 + 1), version.patch)) {
        return fail();
    }
    return version;
}

}  // namespace tovu
