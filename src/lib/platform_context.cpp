/*
 * Fills the platform layer's context with name, version, identifier, icon, permissions and assets,
 * each moved out of the by-value application context; the rest is dropped.
 */
#include "lib/platform_context.h"

#include <utility>

namespace tovu {

platform::PlatformContext make_platform_context(AppContext context) {
    return platform::PlatformContext{
        std::move(context.config.product_name), std::move(context.config.version),
        std::move(context.config.identifier),   std::move(context.default_window_icon),
        std::move(context.permissions),         std::move(context.assets),
    };
}

}  // namespace tovu
