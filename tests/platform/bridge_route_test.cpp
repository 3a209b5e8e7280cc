/*
 * Checks route_call, which decides for each bridge call from the app's permission set, the command
 * name, the calling window's label and whether the page is local, whether the call goes to the
 * app's own handler, to a granted operation, or is refused with a text. Each RouteCase row is one
 * call and the kind it must get; the suite runs once per row and names each run after the row.
 */
#include "platform/bridge_route.h"

#include <gtest/gtest.h>

#include "context/app_context.h"

namespace tovu::platform {
namespace {

// The context is built on the first call and kept in a static for the rest of the run, so the
// returned reference stays valid and every case shares it.
const PermissionSet& permissions() {
    static const AppContext context = build_app_context(embedded_asset_description()).value();
    return context.permissions;
}

struct RouteCase {
    const char* name;
    const char* command;
    const char* label;
    bool local;
    RouteKind kind;
};

// Lets gtest show a failing parameter by its name instead of its raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(BridgeRoute, DecidesBeforeDispatch) {
    const RouteCase& c = GetParam();
    Route route = route_call(permissions(), c.command, c.label, c.local);
    EXPECT_EQ(route.kind, c.kind);
    // Only refused calls carry a refusal, and it names the command as given, e.g. "Command
    // window.close is not allowed in this window".
    if (c.kind == RouteKind::refused) {
        EXPECT_EQ(route.refusal, std::string("Command ") + c.command + " is not allowed in this window");
    }
}

// Rows with local set to false are refused for both own commands and operations, whatever the
// label.
INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeRoute,
    ::testing::Values(
        RouteCase{"own_command_from_either_window", "log_message", "settings", true, RouteKind::own},
        RouteCase{"unknown_own_name_goes_to_the_handler", "LOG_MESSAGE", "main", true, RouteKind::own},
        RouteCase{"granted_operation", "window.set_size", "main", true, RouteKind::operation},
        RouteCase{"store_from_settings", "store.set", "settings", true, RouteKind::operation},
        RouteCase{"other_label_gets_nothing", "window.show", "overlay", true, RouteKind::refused},
        RouteCase{"label_is_matched_whole", "window.show", "main2", true, RouteKind::refused},
        RouteCase{"minimize_refused", "window.minimize", "main", true, RouteKind::refused},
        RouteCase{"maximize_refused", "window.maximize", "main", true, RouteKind::refused},
        RouteCase{"close_refused", "window.close", "settings", true, RouteKind::refused},
        RouteCase{"set_title_refused", "window.set_title", "settings", true, RouteKind::refused},
        RouteCase{"open_path_refused", "opener.open_path", "main", true, RouteKind::refused},
        RouteCase{"unknown_operation_refused", "window.explode", "main", true, RouteKind::refused},
        RouteCase{"remote_page_gets_no_operation", "window.show", "main", false, RouteKind::refused},
        RouteCase{"remote_page_gets_no_own_command", "log_message", "main", false, RouteKind::refused}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovu::platform
