/*
 * Tests build_tray, on_tray_menu_event and hide_on_close on a FakeApplication whose windows main
 * and settings share its call log, so each test compares the exact sequence of calls. The tray
 * must hold its three enabled items in order and stop at the first failing item. Each menu id maps
 * to a fixed set of window calls, unmatched ids do nothing, and a close request is prevented and
 * turned into a hide even when the hide fails.
 */
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "lib/build_tray.h"
#include "lib/hide_on_close.h"

namespace tovu {
namespace {

// app is declared after log, so log already exists when the application and its windows take
// references to it.
struct Fixture {
    std::vector<std::string> log;
    testing::FakeApplication app{testing::test_context(), log};
    Fixture(bool main_visible, bool settings_visible) {
        app.windows.emplace("main", testing::FakeWindow("main", main_visible, log));
        app.windows.emplace("settings", testing::FakeWindow("settings", settings_visible, log));
    }
    // at throws for a missing label instead of inserting one.
    testing::FakeWindow& window(const char* label) { return app.windows.at(label); }
};

TEST(BuildTray, MakesTheIconWithThreeItemsInOrder) {
    Fixture f(true, false);
    ASSERT_TRUE(build_tray(f.app).ok());
    ASSERT_TRUE(f.app.tray.has_value());
    const auto& tray = *f.app.tray;
    EXPECT_EQ(tray.id, "tovu-tray");
    EXPECT_TRUE(tray.menu_on_left_click);
    ASSERT_EQ(tray.items.size(), 3u);
    EXPECT_EQ(tray.items[0].id, "toggle");
    EXPECT_EQ(tray.items[0].label, "캐릭터 표시/숨기기");
    EXPECT_EQ(tray.items[1].id, "settings");
    EXPECT_EQ(tray.items[1].label, "설정...");
    EXPECT_EQ(tray.items[2].id, "quit");
    EXPECT_EQ(tray.items[2].label, "Tovu 종료");
    for (const auto& item : tray.items) EXPECT_TRUE(item.enabled);
    // The tray reuses the pixels of the context's default window icon.
    EXPECT_EQ(tray.icon.rgba, f.app.context().default_window_icon.rgba);
}

TEST(BuildTray, StopsAtTheFirstFailingItem) {
    Fixture f(true, false);
    f.app.fail_menu_item = "settings";
    auto result = build_tray(f.app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "menu item settings failed");
    // An item that fails before create_tray_icon leaves no tray at all.
    EXPECT_FALSE(f.app.tray.has_value());
}

struct MenuCase {
    const char* name;
    bool main_visible;
    bool settings_visible;
    bool visibility_fails;
    std::string item;
    std::vector<std::string> calls;
};

void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

class TrayMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenu, CarriesOutTheItem) {
    const MenuCase& c = GetParam();
    Fixture f(c.main_visible, c.settings_visible);
    // Only main's visibility query can fail, as main is the window the toggle item asks.
    f.window("main").fail_visibility = c.visibility_fails;
    on_tray_menu_event(f.app, c.item);
    EXPECT_EQ(f.log, c.calls);
}

// Toggle asks main's visibility and hides it when visible, otherwise shows and focuses it, as it
// also does when the query fails; settings always shows and focuses, quit exits with 0, and ids
// must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Items, TrayMenu,
    ::testing::Values(
        MenuCase{"toggle_hides_visible", true, false, false, "toggle", {"is_visible main", "hide main"}},
        MenuCase{"toggle_shows_hidden",
                 false,
                 false,
                 false,
                 "toggle",
                 {"is_visible main", "show main", "focus main"}},
        MenuCase{"toggle_failed_query_shows",
                 true,
                 false,
                 true,
                 "toggle",
                 {"is_visible main", "show main", "focus main"}},
        MenuCase{"settings_shows_and_focuses",
                 true,
                 false,
                 false,
                 "settings",
                 {"show settings", "focus settings"}},
        MenuCase{"settings_never_hides", true, true, false, "settings", {"show settings", "focus settings"}},
        MenuCase{"quit", false, false, false, "quit", {"exit_app 0"}},
        MenuCase{"unknown", true, true, false, "Quit", {}},
        MenuCase{"trailing_blank", true, true, false, "toggle ", {}},
        MenuCase{"empty", true, true, false, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no windows, both items do nothing, not even a visibility query.
TEST(TrayMenu, MissingWindowsDoNothing) {
    std::vector<std::string> log;
    testing::FakeApplication app{testing::test_context(), log};
    on_tray_menu_event(app, "toggle");
    on_tray_menu_event(app, "settings");
    EXPECT_TRUE(log.empty());
}

// Records whether the handler called prevent on the close.
struct FakeClose final : platform::CloseRequest {
    void prevent() override { prevented = true; }
    bool prevented = false;
};

TEST(HideOnClose, TurnsACloseRequestIntoAHide) {
    Fixture f(true, true);
    FakeClose close;
    hide_on_close(f.window("settings"), {platform::WindowEventKind::close_requested, &close});
    EXPECT_TRUE(close.prevented);
    EXPECT_FALSE(f.window("settings").visible);
}

// prevent is called even though the hide fails, so the window stays open and still visible.
TEST(HideOnClose, AFailedHideStillKeepsTheWindow) {
    Fixture f(true, true);
    f.window("main").fail_hide = true;
    FakeClose close;
    hide_on_close(f.window("main"), {platform::WindowEventKind::close_requested, &close});
    EXPECT_TRUE(close.prevented);
    EXPECT_TRUE(f.window("main").visible);
}

TEST(HideOnClose, IgnoresEveryOtherEvent) {
    Fixture f(true, true);
    for (auto kind :
         {platform::WindowEventKind::moved, platform::WindowEventKind::resized,
          platform::WindowEventKind::focus_changed, platform::WindowEventKind::scale_factor_changed,
          platform::WindowEventKind::destroyed}) {
        // These kinds come with a null close request, so their handling must never reach it.
        hide_on_close(f.window("main"), {kind, nullptr});
    }
    EXPECT_TRUE(f.log.empty());
}

}  // namespace
}  // namespace tovu
