#pragma once

#include <string>

#include "platform/platform.h"

namespace tovu {

// Setup hook: the notification-area icon "tovu-tray" with its three-item menu.
Result<void> build_tray(platform::App& app);

// Carries out the chosen tray menu item.
void on_tray_menu_event(platform::App& app, const std::string& item_id);

}  // namespace tovu
