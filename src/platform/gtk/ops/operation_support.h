// What every group's operations share.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tovu::gtk {

inline std::string not_supported(std::string_view operation) {
    return std::string(operation) + " is not supported on this platform";
}

// An operation without a value answers null.
inline Result<platform::json> answer(Result<void> r) {
    if (!r) return make_error(r.error());
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
