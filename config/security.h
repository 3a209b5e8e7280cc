// The content-security policies of the page, as single texts of eleven directives joined by "; ".
#pragma once

#include <string>
#include <string_view>

namespace tovu::config {

// The shell's asset origin: its own scheme, from which the page itself is served as well ('self'). The
// bridge is a script message handler of the web view and has no origin of its own, so no other origin
// of the shell is named: an address like http://tovu.localhost would reach whatever listens on this
// machine's port 80.
inline constexpr std::string_view asset_origins = "tovu://localhost";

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
