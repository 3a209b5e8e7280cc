// The compiled-in application context: configuration, package information, the default window
// icon, the permission set and the asset provider. Built once, from constants, on a thread of its own.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/packaging.h"
#include "config/permissions.h"
#include "config/semver.h"
#include "config/url.h"
#include "config/windows.h"
#include "context/asset_provider.h"
#include "context/asset_table.h"
#include "context/icon.h"

namespace tovu {

struct SecurityConfig {
    std::string csp;                // the production policy
    std::string dev_csp;            // while the page comes from the development server
    bool csp_additions = true;      // hashes and nonces are added to a served page's policy
    bool freeze_prototype = false;  // the page's object prototypes are left as they are
};

struct BuildConfig {
    Url dev_url;
    std::string frontend_dist;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;  // main, then settings
    SecurityConfig security;
    BuildConfig build;
    config::PackagingSettings packaging;
    nlohmann::json service_settings = nlohmann::json::object();  // empty
    bool has_tray_icon = false;                                  // the tray icon is made in code
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    Icon default_window_icon;
    PermissionSet permissions;
    AssetProvider assets;
};

// Builds the whole context from constants. Fails only when the development address is not a URL,
// the version not a semantic version, or a window pattern of the permission set does not compile.
Result<AppContext> build_app_context(const AssetDescription& description);

// The body of the context-creation thread (8 MiB stack): the context, or none when the build failed.
// It writes nothing; the caller reports the failure.
std::optional<AppContext> context_thread_main(AssetDescription description);

}  // namespace tovu
