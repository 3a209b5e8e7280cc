#include "platform/gtk/gtk_app.h"

#include <glib-unix.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "config/permissions.h"
#include "platform/bridge_route.h"
#include "platform/gtk/app_scheme.h"
#include "platform/gtk/glib_scheduler.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/ops/operation_support.h"
#include "platform/gtk/pixbuf.h"
#include "platform/gtk/single_instance.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/web_engine.h"
#include "platform/operation_check.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

namespace {

// What the user is told, once, when the data files stop saving (and nothing when they save again): the
// cause the system gave, where the user can do something about it.
const char* save_trouble_notice(store::SaveFault fault) {
    switch (fault) {
        case store::SaveFault::no_space:
            return "설정을 저장하지 못했어요. 저장 공간이 남아 있는지 확인해 주세요.";
        case store::SaveFault::refused:
            return "설정을 저장하지 못했어요. 데이터 폴더에 쓸 권한이 있는지 확인해 주세요.";
        case store::SaveFault::other:
            break;
    }
    return "설정을 저장하지 못했어요.";
}

// The exit code of an orderly quit whose last save of a data file failed (the file is named on
// standard error).
constexpr int unsaved_exit_code = 1;

// How long an orderly quit waits for the pages to hand their pending writes to the store.
constexpr guint flush_wait_ms = 2000;

// Written at start when a transparent window opens on a screen that is not composited.
constexpr char no_compositor_notice[] =
    "display: her transparency needs a compositing window manager; until one runs, she stands in a "
    "black box that takes the pointer";

}  // namespace

GtkApp::GtkApp(GtkPlatform& platform, platform::AppSpec spec, platform::PlatformContext context,
               std::unique_ptr<SingleInstance> instance)
    : platform_(platform),
      spec_(std::move(spec)),
      context_(std::move(context)),
      single_instance_(std::move(instance)) {
    // A later start of the program shows the windows this one showed at start, in front.
    if (single_instance_) single_instance_->on_activate([this] { show_start_windows(); });
    web_context_ = make_web_context(context_.assets);
    settings_ = make_web_settings();
    website_policies_ = make_website_policies();
    // A session manager's logout (SIGTERM), Ctrl-C (SIGINT) and a closed terminal (SIGHUP) quit like
    // the tray's quit item: through the main loop, with the pages' held-back writes flushed, the exit
    // clean-up (every store file saved, the tray's icon folder removed) and exit code 0. The web
    // engine's processes do not end with these signals (quit_signals.h), so the pages are still there.
    for (int quit_signal : {SIGTERM, SIGINT, SIGHUP}) {
        quit_signal_sources_.push_back(g_unix_signal_add(quit_signal, &GtkApp::on_quit_signal, this));
    }
    icon_ = pixbuf_from_icon(context_.default_window_icon);

    scheduler_ = std::make_unique<GlibScheduler>();
    if (has_service(platform::ServiceKind::key_value_store)) {
        // Each change names the window whose store call made it (store_operation).
        auto send = [this](const platform::json& change) {
            platform::json marked = change;
            if (!store_caller_.empty()) marked["window"] = store_caller_;
            deliver_to_all("store-change", marked);
        };
        store_ = std::make_unique<store::StoreService>(
            data_folder_of(context_.identifier), *scheduler_, std::move(send), store::DiagnosticSink{},
            [this](const std::string&) {
                if (notifications_)
                    notifications_->show(std::nullopt, context_.product_name,
                                         save_trouble_notice(store_->trouble_fault()));
            });
    }
    if (has_service(platform::ServiceKind::notification)) {
        notifications_ = std::make_unique<Notifications>(context_.product_name);
    }
}

GtkApp::~GtkApp() {
    for (guint source : quit_signal_sources_) g_source_remove(source);
    if (flush_timeout_) g_source_remove(flush_timeout_);
    single_instance_.reset();
    windows_.clear();
    tray_.reset();
    notifications_.reset();
}

bool GtkApp::has_service(platform::ServiceKind kind) const {
    for (const auto& s : spec_.services)
        if (s.kind == kind) return true;
    return false;
}

