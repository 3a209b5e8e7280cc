#pragma once

#include "context/app_context.h"
#include "platform/platform_context.h"

namespace tovu {

// Moves what the platform layer reads out of the whole context.
platform::PlatformContext make_platform_context(AppContext context);

}  // namespace tovu
