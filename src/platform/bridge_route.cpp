#include "platform/bridge_route.h"

namespace tovu::platform {

std::string refusal_text(std::string_view command) {
    std::string text = "Command ";
    text.append(command).append(" is not allowed in this window");
    return text;
}

Route route_call(const PermissionSet& permissions, std::string_view command, std::string_view window_label,
                 bool page_local) {
    // A page that is not the app's own gets nothing, not even the shell's own commands.
    if (!page_local) return {RouteKind::refused, refusal_text(command)};
    if (command.find('.') == std::string_view::npos) return {RouteKind::own, {}};
    if (!permits(permissions, command, window_label, /*local_page=*/true))
        return {RouteKind::refused, refusal_text(command)};
    return {RouteKind::operation, {}};
}

}  // namespace tovu::platform
