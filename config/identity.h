// Who the application is: the texts the configuration and the package information carry.
#pragma once

#include <string_view>

#include "config/version.h"  // the version, made from the build's project version

namespace tovu::config {

inline constexpr std::string_view product_name = "Tovu";
inline constexpr std::string_view identifier = "com.brackwin.tovu";
inline constexpr std::string_view package_name = "tovu";
inline constexpr std::string_view package_description = "Tovu \u2014 AI desktop character partner";
inline constexpr std::string_view package_authors = "";

}  // namespace tovu::config
