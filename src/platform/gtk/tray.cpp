#include "platform/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/pixbuf.h"
#include "platform/gtk/tray_retry.h"

namespace tovu::gtk {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

}  // namespace

struct Tray::Impl {
    platform::App* app = nullptr;
    platform::TrayMenuHandler handler;
    GObjectPtr<AppIndicator> indicator;
    GtkWidget* menu = nullptr;  // owned by the indicator once attached
    std::filesystem::path icon_dir;
    std::vector<std::unique_ptr<std::string>> ids;  // outlive the menu items that point at them

    // Registering again while no host has taken the icon.
    std::string item_path;  // where the indicator exports the item on the session bus
    TrayRetry retry;
    bool taken = false;  // a watcher answered a registration
    guint check_timer = 0;
    GObjectPtr<GCancellable> calls{g_cancellable_new()};  // cancelled with the tray
    GObjectPtr<GDBusConnection> bus;                      // the session bus, once it is there

    // The process's shared session-bus connection, the one the indicator uses; asked for without
    // waiting (finding the bus may mean starting one).
    void get_bus() {
        g_bus_get(
            G_BUS_TYPE_SESSION, calls.get(),
            +[](GObject*, GAsyncResult* result, gpointer data) {
                GErrorPtr error;
                GObjectPtr<GDBusConnection> connection(g_bus_get_finish(result, error.out()));
                // Cancelled with the tray, which is gone: touch nothing.
                if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                static_cast<Impl*>(data)->bus = std::move(connection);
            },
            this);
    }

    void schedule_check(TrayRetry::Duration wait) {
        check_timer = g_timeout_add(static_cast<guint>(wait.count()), on_check, this);
    }

    static gboolean on_check(gpointer data) {
        auto& impl = *static_cast<Impl*>(data);
        impl.check_timer = 0;
        const TrayRetry::Step step = impl.retry.check(impl.taken);
        switch (step.action) {
            case TrayRetry::Action::register_again:
                impl.register_again(step.wait);
                impl.schedule_check(step.wait);
                break;
            case TrayRetry::Action::give_up:
                platform().write_stderr_line("tray: no notification-area host took the icon after " +
                                             std::to_string(impl.retry.registrations()) + " registrations");
                break;
            case TrayRetry::Action::none:
                break;
        }
        return G_SOURCE_REMOVE;
    }

    // The registration the library makes, made by the shell: the item on the library's own connection,
    // named by its path. A reply within `timeout` means a watcher has taken it.
    void register_again(TrayRetry::Duration timeout) {
        if (!bus) return;  // no session bus: this attempt goes unanswered, as one no host heard
        g_dbus_connection_call(
            bus.get(), watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
            g_variant_new("(s)", item_path.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(timeout.count()), calls.get(),
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                GErrorPtr call_error;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, call_error.out());
                if (reply) g_variant_unref(reply);
                // A call cancelled with the tray ends here, after the tray is gone: touch nothing.
                if (g_error_matches(call_error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                if (!call_error) static_cast<Impl*>(data)->taken = true;
            },
            this);
    }

    ~Impl() {
        if (check_timer != 0) g_source_remove(check_timer);
        g_cancellable_cancel(calls.get());
        if (indicator) g_signal_handlers_disconnect_by_data(indicator.get(), this);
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

// The object path the indicator library exports the item at: its fixed prefix and the id with every
// character other than an ASCII letter or digit made '_'.
std::string item_path_for(const std::string& id) {
    std::string path = "/org/ayatana/NotificationItem/";
    for (char c : id) path.push_back(g_ascii_isalnum(c) ? c : '_');
    return path;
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
    // The library says when a watcher answered its own registration; until one has, the shell checks
    // and registers again (see TrayRetry).
    impl.item_path = item_path_for(spec.id);
    g_signal_connect(indicator, "connection-changed",
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                         if (connected) static_cast<Impl*>(data)->taken = true;
                     }),
                     &impl);
    impl.get_bus();
    impl.schedule_check(TrayRetry::first_wait);
    // The host opens the menu on a left click as well as on a right click: the indicator has no
    // activation of its own, so every click shows the menu.
    (void)spec.menu_on_left_click;
    return tray;
}

Tray::~Tray() = default;

}  // namespace tovu::gtk
