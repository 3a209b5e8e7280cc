// Where a bridge call goes, decided before anything runs: every call passes this one check.
#pragma once

#include <string>
#include <string_view>

#include "config/permissions.h"

namespace tovu::platform {

enum class RouteKind {
    refused,    // answered with `refusal` at once
    own,        // one of the application's own commands (no dot in the name): the invoke handler
    operation,  // a granted platform operation "group.operation"
};

struct Route {
    RouteKind kind;
    std::string refusal;  // for refused
};

// `page_local` tells whether the calling page is the app's own (tovu://localhost/...).
Route route_call(const PermissionSet& permissions, std::string_view command, std::string_view window_label,
                 bool page_local);

// The text of a refused call.
std::string refusal_text(std::string_view command);

}  // namespace tovu::platform
