#include "platform/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/pixbuf.h"

namespace tovu::gtk {

struct Tray::Impl {
    platform::App* app = nullptr;
    platform::TrayMenuHandler handler;
    GObjectPtr<AppIndicator> indicator;
    GtkWidget* menu = nullptr;  // owned by the indicator once attached
    std::filesystem::path icon_dir;
    std::vector<std::unique_ptr<std::string>> ids;  // outlive the menu items that point at them

    ~Impl() {
        std::error_code ec;
        if (!icon_dir.empty()) std::filesystem::remove_all(icon_dir, ec);
    }
};

namespace {

// The indicator takes its image from a file: write the icon as a PNG into a private folder.
Result<std::filesystem::path> write_icon(const Icon& icon, const std::string& id) {
    GObjectPtr<GdkPixbuf> pixbuf = pixbuf_from_icon(icon);
    if (!pixbuf) return make_error("the tray icon image is invalid");
    std::string base = std::string(g_get_user_runtime_dir()) + "/" + id + "-XXXXXX";
    std::vector<char> buffer(base.begin(), base.end());
    buffer.push_back('\0');
    if (!g_mkdtemp_full(buffer.data(), 0700)) return make_error("cannot make a folder for the tray icon");
    std::filesystem::path dir(buffer.data());
    GErrorPtr error;
    const auto file = dir / (id + ".png");
    if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr)) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return to_error(error, "cannot write the tray icon");
    }
    return dir;
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(platform::App& app, platform::TraySpec spec) {
    std::unique_ptr<Tray> tray(new Tray());
    tray->impl_ = std::make_unique<Impl>();
    Impl& impl = *tray->impl_;
    impl.app = &app;
    impl.handler = std::move(spec.on_menu_event);

    auto dir = write_icon(spec.icon, spec.id);
    if (!dir) return make_error(dir.error());
    impl.icon_dir = *dir;

    impl.menu = gtk_menu_new();
    for (const auto& item : spec.items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        impl.ids.push_back(std::make_unique<std::string>(item.id));
        g_object_set_data(G_OBJECT(widget), "tovu-tray", &impl);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* menu_item, gpointer id) {
                             auto* owner =
                                 static_cast<Impl*>(g_object_get_data(G_OBJECT(menu_item), "tovu-tray"));
                             if (owner && owner->handler)
                                 owner->handler(*owner->app, *static_cast<std::string*>(id));
                         }),
                         impl.ids.back().get());
        gtk_menu_shell_append(GTK_MENU_SHELL(impl.menu), widget);
        gtk_widget_show(widget);
    }

    AppIndicator* indicator = app_indicator_new_with_path(
        spec.id.c_str(), spec.id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, impl.icon_dir.c_str());
    if (!indicator) return make_error("the notification-area icon could not be created");
    impl.indicator = GObjectPtr<AppIndicator>(indicator);
    app_indicator_set_title(indicator, "");  // the icon has no title or tooltip of its own
    app_indicator_set_menu(indicator, GTK_MENU(impl.menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The host opens the menu on a left click as well as on a right click: the indicator has no
    // activation of its own, so every click shows the menu.
    (void)spec.menu_on_left_click;
    return tray;
}

Tray::~Tray() = default;

}  // namespace tovu::gtk
