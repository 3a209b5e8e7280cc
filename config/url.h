// Absolute URLs with an authority (scheme://host[:port]/path?query#fragment), as the configuration
// uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovu {

struct Url {
    std::string scheme;  // lower case
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;  // "/" when the address has none
    std::string query;
    std::string fragment;
    std::string text;  // the address as given
};

Result<Url> parse_url(std::string_view text);

}  // namespace tovu
