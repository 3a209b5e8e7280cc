// The part of the application's context that the platform layer reads. The application builds it from
// its whole context (src/lib/platform_context.cpp) and hands it to Platform::build; the rest of the
// context (window definitions, package information, build and packaging settings) stays with the
// application.
#pragma once

#include <string>

#include "config/permissions.h"
#include "context/asset_provider.h"
#include "context/icon.h"

namespace tovu::platform {

struct PlatformContext {
    std::string product_name;   // the notifications' application name, `application.name`
    std::string version;        // `application.version` and `application.shell_version`
    std::string identifier;     // the data folder's name, the single-instance name, `application.identifier`
    Icon default_window_icon;   // every window's icon; the tray's icon
    PermissionSet permissions;  // what each window may call, the opener's URL scope
    AssetProvider assets;       // what the app's scheme serves, with the pages' security policy
};

}  // namespace tovu::platform
