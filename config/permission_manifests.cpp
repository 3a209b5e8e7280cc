// The window shell's command groups and the manifest of each: one grant and one refusal entry per
// operation, and a default set.
#include <algorithm>
#include <array>

#include "config/permissions.h"

namespace tovu::config {
namespace {

using Names = std::string_view;

constexpr Names application_operations[] = {
    "version",
    "name",
    "shell_version",
    "identifier",
    "bundle_type",
    "register_listener",
    "remove_listener",
    "supports_multiple_windows",
    "hide",
    "show",
    "default_window_icon",
    "data_store_identifiers",
    "remove_data_store",
    "set_theme",
    "set_dock_visibility",
};
constexpr std::span<const Names> application_defaults{application_operations, 8};

constexpr Names event_operations[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr Names image_operations[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr Names menu_operations[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_submenu",
    "set_as_help_submenu",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr Names notification_operations[] = {
    "is_permission_granted",
    "request_permission",
    "notify",
    "register_action_types",
    "register_listener",
    "cancel",
    "pending",
    "remove_active",
    "active",
    "check_permissions",
    "show",
    "batch",
    "list_channels",
    "delete_channel",
    "create_channel",
    "permission_state",
};

constexpr Names opener_operations[] = {"open_url", "reveal_in_folder", "open_path"};
constexpr std::span<const Names> opener_defaults{opener_operations, 2};

constexpr Names path_operations[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

constexpr Names resources_operations[] = {"close"};

constexpr Names store_operations[] = {
    "load",  "get_store", "set",    "get",     "has",    "delete", "clear",
    "reset", "keys",      "values", "entries", "length", "reload", "save",
};

constexpr Names tray_operations[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_show_menu_on_left_click",
    "rect",
};

constexpr Names webview_operations[] = {
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "position",
    "size",
    "close",
    "set_size",
    "set_position",
    "set_focus",
    "set_zoom",
    "hide",
    "show",
    "print",
    "reparent",
    "clear_all_browsing_data",
    "set_background_color",
    "set_auto_resize",
    "toggle_devtools",
};
constexpr Names webview_defaults[] = {"get_all_webviews", "position", "size", "toggle_devtools"};

constexpr Names window_operations[] = {
    // read-only queries (the default set)
    "get_all_windows",
    "scale_factor",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "is_fullscreen",
    "is_minimized",
    "is_maximized",
    "is_focused",
    "is_decorated",
    "is_resizable",
    "is_maximizable",
    "is_minimizable",
    "is_closable",
    "is_visible",
    "is_enabled",
    "is_always_on_top",
    "title",
    "theme",
    "current_monitor",
    "primary_monitor",
    "monitor_from_point",
    "available_monitors",
    "cursor_position",
    "activity_name",
    "scene_identifier",
    "internal_toggle_maximize",
    // operations that change a window
    "create",
    "center",
    "request_user_attention",
    "set_enabled",
    "set_maximizable",
    "set_minimizable",
    "set_closable",
    "set_title",
    "maximize",
    "unmaximize",
    "minimize",
    "unminimize",
    "show",
    "hide",
    "close",
    "destroy",
    "set_decorations",
    "set_shadow",
    "set_effects",
    "set_always_on_top",
    "set_always_on_bottom",
    "set_visible_on_all_workspaces",
    "set_content_protected",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_size_constraints",
    "set_position",
    "set_fullscreen",
    "set_simple_fullscreen",
    "set_focus",
    "set_focusable",
    "set_skip_taskbar",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "start_dragging",
    "start_resize_dragging",
    "set_progress_bar",
    "set_badge_count",
    "set_badge_label",
    "set_overlay_icon",
    "set_icon",
    "set_title_bar_style",
    "set_theme",
    "set_background_color",
    "toggle_maximize",
    "set_resizable",
};
constexpr std::span<const Names> window_defaults{window_operations, 28};

constexpr OperationGroup catalogue[] = {
    {"application", application_operations, application_defaults},
    {"event", event_operations, event_operations},
    {"image", image_operations, image_operations},
    {"menu", menu_operations, menu_operations},
    {"notification", notification_operations, notification_operations},
    {"opener", opener_operations, opener_defaults},
    {"path", path_operations, path_operations},
    {"resources", resources_operations, resources_operations},
    {"store", store_operations, store_operations},
    {"tray", tray_operations, tray_operations},
    {"webview", webview_operations, webview_defaults},
    {"window", window_operations, window_defaults},
};

// The groups whose default sets the "core" umbrella's default set names, in its order.
constexpr Names core_members[] = {"path",  "event",     "window", "webview", "application",
                                  "image", "resources", "menu",   "tray"};

constexpr std::string_view opener_scope_entry = "allow-default-urls";

std::string kebab(std::string_view operation) {
    std::string name(operation);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

}  // namespace

std::span<const OperationGroup> operation_catalogue() {
    return catalogue;
}

std::string grant_identifier(std::string_view operation) {
    return "allow-" + kebab(operation);
}
std::string refusal_identifier(std::string_view operation) {
    return "deny-" + kebab(operation);
}

std::map<std::string, PermissionManifest, std::less<>> permission_manifests() {
    std::map<std::string, PermissionManifest, std::less<>> manifests;

    PermissionManifest core;
    core.group = "core";
    core.default_set.identifier = "default";
    for (Names member : core_members) core.default_set.members.push_back(std::string(member) + ":default");
    manifests.emplace(core.group, std::move(core));

    for (const OperationGroup& group : catalogue) {
        PermissionManifest manifest;
        manifest.group = std::string(group.group);
        manifest.default_set.identifier = "default";
        for (Names operation : group.default_operations) {
            manifest.default_set.members.push_back(grant_identifier(operation));
        }
        for (Names operation : group.operations) {
            PermissionEntry grant;
            grant.identifier = grant_identifier(operation);
            grant.operations_allowed = {std::string(operation)};
            PermissionEntry refusal;
            refusal.identifier = refusal_identifier(operation);
            refusal.operations_denied = {std::string(operation)};
            manifest.entries.emplace(grant.identifier, std::move(grant));
            manifest.entries.emplace(refusal.identifier, std::move(refusal));
        }
        if (group.group == "opener") {
            PermissionEntry scope;
            scope.identifier = std::string(opener_scope_entry);
            scope.scope_allow.emplace();
            for (std::string_view pattern : opener_url_patterns) {
                scope.scope_allow->push_back(ScopeValue{{"url", pattern}});
            }
            manifest.default_set.members.push_back(scope.identifier);
            manifest.entries.emplace(scope.identifier, std::move(scope));
        }
        manifests.emplace(manifest.group, std::move(manifest));
    }
    return manifests;
}

}  // namespace tovu::config