Result<void> GtkApp::create_window(const WindowDefinition& definition) {
    auto window = std::make_unique<GtkAppWindow>(*this, definition, web_context_.get(), first_view_);
    if (!window->web_view())
        return make_error("the web view of window " + definition.label + " could not be created");
    if (!first_view_) first_view_ = window->web_view();
    if (definition.transparent && !told_no_compositor_ &&
        !gdk_screen_is_composited(gdk_screen_get_default())) {
        platform_.write_stderr_line(no_compositor_notice);
        told_no_compositor_ = true;
    }
    std::string url = definition.url;
    if (!url.starts_with("/")) url.insert(url.begin(), '/');
    window->load(std::string(app_origin) + url);
    windows_.push_back(std::move(window));
    if (definition.visible) start_windows_.push_back(definition.label);
    return {};
}

void GtkApp::show_start_windows() {
    for (const auto& label : start_windows_) {
        if (auto* window = find_window(label)) {
            (void)window->show();
            (void)window->focus();
        }
    }
}

gboolean GtkApp::on_quit_signal(gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    if (!app->exiting_) app->exit_app(0);
    return G_SOURCE_CONTINUE;
}

int GtkApp::run_event_loop() {
    running_ = true;
    if (!exiting_) gtk_main();
    running_ = false;
    exit_clean_up();
    return exit_code_;
}

void GtkApp::exit_clean_up() {
    if (store_ && !store_->save_all() && exit_code_ == 0) exit_code_ = unsaved_exit_code;
    tray_.reset();  // takes the icon's private folder with it
}

