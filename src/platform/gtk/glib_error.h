// The one place where a GError becomes the shell's Error.
#pragma once

#include <string_view>

#include "platform/gtk/gobject_ptr.h"
#include "base/result.h"

namespace tovu::gtk {

// The error's own message, or `fallback` when the call failed without setting one.
inline Error to_error(const GErrorPtr& error, std::string_view fallback) {
    return make_error(error ? std::string(error.get()->message) : std::string(fallback));
}

}  // namespace tovu::gtk
