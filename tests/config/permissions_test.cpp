// The permission manifests and the resolved permission set.
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using tovu::PermissionSet;
namespace config = tovu::config;

// The set is built once, on the first call, and shared by every test; a failed build throws with
// the builder's error text, and tests that change the set work on a copy.
const PermissionSet& permission_set() {
    static const PermissionSet set = [] {
        auto built = config::build_permission_set();
        if (!built) throw std::runtime_error(built.error());
        return std::move(built.value());
    }();
    return set;
}

// "window.show" gives "window"; a name with no dot comes back whole.
std::string group_of(const std::string& operation) {
    return operation.substr(0, operation.find('.'));
}

// Each operation has an allow- and a deny- entry, so entries are twice the operations; opener's 7
// is 3 × 2 plus the scope entry allow-default-urls, and core has no entries, only 9 default
// members naming other groups.
TEST(PermissionManifests, HoldAGrantAndARefusalPerOperation) {
    const auto& manifests = permission_set().manifests;
    // group -> (operations, entries, default members)
    const std::map<std::string, std::tuple<std::size_t, std::size_t, std::size_t>> expected = {
        {"core", {0, 0, 9}},       {"application", {15, 30, 8}},   {"event", {4, 8, 4}},
        {"image", {5, 10, 5}},     {"menu", {22, 44, 22}},         {"path", {8, 16, 8}},
        {"resources", {1, 2, 1}},  {"tray", {12, 24, 12}},         {"webview", {18, 36, 4}},
        {"window", {79, 158, 28}}, {"notification", {16, 32, 16}}, {"opener", {3, 7, 3}},
        {"store", {15, 30, 14}},
    };
    // 13 manifests, one per row of the expected table.
    ASSERT_EQ(manifests.size(), 13u);
    std::size_t total = 0;
    for (const auto& [group, counts] : expected) {
        const auto it = manifests.find(group);
        ASSERT_NE(it, manifests.end()) << group;
        const tovu::PermissionManifest& manifest = it->second;
        const auto [operations, entries, defaults] = counts;
        EXPECT_EQ(manifest.group, group);
        EXPECT_EQ(manifest.entries.size(), entries) << group;
        EXPECT_EQ(manifest.default_set.identifier, "default");
        EXPECT_EQ(manifest.default_set.description, "");
        EXPECT_EQ(manifest.default_set.members.size(), defaults) << group;
        EXPECT_TRUE(manifest.further_sets.empty());
        EXPECT_FALSE(manifest.global_scope_schema.has_value());
        total += manifest.entries.size();

        std::size_t grants = 0, refusals = 0, scopes = 0;
        std::set<std::string> granted, refused;
        for (const auto& [identifier, entry] : manifest.entries) {
            EXPECT_EQ(identifier, entry.identifier);
            EXPECT_FALSE(entry.description || entry.scope_deny || entry.platforms || entry.version)
                << identifier;
            // An allow- entry that names no operation, such as allow-default-urls, falls through
            // to the scope branch.
            if (identifier.starts_with("allow-") && !entry.operations_allowed.empty()) {
                ++grants;
                ASSERT_EQ(entry.operations_allowed.size(), 1u) << identifier;
                EXPECT_TRUE(entry.operations_denied.empty()) << identifier;
                // The grant identifier must be the one grant_identifier derives from the operation
                // name, so window's set_size must be stored as allow-set-size.
                EXPECT_EQ(identifier, config::grant_identifier(entry.operations_allowed[0]));
                granted.insert(entry.operations_allowed[0]);
            } else if (identifier.starts_with("deny-")) {
                ++refusals;
                ASSERT_EQ(entry.operations_denied.size(), 1u) << identifier;
                EXPECT_TRUE(entry.operations_allowed.empty()) << identifier;
                refused.insert(entry.operations_denied[0]);
            } else {
                ++scopes;  // names no operation
                EXPECT_TRUE(entry.operations_allowed.empty() && entry.operations_denied.empty())
                    << identifier;
            }
            // allow-default-urls of opener is the only entry allowed to carry a scope.
            if (!(group == "opener" && identifier == "allow-default-urls")) {
                EXPECT_FALSE(entry.scope_allow.has_value()) << identifier;
            }
        }
        EXPECT_EQ(grants, operations) << group;
        EXPECT_EQ(refusals, operations) << group;
        // Every granted operation also has a refusal and the other way round.
        EXPECT_EQ(granted, refused) << group;
        EXPECT_EQ(scopes, group == "opener" ? 1u : 0u) << group;
        // Every default member is an entry of the group (the core umbrella names other groups' sets).
        for (const std::string& member : manifest.default_set.members) {
            // Core members are "group:set" references such as "path:default"; the part before ':'
            // must name a manifest.
            if (group == "core") {
                EXPECT_TRUE(manifests.contains(member.substr(0, member.find(':')))) << member;
            } else {
                EXPECT_TRUE(manifest.entries.contains(member)) << group << " " << member;
            }
        }
    }
    // 397 is the sum of the entries column: 30 + 8 + 10 + 44 + 16 + 2 + 24 + 36 + 158 + 32 + 7 +
    // 30.
    EXPECT_EQ(total, 397u);
}

