// The content-security policies of the page, as single texts of eleven directives joined by "; ".
#pragma once

#include <string>
#include <string_view>

namespace tovu::config {

// The shell's asset origins (its own scheme and that scheme's http form on a localhost name) and the
// bridge's. The page itself is served from tovu://localhost, which 'self' covers as well.
inline constexpr std::string_view asset_origins = "tovu://localhost http://tovu.localhost";
inline constexpr std::string_view bridge_origins = "ipc://localhost http://ipc.localhost";

// The origin (scheme://host[:port]) of an address: everything before the first "/" after "//".
std::string origin_of(std::string_view address);

// The web service's two hosts, as configured for this build.
std::string web_service_origin();
std::string web_service_second_origin();

// What a built system serves the page with.
std::string production_policy();
// What applies while the page comes from the development server; a built system never uses it.
std::string development_policy();

}  // namespace tovu::config
