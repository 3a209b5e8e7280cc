// The resolved permission set: what both windows' local pages may call.
#include <set>

#include "config/permissions.h"

namespace tovu {
namespace config {
namespace {

// What the application asks for, as a capability names it: the default sets of the core groups (through
// the "core" umbrella) and of the notification, opener and store groups, the store's copy of a file
// whose records were left out, and the ten window changes the overlay and the settings window make (the
// overlay's input region among them), one by one.
constexpr std::string_view capability[] = {
    "core:default",
    "notification:default",
    "opener:default",
    "store:default",
    "store:allow-copy-aside",
    "window:allow-hide",
    "window:allow-show",
    "window:allow-set-always-on-top",
    "window:allow-set-focus",
    "window:allow-set-ignore-cursor-events",
    "window:allow-set-position",
    "window:allow-set-resizable",
    "window:allow-set-size",
    "window:allow-start-dragging",
    "window:allow-set-input-region",
};

using Manifests = std::map<std::string, PermissionManifest, std::less<>>;

// Adds the operations that `reference` ("group:entry" or "group:default") grants. A set's member
// without a group belongs to the set's own group.
void resolve(const Manifests& manifests, std::string_view reference, std::set<std::string>& granted) {
    const auto colon = reference.find(':');
    const std::string_view group = reference.substr(0, colon);
    const std::string_view name = reference.substr(colon + 1);
    const PermissionManifest& manifest = manifests.at(std::string(group));  // the references are fixed above
    if (name == manifest.default_set.identifier) {
        for (const std::string& member : manifest.default_set.members) {
            resolve(manifests,
                    member.find(':') == std::string::npos ? std::string(group) + ":" + member : member,
                    granted);
        }
        return;
    }
    for (const std::string& operation : manifest.entries.at(std::string(name)).operations_allowed) {
        granted.insert(std::string(group) + "." + operation);
    }
}

std::vector<std::string> resolve_capability(const Manifests& manifests) {
    std::set<std::string> granted;
    for (std::string_view reference : capability) resolve(manifests, reference, granted);
    return {granted.begin(), granted.end()};
}

}  // namespace

const std::vector<std::string>& granted_operations() {
    static const std::vector<std::string> granted = resolve_capability(permission_manifests());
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
    for (const std::string& operation : granted_operations()) set.allowed[operation].push_back(grant);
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