void GtkApp::flush_pages_then_quit() {
    // A page may hold a write back for a while (the overlay saves its place 500 ms after a move): each
    // page that listens is asked to hand its pending writes to the store now, and the loop ends when
    // all have answered, or after a bounded wait.
    for (auto& w : windows_) {
        if (!w->listens_for(flush_event)) continue;
        flushing_.insert(w.get());
        w->deliver(flush_event, nullptr);
    }
    if (flushing_.empty()) {
        gtk_main_quit();
        return;
    }
    flush_timeout_ = g_timeout_add(
        flush_wait_ms,
        [](gpointer self) -> gboolean {
            auto* app = static_cast<GtkApp*>(self);
            app->flush_timeout_ = 0;
            app->flushing_.clear();
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkApp::page_flushed(GtkAppWindow& window) {
    if (flushing_.erase(&window) == 0 || !flushing_.empty()) return;
    g_source_remove(std::exchange(flush_timeout_, 0));
    gtk_main_quit();
}

platform::Window* GtkApp::find_window(std::string_view label) {
    for (auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

void GtkApp::exit_app(int code) {
    exit_code_ = code;
    if (running_ && exiting_) return;  // the quit is under way
    exiting_ = true;
    if (running_) {
        flush_pages_then_quit();
    } else {
        exit_clean_up();
        platform_.exit_process(exit_code_);
    }
}

void GtkApp::print_stdout(std::string_view text) {
    platform_.write_stdout(text);
}

void GtkApp::emit_event(const std::string& event, platform::json payload) {
    struct Delivery {
        GtkApp* app;
        std::string event;
        platform::json payload;
    };
    auto* delivery = new Delivery{this, event, std::move(payload)};  // freed by the source's destroy notify
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* d = static_cast<Delivery*>(p);
            d->app->deliver_to_all(d->event, d->payload);
            return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer p) { delete static_cast<Delivery*>(p); });
}

void GtkApp::deliver_to_all(const std::string& event, const platform::json& payload) {
    for (auto& w : windows_)
        if (w->listens_for(event)) w->deliver(event, payload);
}

Result<platform::MenuItemSpec> GtkApp::new_menu_item(std::string id, std::string label, bool enabled) {
    if (id.empty()) return make_error("a menu item needs an id");
    return platform::MenuItemSpec{std::move(id), std::move(label), enabled};
}

Result<void> GtkApp::create_tray_icon(platform::TraySpec spec) {
    auto tray = Tray::create(*this, std::move(spec));
    if (!tray) return make_error(tray.error());
    tray_ = std::move(tray.value());
    return {};
}

void GtkApp::window_event(GtkAppWindow& window, const platform::WindowEvent& event) {
    for (auto& handler : spec_.window_event_handlers) handler(window, event);
}

void GtkApp::open_in_browser(GtkAppWindow& from, const std::string& uri) {
    if (!has_service(platform::ServiceKind::opener) || !opener_url_allowed(context_.permissions, uri)) return;
    (void)opener_operation(from, "open_url", platform::json{{"url", uri}});
}

void GtkApp::dispatch(GtkAppWindow& caller, std::string command, platform::json args,
                      std::shared_ptr<platform::Responder> responder) {
    const auto route =
        platform::route_call(context_.permissions, command, caller.label(), caller.page_is_local());
    if (route.kind == platform::RouteKind::refused) {
        responder->reject(route.refusal);
        return;
    }
    if (route.kind == platform::RouteKind::own) {
        platform::InvokeRequest request{command, std::move(args), caller.label(), this, responder};
        if (!spec_.invoke_handler || !spec_.invoke_handler(request)) {
            responder->reject("Command " + command + " not found");
        }
        return;
    }
    auto result = call_platform_operation(caller, command, args);
    if (result) {
        responder->resolve(std::move(result.value()));
    } else {
        responder->reject(result.error());
    }
}

// Which member answers each group, and the service the group needs. Which operations of a group are
// answered, and what arguments they take, is the catalogue's (config/permission_manifests.cpp): image,
// menu and tray answer none, since a page cannot make native images, menus or notification-area icons
// here.
struct GtkApp::OperationGroup {
    std::string_view group;
    std::optional<platform::ServiceKind> service;
    OperationHandler handler;
};

const GtkApp::OperationGroup GtkApp::operation_groups[] = {
    {"window", std::nullopt, &GtkApp::window_operation},
    {"webview", std::nullopt, &GtkApp::webview_operation},
    {"event", std::nullopt, &GtkApp::event_operation},
    {"store", platform::ServiceKind::key_value_store, &GtkApp::store_operation},
    {"notification", platform::ServiceKind::notification, &GtkApp::notification_operation},
    {"opener", platform::ServiceKind::opener, &GtkApp::opener_operation},
    {"application", std::nullopt, &GtkApp::application_operation},
    {"path", std::nullopt, &GtkApp::path_operation},
    {"resources", std::nullopt, &GtkApp::resources_operation},
};

namespace {

// What the names and ids in a call refer to: the windows (each with its web view) and the open store
// files.
class AppReferences final : public platform::CallReferences {
  public:
    AppReferences(platform::App& app, const store::StoreService* store) : app_(app), store_(store) {}
    bool has_window(std::string_view label) const override { return app_.find_window(label) != nullptr; }
    bool has_store_file(std::uint64_t rid) const override { return store_ && store_->is_open(rid); }

  private:
    platform::App& app_;
    const store::StoreService* store_;
};

}  // namespace

Result<platform::json> GtkApp::call_platform_operation(GtkAppWindow& caller, std::string_view operation,
                                                       const platform::json& args) {
    auto row = platform::answered_operation(operation);
    if (!row) return make_error(row.error());
    const auto dot = operation.find('.');
    const std::string_view group = operation.substr(0, dot);
    const std::string_view name = operation.substr(dot + 1);
    for (const auto& entry : operation_groups) {
        if (entry.group != group) continue;
        if (entry.service && !has_service(*entry.service)) break;
        if (auto checked = platform::check_arguments(operation, (*row)->arguments, args,
                                                     AppReferences(*this, store_.get()));
            !checked)
            return make_error(checked.error());
        return (this->*entry.handler)(caller, name, args);
    }
    return make_error(not_supported(operation));
}

GtkAppWindow& GtkApp::target_window(GtkAppWindow& caller, const platform::CheckedArgs& args) {
    const auto label = args.optional_text("label");
    auto* target = label ? static_cast<GtkAppWindow*>(find_window(*label)) : nullptr;
    return target ? *target : caller;
}

}  // namespace tovu::gtk