// Iteration must give only allow- identifiers up to the first deny- one and only deny- ones after
// it; allow-activity-name must come first.
TEST(PermissionManifests, EntriesAreSortedGrantsFirst) {
    const auto& entries = permission_set().manifests.at("window").entries;
    auto it = entries.begin();
    EXPECT_EQ(it->first, "allow-activity-name");
    bool refusals_started = false;
    for (const auto& [identifier, entry] : entries) {
        if (identifier.starts_with("deny-")) refusals_started = true;
        EXPECT_EQ(identifier.starts_with("allow-"), !refusals_started) << identifier;
    }
}

// Exactly the 28 read-only grants of the window group, matching its default count in the table
// above.
TEST(PermissionManifests, TheWindowDefaultGrantsNoChangingOperation) {
    const auto& manifest = permission_set().manifests.at("window");
    const std::set<std::string> read_only = {
        "allow-get-all-windows",
        "allow-scale-factor",
        "allow-inner-position",
        "allow-outer-position",
        "allow-inner-size",
        "allow-outer-size",
        "allow-is-fullscreen",
        "allow-is-minimized",
        "allow-is-maximized",
        "allow-is-focused",
        "allow-is-decorated",
        "allow-is-resizable",
        "allow-is-maximizable",
        "allow-is-minimizable",
        "allow-is-closable",
        "allow-is-visible",
        "allow-is-enabled",
        "allow-is-always-on-top",
        "allow-title",
        "allow-theme",
        "allow-current-monitor",
        "allow-primary-monitor",
        "allow-monitor-from-point",
        "allow-available-monitors",
        "allow-cursor-position",
        "allow-activity-name",
        "allow-scene-identifier",
        "allow-internal-toggle-maximize",
    };
    const std::set<std::string> members(manifest.default_set.members.begin(),
                                        manifest.default_set.members.end());
    EXPECT_EQ(members, read_only);
    // Each changing grant exists as an entry of the group but must stay out of the default set.
    for (const char* changing : {"allow-show", "allow-hide", "allow-set-size", "allow-start-dragging",
                                 "allow-minimize", "allow-maximize", "allow-close", "allow-set-title"}) {
        EXPECT_TRUE(manifest.entries.contains(changing)) << changing;
        EXPECT_FALSE(members.contains(changing)) << changing;
    }
}

