// The resolved permission set: what both windows' local pages may call.
#include "config/permissions.h"

namespace tovu {
namespace config {
namespace {

constexpr std::string_view granted[] = {
    // application: the read-only queries
    "application.version",
    "application.name",
    "application.shell_version",
    "application.identifier",
    "application.bundle_type",
    "application.register_listener",
    "application.remove_listener",
    "application.supports_multiple_windows",
    // event
    "event.listen",
    "event.unlisten",
    "event.emit",
    "event.emit_to",
    // image
    "image.new",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
    // menu
    "menu.new",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.popup",
    "menu.create_default",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.set_accelerator",
    "menu.set_as_windows_submenu",
    "menu.set_as_help_submenu",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    // notification
    "notification.is_permission_granted",
    "notification.request_permission",
    "notification.notify",
    "notification.register_action_types",
    "notification.register_listener",
    "notification.cancel",
    "notification.pending",
    "notification.remove_active",
    "notification.active",
    "notification.check_permissions",
    "notification.show",
    "notification.batch",
    "notification.list_channels",
    "notification.delete_channel",
    "notification.create_channel",
    "notification.permission_state",
    // opener
    "opener.open_url",
    "opener.reveal_in_folder",
    // path
    "path.resolve_directory",
    "path.resolve",
    "path.normalize",
    "path.join",
    "path.dirname",
    "path.extname",
    "path.basename",
    "path.is_absolute",
    // resources
    "resources.close",
    // store
    "store.load",
    "store.get_store",
    "store.set",
    "store.get",
    "store.has",
    "store.delete",
    "store.clear",
    "store.reset",
    "store.keys",
    "store.values",
    "store.entries",
    "store.length",
    "store.reload",
    "store.save",
    // tray
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_menu",
    "tray.set_tooltip",
    "tray.set_title",
    "tray.set_visible",
    "tray.set_temp_dir_path",
    "tray.set_icon_as_template",
    "tray.set_show_menu_on_left_click",
    "tray.rect",
    // webview
    "webview.get_all_webviews",
    "webview.position",
    "webview.size",
    "webview.toggle_devtools",
    // window: the read-only queries
    "window.get_all_windows",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.is_fullscreen",
    "window.is_minimized",
    "window.is_maximized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.title",
    "window.theme",
    "window.current_monitor",
    "window.primary_monitor",
    "window.monitor_from_point",
    "window.available_monitors",
    "window.cursor_position",
    "window.activity_name",
    "window.scene_identifier",
    "window.internal_toggle_maximize",
    // window: the changes the overlay and the settings window make
    "window.hide",
    "window.show",
    "window.set_always_on_top",
    "window.set_focus",
    "window.set_ignore_cursor_events",
    "window.set_position",
    "window.set_resizable",
    "window.set_size",
    "window.start_dragging",
};

}  // namespace

std::span<const std::string_view> granted_operations() {
    return granted;
}

Result<PermissionSet> build_permission_set() {
    GrantEntry grant;
    for (std::string_view pattern : granted_windows) {
        auto compiled = GlobPattern::compile(pattern);
        if (!compiled) return make_error(compiled.error());
        grant.windows.push_back(std::move(compiled.value()));
    }
    grant.context = ExecutionContext::local;

    PermissionSet set;
    for (std::string_view operation : granted) {
        set.allowed[std::string(operation)].push_back(grant);
    }
    ScopeValues& opener = set.global_scope["opener"];
    for (std::string_view pattern : opener_url_patterns) opener.allow.push_back(ScopeValue{{"url", pattern}});
    set.manifests = permission_manifests();
    return set;
}

}  // namespace config

namespace {

bool grant_holds(const std::vector<GrantEntry>& grants, std::string_view window_label, bool local_page) {
    for (const GrantEntry& grant : grants) {
        if (grant.context == ExecutionContext::local && !local_page) continue;
        for (const GlobPattern& pattern : grant.windows) {
            if (pattern.matches(window_label)) return true;
        }
    }
    return false;
}

bool url_scope_matches(const std::vector<ScopeValue>& values, std::string_view url) {
    for (const ScopeValue& value : values) {
        if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) continue;
        auto pattern = GlobPattern::compile(value["url"].get<std::string>());
        if (pattern && pattern->matches(url)) return true;
    }
    return false;
}

}  // namespace

bool permits(const PermissionSet& set, std::string_view operation, std::string_view window_label,
             bool local_page) {
    if (const auto denied = set.denied.find(operation); denied != set.denied.end()) {
        if (grant_holds(denied->second, window_label, local_page)) return false;
    }
    const auto allowed = set.allowed.find(operation);
    return allowed != set.allowed.end() && grant_holds(allowed->second, window_label, local_page);
}

bool opener_url_allowed(const PermissionSet& set, std::string_view url) {
    const auto scope = set.global_scope.find("opener");
    if (scope == set.global_scope.end()) return false;
    return !url_scope_matches(scope->second.deny, url) && url_scope_matches(scope->second.allow, url);
}

}  // namespace tovu
