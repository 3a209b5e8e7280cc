// The one place where a GError becomes the shell's Error.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

// The error's own message, or `fallback` when the call failed without setting one.
inline Error to_error(const GErrorPtr& error, std::string_view fallback) {
    return make_error(error ? std::string(error.get()->message) : std::string(fallback));
}

}  // namespace tovu::gtk
