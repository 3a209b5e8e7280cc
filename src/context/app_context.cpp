/*
 * Assembles the application context from compile-time configuration constants and the asset table.
 * It stops at the first failing check, in this order: the development URL, the semantic version,
 * then the permission set. The result bundles configuration, package information, a copied default
 * icon and an asset provider that starts from the production content security policy.
 */
#include "context/app_context.h"

#include <utility>

#include "config/identity.h"
#include "config/security.h"

namespace tovu {

Result<AppContext> build_app_context(const AssetDescription& description) {
    AppConfig config;
    config.product_name = std::string(config::product_name);
    config.version = std::string(config::version);
    config.identifier = std::string(config::identifier);
    config.windows = config::window_definitions();
    config.security.csp = config::production_policy();
    config.security.dev_csp = config::development_policy();

    auto dev_url = parse_url(config::development_url);
    // make_error rebuilds the error from its text alone, so its system_error is 0.
    if (!dev_url) return make_error(dev_url.error());
    config.build.dev_url = std::move(dev_url.value());
    config.build.frontend_dist = std::string(config::frontend_dist);
    config.packaging = config::packaging_settings();

    auto version = parse_semver(config::version);
    if (!version) return make_error(version.error());
    PackageInfo package{std::string(config::package_name), std::move(version.value()),
                        std::string(config::package_authors), std::string(config::package_description)};

    auto permissions = config::build_permission_set();
    if (!permissions) return make_error(permissions.error());

    // Copies the table's icon bytes into an owned vector, labelled with the fixed width and height
    // constants.
    Icon icon{default_icon_width, default_icon_height,
              std::vector<std::uint8_t>(description.default_icon.begin(), description.default_icon.end())};

    // Copied before config is moved into the result, because the move can leave
    // config.security.csp empty or unspecified.
    std::string policy = config.security.csp;
    return AppContext{std::move(config), std::move(package), std::move(icon), std::move(permissions.value()),
                      AssetProvider(description, std::move(policy))};
}

std::optional<AppContext> context_thread_main(AssetDescription description) {
    auto context = build_app_context(description);
    // The error text is dropped here; the caller only learns that building failed.
    if (!context) return std::nullopt;
    return std::move(context.value());
}

}  // namespace tovu
