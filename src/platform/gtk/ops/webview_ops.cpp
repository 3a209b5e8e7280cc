/*
 * Answers the page's web view calls: listing the views, reading a target window's view position
 * and size, and opening or closing its inspector. Each window holds one view, so a view is reached
 * through the window that target_window picks.
 */
#include <string>

#include "platform/gtk/geometry_json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/ops/operation_support.h"

namespace tovu::gtk {

using platform::CheckedArgs;

Result<platform::json> GtkApp::webview_operation(GtkAppWindow& caller, std::string_view name,
                                                 const platform::json& args) {
    if (name == "get_all_webviews") {
        // One web view per window, labelled as its window.
        platform::json views = platform::json::array();
        for (auto& w : windows_) views.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
        return views;
    }
    GtkAppWindow& target = target_window(caller, CheckedArgs(args));
    GtkWidget* view = GTK_WIDGET(target.web_view());
    const double scale = target.scale_factor();
    if (name == "position") {
        int x = 0, y = 0;
        // The view's origin is measured in the window's own coordinates; when GTK cannot translate
        // them the position answers 0,0.
        if (!gtk_widget_translate_coordinates(view, target.widget(), 0, 0, &x, &y)) x = y = 0;
        return position_json(x, y, scale);
    }
    if (name == "size") {
        return size_json(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), scale);
    }
    // toggle_devtools: the inspector exists only while developer extras are on (a development run).
    if (!webkit_settings_get_enable_developer_extras(settings_.get()))
        return make_error(not_supported("webview.toggle_devtools"));
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(target.web_view());
    // An inspector that currently has a web view of its own is open, so the call closes it;
    // otherwise it shows it, which makes the operation a toggle.
    if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
