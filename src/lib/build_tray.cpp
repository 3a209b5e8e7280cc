/*
 * Creates the tray icon with its three menu items and carries out their clicks. quit exits,
 * settings shows and focuses the settings window, and toggle hides or shows the main window. The
 * icon reuses the context's default window icon.
 */
#include "lib/build_tray.h"

#include <utility>
#include <vector>

namespace tovu {

Result<void> build_tray(platform::App& app) {
    static constexpr std::pair<const char*, const char*> items[] = {
        {"toggle", "캐릭터 표시/숨기기"},
        {"settings", "설정..."},
        {"quit", "Tovu 종료"},
    };
    platform::TraySpec tray;
    tray.id = "tovu-tray";
    for (const auto& [id, label] : items) {
        auto item = app.new_menu_item(id, label, /*enabled=*/true);
        // The first item that cannot be made stops the tray with that item's error, and no icon is
        // created.
        if (!item) return make_error(item.error());
        tray.items.push_back(std::move(item.value()));
    }
    tray.icon = app.context().default_window_icon;
    tray.menu_on_left_click = true;
    // Clicks on any item come back through on_tray_menu_event with that item's id.
    tray.on_menu_event = on_tray_menu_event;
    return app.create_tray_icon(std::move(tray));
}

void on_tray_menu_event(platform::App& app, const std::string& item_id) {
    if (item_id == "quit") {
        app.exit_app(0);
    } else if (item_id == "settings") {
        if (platform::Window* settings = app.find_window("settings")) {
            (void)settings->show();
            (void)settings->focus();
        }
    } else if (item_id == "toggle") {
        platform::Window* overlay = app.find_window("main");
        if (overlay == nullptr) return;
        // When visibility cannot be read, the window is shown and focused, as if it had been
        // hidden.
        auto visible = overlay->is_visible();
        if (visible.ok() && visible.value()) {
            (void)overlay->hide();
        } else {
            (void)overlay->show();
            (void)overlay->focus();
        }
    }
}

}  // namespace tovu
