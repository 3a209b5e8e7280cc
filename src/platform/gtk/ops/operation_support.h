// What every group's operations share.
#pragma once

#include <string>
#include <string_view>

#include "platform/operation_check.h"
#include "platform/path_ops.h"
#include "platform/platform.h"

namespace tovu::gtk {

using platform::not_supported;

// The desktop's folders, as GLib reads them (XDG variables and xdg-user-dirs).
platform::UserFolders desktop_folders();

// An operation without a value answers null.
inline Result<platform::json> answer(Result<void> r) {
    if (!r) return make_error(r.error());
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
