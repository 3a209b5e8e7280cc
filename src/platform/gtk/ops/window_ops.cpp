/*
 * Answers the page's window calls on the window target_window picks from the arguments. Commands
 * go to the GtkAppWindow, and answer turns their Result into null or an error; state queries read
 * GTK and GDK directly, with positions and sizes passed through the geometry JSON helpers together
 * with the window's scale factor; monitor queries read the window's display. The helpers in the
 * anonymous namespace read GDK window state and the desktop's dark preference for those queries.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/gtk/geometry_json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CheckedArgs;

namespace {

// A window not yet realised has no GdkWindow, so it reports no state flags at all: not fullscreen,
// not minimised, not above.
GdkWindowState window_state(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    return gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
}

// Mapped also requires a GdkWindow; until both hold, the GDK-level origin and frame queries below
// are skipped.
bool is_mapped(GtkWidget* window) {
    return gtk_widget_get_window(window) && gtk_widget_get_mapped(window);
}

// "dark" when the desktop asks applications for a dark look or its GTK theme is a dark one.
const char* desktop_theme() {
    gboolean prefer_dark = FALSE;
    GCharPtr name;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", name.out(), nullptr);
    // A null theme name counts as empty, so only the preference flag and GTK_THEME can decide.
    std::string lowered = name ? name.get() : "";
    // A GTK_THEME set in the environment is appended, so a forced theme such as Adwaita:dark also
    // counts; the lowering below makes the match case-insensitive.
    if (const char* forced = g_getenv("GTK_THEME")) lowered.append(" ").append(forced);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return prefer_dark || lowered.find("dark") != std::string::npos ? "dark" : "light";
}
}  // namespace

Result<platform::json> GtkApp::window_operation(GtkAppWindow& caller, std::string_view name,
                                                const platform::json& args) {
    const CheckedArgs call(args);
    if (name == "get_all_windows") {
        platform::json labels = platform::json::array();
        for (auto& w : windows_) labels.push_back(w->label());
        return labels;
    }
    // Every remaining operation works on this window, with its widget, GtkWindow and scale read
    // once here.
    GtkAppWindow& target = target_window(caller, call);
    GtkWidget* widget = target.widget();
    GtkWindow* window = GTK_WINDOW(widget);
    const double scale = target.scale_factor();

    if (name == "show") return answer(target.show());
    if (name == "hide") return answer(target.hide());
    if (name == "set_focus") return answer(target.focus());
    if (name == "is_visible") {
        auto v = target.is_visible();
        if (!v) return make_error(v.error());
        return platform::json(*v);
    }
    if (name == "set_position") {
        return answer(target.set_position(static_cast<std::int32_t>(call.integer("x")),
                                          static_cast<std::int32_t>(call.integer("y"))));
    }
    if (name == "set_size") {
        // Values above INT_MAX are clamped before the narrowing cast, so a width of 2^40 becomes
        // 2147483647 rather than a wrapped number.
        constexpr std::int64_t largest = std::numeric_limits<int>::max();
        return answer(target.set_size(static_cast<int>(std::min(call.integer("width"), largest)),
                                      static_cast<int>(std::min(call.integer("height"), largest))));
    }
    if (name == "set_resizable") return answer(target.set_resizable(call.boolean("value")));
    if (name == "set_always_on_top") return answer(target.set_always_on_top(call.boolean("value")));
    if (name == "set_ignore_cursor_events")
        return answer(target.set_ignore_cursor_events(call.boolean("value")));
    if (name == "set_input_region") return answer(target.set_input_region(call.rectangles("rects")));
    if (name == "start_dragging") return answer(target.start_dragging());
    if (name == "internal_toggle_maximize") {
        // A double click on a drag region: only a window the user may resize changes.
        if (target.resizable()) {
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
        }
        return platform::json(nullptr);
    }

    if (name == "outer_position") return target.outer_position();
    if (name == "inner_position") {
        int x = 0, y = 0;
        // A mapped window reports the screen origin of its GDK window, the client area; before it
        // is mapped, the GtkWindow's own position is used instead.
        if (is_mapped(widget)) {
            gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        } else {
            gtk_window_get_position(window, &x, &y);
        }
        return position_json(x, y, scale);
    }
    if (name == "inner_size") return target.inner_size();
    if (name == "outer_size") {
        // Before mapping there are no frame extents to read, so the outer size falls back to the
        // inner size.
        if (!is_mapped(widget)) return target.inner_size();
        GdkRectangle frame{};
        // The frame extents cover the window manager's frame around the client area, not just the
        // client area.
        gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
        return size_json(frame.width, frame.height, scale);
    }
    if (name == "scale_factor") return platform::json(scale);
    if (name == "is_fullscreen")
        return platform::json((window_state(widget) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (name == "is_minimized")
        return platform::json((window_state(widget) & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (name == "is_maximized") return platform::json(gtk_window_is_maximized(window) != FALSE);
    if (name == "is_always_on_top")
        return platform::json((window_state(widget) & GDK_WINDOW_STATE_ABOVE) != 0);
    if (name == "is_focused") return platform::json(gtk_window_is_active(window) != FALSE);
    if (name == "is_decorated") return platform::json(gtk_window_get_decorated(window) != FALSE);
    if (name == "is_resizable" || name == "is_maximizable") {
        // GTK maximises only a window the user may resize.
        return platform::json(target.resizable());
    }
    if (name == "is_minimizable") return platform::json(true);  // nothing here turns it off
    if (name == "is_closable") return platform::json(gtk_window_get_deletable(window) != FALSE);
    if (name == "is_enabled") return platform::json(gtk_widget_get_sensitive(widget) != FALSE);
    if (name == "title") {
        const char* title = gtk_window_get_title(window);
        // A window with no title answers an empty string, not null.
        return platform::json(title ? title : "");
    }
    if (name == "theme") return platform::json(desktop_theme());
    if (name == "current_monitor") return target.current_monitor();

    GdkDisplay* display = gtk_widget_get_display(widget);
    if (name == "primary_monitor") {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // Without a primary monitor the display's first monitor is taken; with no monitors at all
        // the answer is null.
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        return monitor ? monitor_json(monitor) : platform::json(nullptr);
    }
    if (name == "available_monitors") {
        platform::json monitors = platform::json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        }
        return monitors;
    }
    if (name == "monitor_from_point") {
        const std::int64_t x = call.integer("x"), y = call.integer("y");
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle g{};
            gdk_monitor_get_geometry(monitor, &g);
            const std::int64_t s = gdk_monitor_get_scale_factor(monitor);
            // GDK monitor geometry is in logical pixels, so each bound is multiplied by that
            // monitor's scale before comparing with the point in device pixels; e.g. a monitor at
            // x 1920, width 1280, scale 2 covers x 3840 to 6399. The 64-bit products keep this
            // from overflowing.
            if (x >= g.x * s && x < (g.x + std::int64_t{g.width}) * s && y >= g.y * s &&
                y < (g.y + std::int64_t{g.height}) * s) {
                return monitor_json(monitor);
            }
        }
        // A point outside every monitor answers null.
        return platform::json(nullptr);
    }
    if (name == "cursor_position") {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (!pointer) return make_error("there is no pointer");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        // The pointer's position is scaled by the monitor under it, falling back to the window's
        // scale when no monitor is found at that point.
        return position_json(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : scale);
    }
    return make_error(not_supported("window." + std::string(name)));
}

}  // namespace tovu::gtk
