// The window shell's command groups, one row per operation (whether the group's default set grants it,
// whether this shell answers it, the arguments it reads), and the manifest of each group made from
// them: one grant and one refusal entry per operation, and a default set.
#include <algorithm>
#include <array>

#include "config/permissions.h"

namespace tovu::config {
namespace {

using Names = std::string_view;
using Kind = ArgumentKind;

// Named values for the two flags of each Operation row; in_default rows are the ones
// permission_manifests puts into their group's default set.
constexpr bool in_default = true, not_default = false;
// answered marks the rows this shell handles; it is independent of in_default, so a row can be
// granted by default yet unanswered, or answered yet outside the default set.
constexpr bool answered = true, unanswered = false;

// The argument lists, as the handlers read them. `label` defaults to the calling window.
constexpr OperationArgument window_label[] = {{"label", Kind::window, false}};
// monitor_from_point reads x and y as plain i32, while window_place and window_size use the
// coordinate and extent kinds.
constexpr OperationArgument window_point[] = {
    {"label", Kind::window, false}, {"x", Kind::i32, true}, {"y", Kind::i32, true}};
constexpr OperationArgument window_place[] = {
    {"label", Kind::window, false}, {"x", Kind::coordinate, true}, {"y", Kind::coordinate, true}};
constexpr OperationArgument window_size[] = {
    {"label", Kind::window, false}, {"width", Kind::extent, true}, {"height", Kind::extent, true}};
constexpr OperationArgument window_flag[] = {{"label", Kind::window, false}, {"value", Kind::boolean, true}};
// set_input_region reads its rectangles as the rectangles kind, and its flag differs from that of
// width or height in window_size.
constexpr OperationArgument window_region[] = {{"label", Kind::window, false},
                                               {"rects", Kind::rectangles, false}};
// The webview group names its target by a webview-kind label rather than a window one.
constexpr OperationArgument webview_label[] = {{"label", Kind::webview, false}};
constexpr OperationArgument event_name[] = {{"event", Kind::string, true}};
// emit and emit_to share the event and payload rows; emit_to adds the target string.
constexpr OperationArgument event_emit[] = {{"event", Kind::string, true}, {"payload", Kind::any, false}};
constexpr OperationArgument event_emit_to[] = {
    {"event", Kind::string, true}, {"payload", Kind::any, false}, {"target", Kind::string, true}};
constexpr OperationArgument store_path[] = {{"path", Kind::string, true}};
// Every store operation other than load and get_store names its file by the store_file rid rather
// than by a path.
constexpr OperationArgument store_file[] = {{"rid", Kind::store_file, true}};
constexpr OperationArgument store_key[] = {{"rid", Kind::store_file, true}, {"key", Kind::string, true}};
constexpr OperationArgument store_entry[] = {
    {"rid", Kind::store_file, true}, {"key", Kind::string, true}, {"value", Kind::any, true}};
// The trailing underscore frees the name for the public notification_fields() below, which returns
// this array; notify and show both read it.
constexpr OperationArgument notification_fields_[] = {
    {"title", Kind::string, true}, {"body", Kind::string, false}, {"id", Kind::i32, false}};
constexpr OperationArgument notification_list[] = {{"notifications", Kind::notifications, true}};
// cancel and remove_active read the same i32s list but mark it differently, true here and false in
// notification_some_ids.
constexpr OperationArgument notification_ids[] = {{"notifications", Kind::i32s, true}};
constexpr OperationArgument notification_some_ids[] = {{"notifications", Kind::i32s, false}};
constexpr OperationArgument opener_url[] = {{"url", Kind::string, true}};
constexpr OperationArgument opener_path[] = {{"path", Kind::string, true}};
// remove_listener takes the event name together with the numeric listener id.
constexpr OperationArgument listener_id[] = {{"event", Kind::string, true}, {"id", Kind::u32, true}};
// resolve_directory reads a folder kind and, beside it, a path marked false.
constexpr OperationArgument path_directory[] = {{"directory", Kind::folder, true},
                                                {"path", Kind::string, false}};
constexpr OperationArgument path_list[] = {{"paths", Kind::strings, true}};
constexpr OperationArgument path_one[] = {{"path", Kind::string, true}};
constexpr OperationArgument path_basename[] = {{"path", Kind::string, true}, {"ext", Kind::string, false}};
constexpr OperationArgument resource_id[] = {{"rid", Kind::resource, true}};

// Rows with no argument array leave that field unset. Only the first eight application rows are in
// the default set and answered; the rest are neither.
constexpr Operation application_operations[] = {
    {"version", in_default, answered},
    {"name", in_default, answered},
    {"shell_version", in_default, answered},
    {"identifier", in_default, answered},
    {"bundle_type", in_default, answered},
    {"register_listener", in_default, answered, event_name},
    {"remove_listener", in_default, answered, listener_id},
    {"supports_multiple_windows", in_default, answered},
    {"hide", not_default, unanswered},
    {"show", not_default, unanswered},
    {"default_window_icon", not_default, unanswered},
    {"data_store_identifiers", not_default, unanswered},
    {"remove_data_store", not_default, unanswered},
    {"set_theme", not_default, unanswered},
    {"set_dock_visibility", not_default, unanswered},
};

// All four event operations are in the default set and answered.
constexpr Operation event_operations[] = {
    {"listen", in_default, answered, event_name},
    {"unlisten", in_default, answered, event_name},
    {"emit", in_default, answered, event_emit},
    {"emit_to", in_default, answered, event_emit_to},
};

// The image rows are all in the default set though none is answered, so the default set grants
// them while this shell handles none.
constexpr Operation image_operations[] = {
    {"new", in_default, unanswered},       {"from_bytes", in_default, unanswered},
    {"from_path", in_default, unanswered}, {"rgba", in_default, unanswered},
    {"size", in_default, unanswered},
};

// The menu rows follow the same pattern: every one in the default set, none answered.
constexpr Operation menu_operations[] = {
    {"new", in_default, unanswered},
    {"append", in_default, unanswered},
    {"prepend", in_default, unanswered},
    {"insert", in_default, unanswered},
    {"remove", in_default, unanswered},
    {"remove_at", in_default, unanswered},
    {"items", in_default, unanswered},
    {"get", in_default, unanswered},
    {"popup", in_default, unanswered},
    {"create_default", in_default, unanswered},
    {"set_as_app_menu", in_default, unanswered},
    {"set_as_window_menu", in_default, unanswered},
    {"text", in_default, unanswered},
    {"set_text", in_default, unanswered},
    {"is_enabled", in_default, unanswered},
    {"set_enabled", in_default, unanswered},
    {"set_accelerator", in_default, unanswered},
    {"set_as_windows_submenu", in_default, unanswered},
    {"set_as_help_submenu", in_default, unanswered},
    {"is_checked", in_default, unanswered},
    {"set_checked", in_default, unanswered},
    {"set_icon", in_default, unanswered},
};

// Most notification rows are answered; register_action_types, register_listener and the three
// channel rows are not, though all are in the default set.
constexpr Operation notification_operations[] = {
    {"is_permission_granted", in_default, answered},
    {"request_permission", in_default, answered},
    {"notify", in_default, answered, notification_fields_},
    {"register_action_types", in_default, unanswered},
    {"register_listener", in_default, unanswered},
    {"cancel", in_default, answered, notification_ids},
    {"pending", in_default, answered},
    {"remove_active", in_default, answered, notification_some_ids},
    {"active", in_default, answered},
    {"check_permissions", in_default, answered},
    {"show", in_default, answered, notification_fields_},
    {"batch", in_default, answered, notification_list},
    {"list_channels", in_default, unanswered},
    {"delete_channel", in_default, unanswered},
    {"create_channel", in_default, unanswered},
    {"permission_state", in_default, answered},
};

// open_path is neither granted by default nor answered; the opener manifest also gets the URL
// scope entry added in permission_manifests.
constexpr Operation opener_operations[] = {
    {"open_url", in_default, answered, opener_url},
    {"reveal_in_folder", in_default, answered, opener_path},
    {"open_path", not_default, unanswered},
};

constexpr Operation path_operations[] = {
    {"resolve_directory", in_default, answered, path_directory},
    {"resolve", in_default, answered, path_list},
    {"normalize", in_default, answered, path_one},
    {"join", in_default, answered, path_list},
    {"dirname", in_default, answered, path_one},
    {"extname", in_default, answered, path_one},
    {"basename", in_default, answered, path_basename},
    {"is_absolute", in_default, answered, path_one},
};

// The resources group holds one operation, closing a resource by its rid.
constexpr Operation resources_operations[] = {
    {"close", in_default, answered, resource_id},
};

// copy_aside is answered but outside the default set, so the default set leaves it out and only
// the allow-copy-aside entry names it.
constexpr Operation store_operations[] = {
    {"load", in_default, answered, store_path},        {"get_store", in_default, answered, store_path},
    {"set", in_default, answered, store_entry},        {"get", in_default, answered, store_key},
    {"has", in_default, answered, store_key},          {"delete", in_default, answered, store_key},
    {"clear", in_default, answered, store_file},       {"reset", in_default, answered, store_file},
    {"keys", in_default, answered, store_file},        {"values", in_default, answered, store_file},
    {"entries", in_default, answered, store_file},     {"length", in_default, answered, store_file},
    {"reload", in_default, answered, store_file},      {"save", in_default, answered, store_file},
    {"copy_aside", not_default, answered, store_file},
};

// Every tray row is in the default set and none is answered.
constexpr Operation tray_operations[] = {
    {"new", in_default, unanswered},
    {"get_by_id", in_default, unanswered},
    {"remove_by_id", in_default, unanswered},
    {"set_icon", in_default, unanswered},
    {"set_menu", in_default, unanswered},
    {"set_tooltip", in_default, unanswered},
    {"set_title", in_default, unanswered},
    {"set_visible", in_default, unanswered},
    {"set_temp_dir_path", in_default, unanswered},
    {"set_icon_as_template", in_default, unanswered},
    {"set_show_menu_on_left_click", in_default, unanswered},
    {"rect", in_default, unanswered},
};

// Only get_all_webviews, position, size and toggle_devtools are both default and answered; every
// other webview row is neither.
constexpr Operation webview_operations[] = {
    {"create_webview", not_default, unanswered},
    {"create_webview_window", not_default, unanswered},
    {"get_all_webviews", in_default, answered},
    {"position", in_default, answered, webview_label},
    {"size", in_default, answered, webview_label},
    {"close", not_default, unanswered},
    {"set_size", not_default, unanswered},
    {"set_position", not_default, unanswered},
    {"set_focus", not_default, unanswered},
    {"set_zoom", not_default, unanswered},
    {"hide", not_default, unanswered},
    {"show", not_default, unanswered},
    {"print", not_default, unanswered},
    {"reparent", not_default, unanswered},
    {"clear_all_browsing_data", not_default, unanswered},
    {"set_background_color", not_default, unanswered},
    {"set_auto_resize", not_default, unanswered},
    {"toggle_devtools", in_default, answered, webview_label},
};

// Queries sit in the default set; every changing operation is outside it. Ten of those are still
// answered: show, hide, set_always_on_top, set_size, set_position, set_focus,
// set_ignore_cursor_events, start_dragging, set_resizable and set_input_region. activity_name and
// scene_identifier are default yet unanswered.
constexpr Operation window_operations[] = {
    {"get_all_windows", in_default, answered},
    {"scale_factor", in_default, answered, window_label},
    {"inner_position", in_default, answered, window_label},
    {"outer_position", in_default, answered, window_label},
    {"inner_size", in_default, answered, window_label},
    {"outer_size", in_default, answered, window_label},
    {"is_fullscreen", in_default, answered, window_label},
    {"is_minimized", in_default, answered, window_label},
    {"is_maximized", in_default, answered, window_label},
    {"is_focused", in_default, answered, window_label},
    {"is_decorated", in_default, answered, window_label},
    {"is_resizable", in_default, answered, window_label},
    {"is_maximizable", in_default, answered, window_label},
    {"is_minimizable", in_default, answered, window_label},
    {"is_closable", in_default, answered, window_label},
    {"is_visible", in_default, answered, window_label},
    {"is_enabled", in_default, answered, window_label},
    {"is_always_on_top", in_default, answered, window_label},
    {"title", in_default, answered, window_label},
    {"theme", in_default, answered, window_label},
    {"current_monitor", in_default, answered, window_label},
    {"primary_monitor", in_default, answered, window_label},
    {"monitor_from_point", in_default, answered, window_point},
    {"available_monitors", in_default, answered, window_label},
    {"cursor_position", in_default, answered, window_label},
    {"activity_name", in_default, unanswered},
    {"scene_identifier", in_default, unanswered},
    {"internal_toggle_maximize", in_default, answered, window_label},
    {"create", not_default, unanswered},
    {"center", not_default, unanswered},
    {"request_user_attention", not_default, unanswered},
    {"set_enabled", not_default, unanswered},
    {"set_maximizable", not_default, unanswered},
    {"set_minimizable", not_default, unanswered},
    {"set_closable", not_default, unanswered},
    {"set_title", not_default, unanswered},
    {"maximize", not_default, unanswered},
    {"unmaximize", not_default, unanswered},
    {"minimize", not_default, unanswered},
    {"unminimize", not_default, unanswered},
    {"show", not_default, answered, window_label},
    {"hide", not_default, answered, window_label},
    {"close", not_default, unanswered},
    {"destroy", not_default, unanswered},
    {"set_decorations", not_default, unanswered},
    {"set_shadow", not_default, unanswered},
    {"set_effects", not_default, unanswered},
    {"set_always_on_top", not_default, answered, window_flag},
    {"set_always_on_bottom", not_default, unanswered},
    {"set_visible_on_all_workspaces", not_default, unanswered},
    {"set_content_protected", not_default, unanswered},
    {"set_size", not_default, answered, window_size},
    {"set_min_size", not_default, unanswered},
    {"set_max_size", not_default, unanswered},
    {"set_size_constraints", not_default, unanswered},
    {"set_position", not_default, answered, window_place},
    {"set_fullscreen", not_default, unanswered},
    {"set_simple_fullscreen", not_default, unanswered},
    {"set_focus", not_default, answered, window_label},
    {"set_focusable", not_default, unanswered},
    {"set_skip_taskbar", not_default, unanswered},
    {"set_cursor_grab", not_default, unanswered},
    {"set_cursor_visible", not_default, unanswered},
    {"set_cursor_icon", not_default, unanswered},
    {"set_cursor_position", not_default, unanswered},
    {"set_ignore_cursor_events", not_default, answered, window_flag},
    {"start_dragging", not_default, answered, window_label},
    {"start_resize_dragging", not_default, unanswered},
    {"set_progress_bar", not_default, unanswered},
    {"set_badge_count", not_default, unanswered},
    {"set_badge_label", not_default, unanswered},
    {"set_overlay_icon", not_default, unanswered},
    {"set_icon", not_default, unanswered},
    {"set_title_bar_style", not_default, unanswered},
    {"set_theme", not_default, unanswered},
    {"set_background_color", not_default, unanswered},
    {"toggle_maximize", not_default, unanswered},
    {"set_resizable", not_default, answered, window_flag},
    {"set_input_region", not_default, answered, window_region},
};
// Group names here are what find_operation matches against the part before the dot, and the order
// in which permission_manifests builds manifests; the resulting map sorts by name regardless.
constexpr OperationGroup catalogue[] = {
    {"application", application_operations},
    {"event", event_operations},
    {"image", image_operations},
    {"menu", menu_operations},
    {"notification", notification_operations},
    {"opener", opener_operations},
    {"path", path_operations},
    {"resources", resources_operations},
    {"store", store_operations},
    {"tray", tray_operations},
    {"webview", webview_operations},
    {"window", window_operations},
};

// The groups whose default sets the "core" umbrella's default set names, in its order.
constexpr Names core_members[] = {"path",  "event",     "window", "webview", "application",
                                  "image", "resources", "menu",   "tray"};

// The opener manifest's extra entry: it lists one url rule per opener_url_patterns element and
// joins the opener default set after the grants.
constexpr std::string_view opener_scope_entry = "allow-default-urls";

// Only underscores change: "remove_listener" becomes "remove-listener".
std::string kebab(std::string_view operation) {
    std::string name(operation);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

}  // namespace

// The span views the static catalogue, so it stays valid for the whole program.
std::span<const OperationGroup> operation_catalogue() {
    return catalogue;
}

// Splits at the first dot into group and operation, so "window.set_size" finds the set_size row of
// window. A name without a dot gives nullptr, as does "a.b.c", whose operation part "b.c" matches
// no row. Because the group is checked first, "image.size" and "webview.size" find different rows.
// The returned pointer points into the static arrays.
const Operation* find_operation(std::string_view operation) {
    const auto dot = operation.find('.');
    if (dot == std::string_view::npos) return nullptr;
    for (const OperationGroup& group : catalogue) {
        if (group.group != operation.substr(0, dot)) continue;
        for (const Operation& op : group.operations)
            if (op.name == operation.substr(dot + 1)) return &op;
    }
    return nullptr;
}

// Each enumerator maps to its own name; the final return is reached only for a value outside the
// enumeration.
std::string_view argument_kind_name(ArgumentKind kind) {
    switch (kind) {
        case Kind::string:
            return "string";
        case Kind::boolean:
            return "boolean";
        case Kind::i32:
            return "i32";
        case Kind::u32:
            return "u32";
        case Kind::strings:
            return "strings";
        case Kind::i32s:
            return "i32s";
        case Kind::any:
            return "any";
        case Kind::folder:
            return "folder";
        case Kind::window:
            return "window";
        case Kind::webview:
            return "webview";
        case Kind::store_file:
            return "store_file";
        case Kind::resource:
            return "resource";
        case Kind::notifications:
            return "notifications";
        case Kind::rectangles:
            return "rectangles";
        case Kind::extent:
            return "extent";
        case Kind::coordinate:
            return "coordinate";
    }
    return "any";
}

// Exposes the argument list that notify and show share.
std::span<const OperationArgument> notification_fields() {
    return notification_fields_;
}

// "set_size" gives "allow-set-size"; refusal_identifier below gives "deny-set-size" for the same
// name.
std::string grant_identifier(std::string_view operation) {
    return "allow-" + kebab(operation);
}
std::string refusal_identifier(std::string_view operation) {
    return "deny-" + kebab(operation);
}

// std::less<> lets callers look groups up by string_view without building a string. The core
// manifest goes in first; emplace never overwrites, so a catalogue group named "core" would leave
// it in place, and none is.
std::map<std::string, PermissionManifest, std::less<>> permission_manifests() {
    std::map<std::string, PermissionManifest, std::less<>> manifests;

    // core has no entries of its own; its default set only names other groups' default sets, as
    // "path:default", "event:default" and so on, in core_members order.
    PermissionManifest core;
    core.group = "core";
    core.default_set.identifier = "default";
    for (Names member : core_members) core.default_set.members.push_back(std::string(member) + ":default");
    manifests.emplace(core.group, std::move(core));

    for (const OperationGroup& group : catalogue) {
        PermissionManifest manifest;
        manifest.group = std::string(group.group);
        manifest.default_set.identifier = "default";
        // Default members follow the catalogue's row order and include only in_default rows; for
        // opener this gives allow-open-url and allow-reveal-in-folder, with allow-default-urls
        // appended below.
        for (const Operation& operation : group.operations) {
            if (operation.in_default_set)
                manifest.default_set.members.push_back(grant_identifier(operation.name));
        }
        // Every row, whatever its flags, gets both an allow- and a deny- entry, so a group with n
        // rows has 2n entries before any scope entry.
        for (const Operation& op : group.operations) {
            const Names operation = op.name;
            PermissionEntry grant;
            grant.identifier = grant_identifier(operation);
            grant.operations_allowed = {std::string(operation)};
            PermissionEntry refusal;
            refusal.identifier = refusal_identifier(operation);
            refusal.operations_denied = {std::string(operation)};
            manifest.entries.emplace(grant.identifier, std::move(grant));
            manifest.entries.emplace(refusal.identifier, std::move(refusal));
        }
        // Only the opener group carries a scope entry.
        if (group.group == "opener") {
            PermissionEntry scope;
            scope.identifier = std::string(opener_scope_entry);
            // emplace sets scope_allow to an empty list first, so the entry has a scope even if no
            // pattern follows.
            scope.scope_allow.emplace();
            for (std::string_view pattern : opener_url_patterns) {
                scope.scope_allow->push_back(ScopeValue{{"url", pattern}});
            }
            manifest.default_set.members.push_back(scope.identifier);
            manifest.entries.emplace(scope.identifier, std::move(scope));
        }
        // Manifests are keyed by group name, so each group's manifest is found by the same name
        // find_operation uses before the dot.
        manifests.emplace(manifest.group, std::move(manifest));
    }
    return manifests;
}

}  // namespace tovu::config
