// The app's own URI scheme: tovu://localhost/... answered from the compiled-in asset table.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "context/asset_provider.h"

namespace tovu::gtk {

inline constexpr const char* app_scheme = "tovu";
inline constexpr std::string_view app_origin = "tovu://localhost";
// Every address of the app's own pages starts so.
inline constexpr std::string_view app_page_prefix = "tovu://localhost/";

// Registers the scheme on the context, secure and CORS-enabled, served from `assets` (which must
// outlive the context).
void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets);

}  // namespace tovu::gtk
