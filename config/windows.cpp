/*
 * Returns the fixed definitions of the overlay and the settings window, in that order. The labels
 * must stay matched by granted_windows, since permits grants operations only to windows whose
 * label matches those patterns.
 */
#include "config/windows.h"

namespace tovu::config {

std::vector<WindowDefinition> window_definitions() {
    // The overlay is a borderless, transparent, non-resizable 360 by 600 window kept above other
    // windows and off the taskbar, and it is shown when created.
    WindowDefinition overlay;
    overlay.label = "main";
    overlay.create = true;
    overlay.url = "index.html";
    overlay.drag_drop_enabled = true;
    overlay.center = false;
    overlay.width = 360;
    overlay.height = 600;
    overlay.resizable = false;
    overlay.maximizable = overlay.minimizable = overlay.closable = true;
    overlay.title = "Tovu";
    overlay.focus = true;
    overlay.transparent = true;
    overlay.visible = true;
    overlay.decorations = false;
    overlay.always_on_top = true;
    overlay.skip_taskbar = true;
    overlay.accept_first_mouse = true;
    overlay.shadow = false;

    WindowDefinition settings;
    settings.label = "settings";
    settings.create = true;
    settings.url = "index.html";
    settings.drag_drop_enabled = true;
    settings.center = false;
    settings.width = 920;
    settings.height = 660;
    settings.min_width = 760;
    settings.min_height = 520;
    settings.resizable = true;
    settings.maximizable = settings.minimizable = settings.closable = true;
    settings.title = "Tovu Settings";
    settings.focus = true;
    settings.transparent = false;
    // The settings window is created hidden, unlike the overlay.
    settings.visible = false;
    settings.decorations = true;
    settings.always_on_top = false;
    settings.skip_taskbar = false;
    settings.accept_first_mouse = false;
    settings.shadow = true;

    return {overlay, settings};
}

}  // namespace tovu::config
