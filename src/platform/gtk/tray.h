#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tovu::gtk {

// The notification-area icon (a StatusNotifierItem through libayatana-appindicator) with its menu.
class Tray {
  public:
    static Result<std::unique_ptr<Tray>> create(platform::App& app, platform::TraySpec spec);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

  private:
    Tray() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovu::gtk
