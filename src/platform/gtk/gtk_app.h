#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"

namespace tovu::store {
class StoreService;
}
namespace tovu::platform {
class CheckedArgs;
}

namespace tovu::gtk {

// An orderly quit asks each page that listens for `flush_event` to hand its pending writes to the store
// and to emit `flushed_event` when it has; the exit save comes after.
inline constexpr char flush_event[] = "flush-pending-writes";
inline constexpr char flushed_event[] = "pending-writes-flushed";

class GtkPlatform;
class GlibScheduler;
class Notifications;
class SingleInstance;
class Tray;

// The running application: the windows, the shared web engine, the services and the bridge's dispatch.
// The platform operations a page may call are member functions defined in ops/<group>_ops.cpp.
class GtkApp final : public platform::Application {
  public:
    GtkApp(GtkPlatform& platform, platform::AppSpec spec, platform::PlatformContext context,
           std::unique_ptr<SingleInstance> instance);
    ~GtkApp() override;

    // platform::App
    const platform::PlatformContext& context() const override { return context_; }
    platform::Window* find_window(std::string_view label) override;
    void exit_app(int code) override;
    void emit_event(const std::string& event, platform::json payload) override;
    void print_stdout(std::string_view text) override;
    Result<platform::MenuItemSpec> new_menu_item(std::string id, std::string label, bool enabled) override;
    Result<void> create_tray_icon(platform::TraySpec spec) override;

    // platform::Application
    Result<void> create_window(const WindowDefinition& definition) override;
    int run_event_loop() override;

    // For the windows.
    void dispatch(GtkAppWindow& caller, std::string command, platform::json args,
                  std::shared_ptr<platform::Responder> responder);
    void window_event(GtkAppWindow& window, const platform::WindowEvent& event);
    void open_in_browser(GtkAppWindow& from, const std::string& uri);
    // The page of `window` emitted `flushed_event`.
    void page_flushed(GtkAppWindow& window);
    GdkPixbuf* default_icon_pixbuf() const { return icon_.get(); }
    WebKitSettings* web_settings() const { return settings_.get(); }
    WebKitWebsitePolicies* website_policies() const { return website_policies_.get(); }

  private:
    // One operation of a group: `name` is the part after the group's dot. It runs only for an operation
    // the catalogue says this shell answers, once the arguments passed the catalogue's checks.
    using OperationHandler = Result<platform::json> (GtkApp::*)(GtkAppWindow& caller, std::string_view name,
                                                                const platform::json& args);
    struct OperationGroup;
    static const OperationGroup operation_groups[];

    Result<platform::json> call_platform_operation(GtkAppWindow& caller, std::string_view operation,
                                                   const platform::json& args);
    Result<platform::json> window_operation(GtkAppWindow& caller, std::string_view name,
                                            const platform::json& args);
    Result<platform::json> webview_operation(GtkAppWindow& caller, std::string_view name,
                                             const platform::json& args);
    Result<platform::json> event_operation(GtkAppWindow& caller, std::string_view name,
                                           const platform::json& args);
    Result<platform::json> store_operation(GtkAppWindow& caller, std::string_view name,
                                           const platform::json& args);
    Result<platform::json> notification_operation(GtkAppWindow& caller, std::string_view name,
                                                  const platform::json& args);
    Result<platform::json> opener_operation(GtkAppWindow& caller, std::string_view name,
                                            const platform::json& args);
    Result<platform::json> application_operation(GtkAppWindow& caller, std::string_view name,
                                                 const platform::json& args);
    Result<platform::json> path_operation(GtkAppWindow& caller, std::string_view name,
                                          const platform::json& args);
    Result<platform::json> resources_operation(GtkAppWindow& caller, std::string_view name,
                                               const platform::json& args);

    // The window named by the optional `label` argument (the argument check found it), else the caller.
    GtkAppWindow& target_window(GtkAppWindow& caller, const platform::CheckedArgs& args);
    void deliver_to_all(const std::string& event, const platform::json& payload);
    void exit_clean_up();
    void flush_pages_then_quit();
    static gboolean on_quit_signal(gpointer self);
    bool has_service(platform::ServiceKind kind) const;
    void show_start_windows();

    GtkPlatform& platform_;
    platform::AppSpec spec_;
    platform::PlatformContext context_;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitWebsitePolicies> website_policies_;
    std::vector<guint> quit_signal_sources_;
    GObjectPtr<WebKitSettings> settings_;
    GObjectPtr<GdkPixbuf> icon_;
    std::unique_ptr<GlibScheduler> scheduler_;
    std::unique_ptr<store::StoreService> store_;
    // The label of the window whose store call runs now; its changes' events name it.
    std::string store_caller_;
    std::unique_ptr<Notifications> notifications_;
    std::unique_ptr<Tray> tray_;
    std::vector<std::unique_ptr<GtkAppWindow>> windows_;
    std::vector<std::string> start_windows_;  // the labels of the windows shown at start (the overlay)
    std::unique_ptr<SingleInstance> single_instance_;
    WebKitWebView* first_view_ = nullptr;  // later views share its web process
    bool running_ = false;
    bool told_no_compositor_ = false;  // the notice on standard error is written once
    bool exiting_ = false;
    int exit_code_ = 0;
    std::set<GtkAppWindow*> flushing_;  // pages asked to flush that have not answered yet
    guint flush_timeout_ = 0;
    // Application-event listeners the pages registered (this platform sends no application events):
    // id -> (window label, event).
    std::map<std::uint32_t, std::pair<std::string, std::string>> app_listeners_;
    std::uint32_t last_app_listener_ = 0;
};

}  // namespace tovu::gtk
