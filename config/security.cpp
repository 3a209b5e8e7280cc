/*
 * Builds the two content-security policy texts from fixed directive lists and the web service
 * origins, which origin_of derives from the two build-time addresses. Compared with production,
 * the development policy allows inline and eval scripts, adds the local development-server
 * endpoints to connect-src, and leaves out the second web origin.
 */
#include "config/security.h"

#include <array>

#ifndef TOVU_WEB_BASE_URL
#error "TOVU_WEB_BASE_URL must be defined by the build"
#endif
#ifndef TOVU_WEB_SECOND_HOST
#error "TOVU_WEB_SECOND_HOST must be defined by the build"
#endif

namespace tovu::config {
namespace {

// The array size fixes the count at eleven: a twelfth directive does not compile, and a shorter
// list leaves empty strings that each add a bare "; " separator.
std::string join_directives(const std::array<std::string, 11>& directives) {
    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive;
    }
    return text;
}

}  // namespace

std::string origin_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const auto path_start = address.find_first_of("/?#", scheme_end + 3);
    return std::string(address.substr(0, path_start));
}

std::string web_service_origin() {
    return origin_of(TOVU_WEB_BASE_URL);
}
std::string web_service_second_origin() {
    return origin_of(TOVU_WEB_SECOND_HOST);
}

std::string production_policy() {
    return join_directives({
        "default-src 'self'",
        "script-src 'self'",
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' " + std::string(asset_origins) + " data: blob:",
        "font-src 'self' data:",
        "connect-src 'self' " + web_service_origin() + " " + web_service_second_origin(),
        "media-src 'self' data: blob:",
        "object-src 'none'",
        "frame-src 'none'",
        "base-uri 'self'",
        "form-action 'none'",
    });
}

std::string development_policy() {
    return join_directives({
        "default-src 'self'",
        "script-src 'self' 'unsafe-inline' 'unsafe-eval'",
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' " + std::string(asset_origins) + " data: blob:",
        "font-src 'self' data:",
        "connect-src 'self' ws://localhost:1420 http://localhost:1420 http://localhost:3000 " +
            web_service_origin(),
        "media-src 'self' data: blob:",
        "object-src 'none'",
        "frame-src 'none'",
        "base-uri 'self'",
        "form-action 'none'",
    });
}

}  // namespace tovu::config
