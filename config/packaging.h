// Development and packaging settings the configuration carries; the running system does not use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::config {

inline constexpr std::string_view development_url = "http://localhost:1420/";
inline constexpr std::string_view frontend_dist = "../dist";

struct PackagingSettings {
    std::vector<std::string> icons;
    // A fixed web-view runtime folder, relative to the executable; none, so the shell never points the
    // web view at one.
    std::optional<std::string> webview_fixed_runtime;
};

PackagingSettings packaging_settings();

}  // namespace tovu::config
