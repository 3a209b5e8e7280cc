// Which platform operations a window's page may call over the bridge, and the window shell's
// permission vocabulary (one manifest per command group) that the set was resolved from.
//
// Operations are named "group.operation" (docs/bridge.md), e.g. "window.show".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/glob.h"

namespace tovu {

using ScopeValue = nlohmann::json;

// One grant or refusal of a manifest. Grant entries are named "allow-" + the operation (in kebab
// case), refusal entries "deny-" + the operation.
struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> operations_allowed;  // names within the group
    std::vector<std::string> operations_denied;
    std::optional<std::string> description;
    std::optional<std::vector<ScopeValue>> scope_allow;
    std::optional<std::vector<ScopeValue>> scope_deny;
    std::optional<std::vector<std::string>> platforms;  // none: every platform
    std::optional<std::string> version;
};

// A named list of entries a capability can ask for at once.
struct PermissionGroupSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;  // entry identifiers, in declared order
};

struct PermissionManifest {
    std::string group;
    PermissionGroupSet default_set;
    std::map<std::string, PermissionEntry> entries;  // sorted by identifier
    std::map<std::string, PermissionGroupSet> further_sets;
    std::optional<ScopeValue> global_scope_schema;
};

enum class ExecutionContext {
    local,  // pages the application serves itself from its asset table
};

struct GrantEntry {
    std::optional<std::string> scope_reference;
    std::vector<GlobPattern> windows;  // a window whose label matches any of them
    std::vector<GlobPattern> webviews;
    ExecutionContext context = ExecutionContext::local;
};

struct ScopeValues {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

struct PermissionSet {
    using Grants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;
    Grants allowed;  // "group.operation" -> grants, sorted by key
    Grants denied;
    std::map<std::string, ScopeValues, std::less<>> global_scope;  // per group
    std::map<std::string, ScopeValues, std::less<>> operation_scopes;
    std::map<std::string, PermissionManifest, std::less<>> manifests;  // per group
};

// True when `operation` is allowed and not denied, a grant's window pattern matches `window_label`,
// and the page is local (served by the app itself).
bool permits(const PermissionSet& set, std::string_view operation, std::string_view window_label,
             bool local_page);

// The opener's global URL scope: some allowed pattern matches `url` and no denied one does.
bool opener_url_allowed(const PermissionSet& set, std::string_view url);

namespace config {

// What an argument of an operation holds, as the shell reads it.
enum class ArgumentKind {
    string,
    boolean,
    i32,
    u32,
    strings,        // a sequence of strings
    i32s,           // a sequence of i32
    any,            // any JSON value, null included
    folder,         // a string naming one of the known folders (path.resolve_directory)
    window,         // a string naming a window ("no window labelled ...")
    webview,        // a string naming a web view ("no web view labelled ...")
    store_file,     // a u32 naming an open store file ("no store file has rid ...")
    resource,       // a u32 naming a resource ("no resource has rid ...")
    notifications,  // a sequence of maps, each with the arguments of notification.notify
    rectangles,     // a sequence of at most max_rectangles maps {x, y, width, height}, each an
                    // integer from 0 to max_rectangle_coordinate
    extent,         // a window's width or height in logical pixels: 1 to max_window_extent
    coordinate,     // a window's place in physical pixels: window_coordinate_min to window_coordinate_max
};

// The bounds of an argument of kind `rectangles`: a window's input region comes from its page.
inline constexpr std::size_t max_rectangles = 64;
inline constexpr std::int64_t max_rectangle_coordinate = 16384;
// The fields of each rectangle, in the order they are read.
inline constexpr std::string_view rectangle_fields[] = {"x", "y", "width", "height"};

// What a monitor can show. No monitor is wider or taller than 16384 pixels (GDK cannot even allocate
// the buffer of a far larger window), and X keeps a window's place in 16 bits.
inline constexpr std::int64_t max_window_extent = 16384;
inline constexpr std::int64_t window_coordinate_min = -32768;
inline constexpr std::int64_t window_coordinate_max = 32767;

// "string", "i32", "store_file": the kind's name in the front end's copy of the catalogue.
std::string_view argument_kind_name(ArgumentKind kind);

struct OperationArgument {
    std::string_view name;
    ArgumentKind kind;
    bool required;
};

// One operation of a group. `arguments` are in the order the shell reads them: the first one that is
// missing or wrong is the one a rejection names. An operation the shell does not answer has none.
struct Operation {
    std::string_view name;
    bool in_default_set;  // the group's default set grants it
    bool answered;        // this shell answers it; else it is "NAME is not supported on this platform"
    std::span<const OperationArgument> arguments = {};
};

// One command group of the window shell: its operations in declared order (the default set names
// its members in this order too).
struct OperationGroup {
    std::string_view group;
    std::span<const Operation> operations;
};

// The twelve command groups: the one table the manifests, the granted set, the shell's dispatch and
// argument checks and the front end's copy are made from.
std::span<const OperationGroup> operation_catalogue();

// The operation "group.operation" of the catalogue, or null.
const Operation* find_operation(std::string_view operation);

// The fields of each entry of an argument of kind `notifications`.
std::span<const OperationArgument> notification_fields();

// "allow-open-url" for "open_url".
std::string grant_identifier(std::string_view operation);
std::string refusal_identifier(std::string_view operation);

// The thirteen manifests (the twelve groups and the "core" umbrella), keyed by group.
std::map<std::string, PermissionManifest, std::less<>> permission_manifests();

// The operations granted to both windows' local pages, as "group.operation", sorted: the application's
// capability resolved against the manifests (135).
const std::vector<std::string>& granted_operations();

// The window patterns every grant holds for.
inline constexpr std::string_view granted_windows[] = {"main", "settings"};

// The URL patterns the opener's global scope allows.
inline constexpr std::string_view opener_url_patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Assembles the set; fails only when a window pattern does not compile.
Result<PermissionSet> build_permission_set();

}  // namespace config
}  // namespace tovu