TEST(PermissionManifests, TheOpenerCarriesTheDefaultUrlScope) {
    const auto& opener = permission_set().manifests.at("opener");
    EXPECT_EQ(opener.default_set.members,
              (std::vector<std::string>{"allow-open-url", "allow-reveal-in-folder", "allow-default-urls"}));
    const auto& scope = opener.entries.at("allow-default-urls");
    ASSERT_TRUE(scope.scope_allow.has_value());
    // The scope serialised to JSON must equal these four url patterns, in this order.
    EXPECT_EQ(nlohmann::json(*scope.scope_allow),
              nlohmann::json::parse(
                  R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_TRUE(opener.entries.contains("allow-open-path"));
    // The core default names the nine group defaults in exactly this order.
    EXPECT_EQ(permission_set().manifests.at("core").default_set.members,
              (std::vector<std::string>{"path:default", "event:default", "window:default", "webview:default",
                                        "application:default", "image:default", "resources:default",
                                        "menu:default", "tray:default"}));
}

// Every allowed operation has exactly one grant, for windows "main" then "settings", with no
// webviews, no scope reference and a local context; nothing is denied.
TEST(PermissionSet, GrantsTheOperationsPerGroup) {
    const PermissionSet& set = permission_set();
    ASSERT_EQ(set.allowed.size(), 135u);
    EXPECT_TRUE(set.denied.empty());
    EXPECT_TRUE(set.operation_scopes.empty());
    std::map<std::string, int> per_group;
    for (const auto& [operation, grants] : set.allowed) {
        ++per_group[group_of(operation)];
        ASSERT_EQ(grants.size(), 1u) << operation;
        const tovu::GrantEntry& grant = grants[0];
        EXPECT_FALSE(grant.scope_reference.has_value());
        ASSERT_EQ(grant.windows.size(), 2u);
        EXPECT_EQ(grant.windows[0].text(), "main");
        EXPECT_EQ(grant.windows[1].text(), "settings");
        EXPECT_TRUE(grant.webviews.empty());
        EXPECT_EQ(grant.context, tovu::ExecutionContext::local);
    }
    // Window's 38 is 28 defaults plus 10 single grants; store's 15 is 14 defaults plus copy aside;
    // opener's 2 leaves out allow-default-urls, which names no operation; webview grants its 4
    // default members of 18 operations.
    const std::map<std::string, int> expected = {
        {"application", 8},   {"event", 4},  {"image", 5},   {"menu", 22},
        {"notification", 16}, {"opener", 2}, {"path", 8},    {"resources", 1},
        {"store", 15},        {"tray", 12},  {"webview", 4}, {"window", 38},
    };
    EXPECT_EQ(per_group, expected);
}

// What the application asks for: the default sets of the core groups, of the notification, opener and
// store groups, the store's copy aside, and ten window changes one by one. Resolved against the
// manifests, this must be exactly the compiled-in set.
TEST(PermissionSet, IsTheApplicationsCapabilityResolvedAgainstTheManifests) {
    const auto& manifests = permission_set().manifests;
    std::vector<std::string> wanted = {"core:default", "notification:default", "opener:default",
                                       "store:default", "store:allow-copy-aside"};
    for (const char* op :
         {"hide", "show", "set_always_on_top", "set_focus", "set_ignore_cursor_events", "set_position",
          "set_resizable", "set_size", "start_dragging", "set_input_region"}) {
        wanted.push_back("window:" + config::grant_identifier(op));
    }
    std::set<std::string> resolved;
    // "x:default" expands the group's default members, giving a bare member the group prefix and
    // recursing; any other name adds its entry's allowed operations as "group.op"; an unknown
    // group or entry makes `at` throw.
    std::function<void(const std::string&)> resolve = [&](const std::string& reference) {
        const std::string group = reference.substr(0, reference.find(':'));
        const std::string name = reference.substr(reference.find(':') + 1);
        const tovu::PermissionManifest& manifest = manifests.at(group);
        if (name == "default") {
            for (const std::string& member : manifest.default_set.members) {
                resolve(member.find(':') == std::string::npos ? group + ":" + member : member);
            }
            return;
        }
        for (const std::string& op : manifest.entries.at(name).operations_allowed)
            resolved.insert(group + "." + op);
    };
    for (const std::string& reference : wanted) resolve(reference);

    std::set<std::string> compiled;
    for (const auto& [operation, grants] : permission_set().allowed) compiled.insert(operation);
    // The resolved operations must equal the keys of the built set, with none missing or extra.
    EXPECT_EQ(resolved, compiled);
}

TEST(PermissionSet, PermitsOnlyGrantedOperationsToTheTwoWindowsLocalPages) {
    const PermissionSet& set = permission_set();
    for (const char* label : {"main", "settings"}) {
        for (const char* op : {"window.show", "window.hide", "window.set_focus", "window.start_dragging",
                               "window.outer_position", "window.current_monitor", "window.get_all_windows",
                               "store.load", "store.save", "event.listen", "event.unlisten",
                               "notification.notify", "opener.open_url", "webview.toggle_devtools"}) {
            EXPECT_TRUE(tovu::permits(set, op, label, true)) << label << " " << op;
            // The same call from a page that is not local must be refused.
            EXPECT_FALSE(tovu::permits(set, op, label, false)) << "remote page: " << label << " " << op;
        }
        // Ungranted operations, and malformed or differently cased names, must be refused even for
        // the two windows' local pages.
        for (const char* op : {"window.minimize", "window.maximize", "window.close", "window.set_title",
                               "window.destroy", "window.create", "opener.open_path", "application.hide",
                               "webview.create_webview", "window.unknown", "show", "log_message", "",
                               "window.", ".show", "window.show ", "WINDOW.SHOW"}) {
            EXPECT_FALSE(tovu::permits(set, op, label, true)) << label << " " << op;
        }
    }
    // Labels must match "main" or "settings" exactly: case, extra characters and "*" give no
    // match, checked for every granted operation.
    for (const char* label : {"", "Main", "main2", "mains", "settings-2", "overlay", "*", "main settings"}) {
        for (const auto& [op, grants] : set.allowed) {
            ASSERT_FALSE(tovu::permits(set, op, label, true)) << "window \"" << label << "\" " << op;
        }
    }
}

// The copy adds a refusal for window.show using its own grant; that one operation is then refused
// while window.hide stays permitted.
TEST(PermissionSet, ADeniedOperationWinsOverItsGrant) {
    PermissionSet set = permission_set();
    set.denied["window.show"] = set.allowed.at("window.show");
    EXPECT_FALSE(tovu::permits(set, "window.show", "main", true));
    EXPECT_TRUE(tovu::permits(set, "window.hide", "main", true));
}

TEST(PermissionSet, TheOpenerScopeAllowsMailTelephoneAndWebAddresses) {
    const PermissionSet& set = permission_set();
    for (const char* url : {"https://example.com/", "http://127.0.0.1:18790/auth/desktop?x=1", "mailto:a@b.c",
                            "tel:+82-2-123", "https://"}) {
        EXPECT_TRUE(tovu::opener_url_allowed(set, url)) << url;
    }
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "tovu://localhost/index.html",
          "HTTPS://EXAMPLE.COM", " https://x", "", "mailto", "https:/x", "data:text/html,x"}) {
        EXPECT_FALSE(tovu::opener_url_allowed(set, url)) << url;
    }
    PermissionSet denied = set;
    // A global deny pattern overrides the allow for addresses it matches and leaves others alone;
    // an empty set allows no address.
    denied.global_scope["opener"].deny.push_back(nlohmann::json{{"url", "https://blocked.example/*"}});
    EXPECT_FALSE(tovu::opener_url_allowed(denied, "https://blocked.example/a"));
    EXPECT_TRUE(tovu::opener_url_allowed(denied, "https://fine.example/a"));
    EXPECT_FALSE(tovu::opener_url_allowed(PermissionSet{}, "https://example.com/"));
}

// A group whose name set is smaller than its list has a repeated name; every granted operation
// must also appear in the catalogue.
TEST(PermissionCatalogue, MatchesTheGrantedListAndHasNoRepeats) {
    std::set<std::string> catalogue;
    for (const config::OperationGroup& group : config::operation_catalogue()) {
        std::set<std::string_view> names;
        for (const config::Operation& op : group.operations) names.insert(op.name);
        EXPECT_EQ(names.size(), group.operations.size()) << group.group;
        for (std::string_view op : names) catalogue.insert(std::string(group.group) + "." + std::string(op));
    }
    for (const std::string& op : config::granted_operations()) {
        EXPECT_TRUE(catalogue.contains(op)) << op;
    }
}

}  // namespace
