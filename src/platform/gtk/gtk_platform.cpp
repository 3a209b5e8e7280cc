#include "platform/gtk/gtk_platform.h"

#include <errno.h>
#include <libnotify/notify.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "config/permissions.h"
#include "platform/bridge_route.h"
#include "platform/command_args.h"
#include "platform/path_ops.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/tray.h"
#include "platform/store/store_service.h"

namespace tovu::gtk {

namespace {

constexpr const char* scheme = "tovu";
constexpr const char* page_origin = "tovu://localhost";

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // closed or broken: the text is lost
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string not_supported(std::string_view operation) {
    return std::string(operation) + " is not supported on this platform";
}

}  // namespace

// Timers on the GLib main loop for the store service's delayed saves.
class GlibScheduler final : public store::Scheduler {
public:
    ~GlibScheduler() override {
        for (auto& [id, entry] : pending_) g_source_remove(entry.source);
    }
    std::uint64_t schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const std::uint64_t id = ++next_id_;
        auto* ticket = new Ticket{this, id};
        guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &GlibScheduler::fire, ticket,
                                          [](gpointer p) { delete static_cast<Ticket*>(p); });
        pending_[id] = Entry{source, std::move(fn)};
        return id;
    }
    void cancel(std::uint64_t id) override {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        g_source_remove(it->second.source);
        pending_.erase(it);
    }

private:
    struct Ticket {
        GlibScheduler* owner;
        std::uint64_t id;
    };
    struct Entry {
        guint source;
        std::function<void()> fn;
    };
    static gboolean fire(gpointer p) {
        auto* ticket = static_cast<Ticket*>(p);
        auto it = ticket->owner->pending_.find(ticket->id);
        if (it != ticket->owner->pending_.end()) {
            auto fn = std::move(it->second.fn);
            ticket->owner->pending_.erase(it);
            fn();
        }
        return G_SOURCE_REMOVE;
    }
    std::map<std::uint64_t, Entry> pending_;
    std::uint64_t next_id_ = 0;
};

class GtkPlatform final : public platform::Platform {
public:
    Result<void> run_on_thread(std::size_t stack_size, std::function<void()> body) override {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stack_size);
        auto* task = new std::function<void()>(std::move(body));
        pthread_t thread;
        int rc = pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
                pthread_setname_np(pthread_self(), "tovu-context");
                (*fn)();
                return nullptr;
            },
            task);
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            delete task;
            return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
        }
        pthread_join(thread, nullptr);
        return {};
    }

    Result<std::unique_ptr<platform::Application>> build(platform::AppSpec spec, AppContext context) override {
        ::signal(SIGPIPE, SIG_IGN);
        // Without a GPU render node WebKit's DMA-BUF renderer only falls back after a long wait (and
        // costs more memory than the shared-memory one): take the shared-memory renderer at once.
        if (!has_render_node()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/FALSE);
        // Window placement, keep-above and click-through need global coordinates: X11 (or XWayland).
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) {
            return make_error("failed to initialise GTK: cannot open the display");
        }
        return std::unique_ptr<platform::Application>(new GtkApp(*this, std::move(spec), std::move(context)));
    }

    void write_stderr_line(std::string_view line) override {
        std::string text(line);
        text.push_back('\n');
        write_all(STDERR_FILENO, text);
    }

    void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }

    [[noreturn]] void fatal(const std::string& message) override {
        write_stderr_line(message);
        std::fflush(nullptr);
        ::_exit(101);
    }

    [[noreturn]] void exit_process(int code) override {
        std::fflush(nullptr);
        ::_exit(code);
    }
};

platform::Platform& platform() {
    static GtkPlatform instance;
    return instance;
}

// ---------------------------------------------------------------------------------------------------

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* app = static_cast<const GtkApp*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = app->context().assets.serve(path ? path : "/");
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->body.size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (served->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
    }
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::filesystem::path data_folder(const AppContext& context) {
    return std::filesystem::path(g_get_user_data_dir()) / context.config.identifier;
}

}  // namespace

GtkApp::GtkApp(GtkPlatform& platform, platform::AppSpec spec, AppContext context)
    : platform_(platform), spec_(std::move(spec)), context_(std::move(context)) {
    web_context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new());
    // Keep decoded images: every blink swaps two poses, which the document-viewer model would fetch and
    // decode again each time.
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme, serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    settings_ = GObjectPtr<WebKitSettings>(webkit_settings_new());
    // Composited rendering: without it WebKitGTK keeps stale pixels wherever a transparent page
    // becomes more transparent (a bubble that went away stays on screen until something repaints it).
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings_.get(), FALSE);
    // Development aid: the page's console on standard output (standard output otherwise carries only
    // log lines).
    if (const char* console = g_getenv("TOVU_WEBVIEW_CONSOLE"); console && std::strcmp(console, "1") == 0) {
        webkit_settings_set_enable_write_console_messages_to_stdout(settings_.get(), TRUE);
        webkit_settings_set_enable_developer_extras(settings_.get(), TRUE);
    }


    const Icon& icon = context_.default_window_icon;
    if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        icon_ = GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                                static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                                static_cast<int>(icon.width) * 4));
        g_bytes_unref(pixels);
    }

    scheduler_ = std::make_unique<GlibScheduler>();
    if (has_service(platform::ServiceKind::key_value_store)) {
        store_ = std::make_unique<store::StoreService>(data_folder(context_), *scheduler_,
                                                       [this](const platform::json& change) {
                                                           deliver_to_all("store-change", change);
                                                       });
    }
    if (has_service(platform::ServiceKind::notification)) {
        notifications_ready_ = notify_init(context_.config.product_name.c_str());
    }
}

GtkApp::~GtkApp() {
    windows_.clear();
    tray_.reset();
    for (auto& [id, shown] : shown_notifications_) g_signal_handlers_disconnect_by_data(shown.object.get(), this);
    shown_notifications_.clear();
    if (notifications_ready_) notify_uninit();
}

bool GtkApp::has_service(platform::ServiceKind kind) const {
    for (const auto& s : spec_.services)
        if (s.kind == kind) return true;
    return false;
}

Result<void> GtkApp::create_window(const WindowDefinition& definition) {
    auto window = std::make_unique<GtkAppWindow>(*this, definition, web_context_.get(), first_view_);
    if (!window->web_view()) return make_error("the web view of window " + definition.label + " could not be created");
    if (!first_view_) first_view_ = window->web_view();
    std::string url = definition.url;
    if (!url.starts_with("/")) url.insert(url.begin(), '/');
    window->load(std::string(page_origin) + url);
    windows_.push_back(std::move(window));
    return {};
}

int GtkApp::run_event_loop() {
    running_ = true;
    if (!exiting_) gtk_main();
    running_ = false;
    exit_clean_up();
    return exit_code_;
}

void GtkApp::exit_clean_up() {
    if (store_) store_->save_all();
    tray_.reset();  // takes the icon's private folder with it
}

platform::Window* GtkApp::find_window(std::string_view label) {
    for (auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

void GtkApp::exit_app(int code) {
    exit_code_ = code;
    exiting_ = true;
    if (running_) {
        gtk_main_quit();
    } else {
        exit_clean_up();
        platform_.exit_process(code);
    }
}

void GtkApp::print_stdout(std::string_view text) { platform_.write_stdout(text); }

void GtkApp::emit_event(const std::string& event, platform::json payload) {
    struct Delivery {
        GtkApp* app;
        std::string event;
        platform::json payload;
    };
    auto* delivery = new Delivery{this, event, std::move(payload)};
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

void GtkApp::open_in_browser(const std::string& uri) {
    if (!has_service(platform::ServiceKind::opener) || !opener_url_allowed(context_.permissions, uri)) return;
    (void)opener_operation("open_url", platform::json{{"url", uri}});
}

void GtkApp::dispatch(GtkAppWindow& caller, std::string command, platform::json args,
                      std::shared_ptr<platform::Responder> responder) {
    const auto route = platform::route_call(context_.permissions, command, caller.label(), caller.page_is_local());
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

namespace {

using platform::CallArgs;
using platform::json;

Result<json> answer(Result<void> r) {
    if (!r) return make_error(r.error());
    return json(nullptr);
}

json position_json(double x, double y, double scale) {
    return json{{"x", static_cast<int>(std::lround(x * scale))}, {"y", static_cast<int>(std::lround(y * scale))}};
}

json size_json(double width, double height, double scale) {
    return json{{"width", static_cast<int>(std::lround(width * scale))},
                {"height", static_cast<int>(std::lround(height * scale))}};
}

// A monitor as the page sees it: its name, position and size in physical pixels, its scale factor.
GdkWindowState window_state(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    return gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
}

bool is_mapped(GtkWidget* window) { return gtk_widget_get_window(window) && gtk_widget_get_mapped(window); }

// "dark" when the desktop asks applications for a dark look or its GTK theme is a dark one.
const char* desktop_theme() {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    GCharPtr name(theme_name);
    std::string lowered = name ? name.get() : "";
    if (const char* forced = g_getenv("GTK_THEME")) lowered.append(" ").append(forced);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return prefer_dark || lowered.find("dark") != std::string::npos ? "dark" : "light";
}

std::string launch_failure(GError* error, const char* fallback) {
    std::string message = error ? error->message : fallback;
    if (error) g_error_free(error);
    return message;
}

// The desktop's folders, as GLib reads them (XDG variables and xdg-user-dirs).
platform::UserFolders user_folders() {
    platform::UserFolders folders;
    folders.home = g_get_home_dir();
    folders.data = g_get_user_data_dir();
    folders.config = g_get_user_config_dir();
    folders.cache = g_get_user_cache_dir();
    folders.temp = g_get_tmp_dir();
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folders.runtime = runtime;
    if (const char* bin = g_getenv("XDG_BIN_HOME"); bin && *bin) {
        folders.executable = bin;
    } else {
        folders.executable = folders.home + "/.local/bin";
    }
    const std::pair<const char*, GUserDirectory> user_dirs[] = {
        {"audio", G_USER_DIRECTORY_MUSIC},       {"desktop", G_USER_DIRECTORY_DESKTOP},
        {"document", G_USER_DIRECTORY_DOCUMENTS}, {"download", G_USER_DIRECTORY_DOWNLOAD},
        {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    for (const auto& [name, kind] : user_dirs) {
        if (const char* dir = g_get_user_special_dir(kind)) folders.user_dirs.emplace(name, dir);
    }
    return folders;
}

void on_notification_closed(NotifyNotification* notification, gpointer app) {
    static_cast<GtkApp*>(app)->forget_notification(G_OBJECT(notification));
}

// One notification the page asked for: `title`, `body?`, `id?` (i32).
struct NotificationRequest {
    std::optional<std::int32_t> id;
    std::string title;
    std::string body;
};

Result<NotificationRequest> read_notification(const CallArgs& call) {
    NotificationRequest request;
    auto title = call.text("title");
    if (!title) return make_error(title.error());
    request.title = std::move(*title);
    auto body = call.optional_text("body");
    if (!body) return make_error(body.error());
    request.body = body->value_or("");
    auto id = call.optional_integer("id", std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    if (!id) return make_error(id.error());
    if (*id) request.id = static_cast<std::int32_t>(**id);
    return request;
}

}  // namespace

Result<platform::json> GtkApp::call_platform_operation(GtkAppWindow& caller, std::string_view operation,
                                                       const platform::json& args) {
    const auto dot = operation.find('.');
    const std::string_view group = operation.substr(0, dot);
    const std::string_view name = operation.substr(dot + 1);
    if (group == "window") return window_operation(caller, name, args);
    if (group == "webview") return webview_operation(caller, name, args);
    if (group == "event") return event_operation(caller, name, args);
    if (group == "store" && store_) return store_->handle(name, args);
    if (group == "notification" && has_service(platform::ServiceKind::notification)) return notification_operation(name, args);
    if (group == "opener" && has_service(platform::ServiceKind::opener)) return opener_operation(name, args);
    if (group == "application") return application_operation(caller, name, args);
    if (group == "path") return path_operation(name, args);
    if (group == "resources") return resources_operation(name, args);
    // image, menu and tray: a page cannot make native images, menus or notification-area icons here.
    return make_error(not_supported(operation));
}

Result<GtkAppWindow*> GtkApp::target_window(GtkAppWindow& caller, const CallArgs& call, bool web_view) {
    auto label = call.optional_text("label");
    if (!label) return make_error(label.error());
    if (!*label) return &caller;
    auto* target = static_cast<GtkAppWindow*>(find_window(**label));
    if (!target) return make_error(std::string(web_view ? "no web view" : "no window") + " labelled \"" + **label + "\"");
    return target;
}

Result<platform::json> GtkApp::window_operation(GtkAppWindow& caller, std::string_view name, const platform::json& args) {
    const CallArgs call("window." + std::string(name), args);
    if (name == "get_all_windows") {
        platform::json labels = platform::json::array();
        for (auto& w : windows_) labels.push_back(w->label());
        return labels;
    }
    if (name == "activity_name" || name == "scene_identifier") return make_error(not_supported(call.command()));
    auto found = target_window(caller, call, false);
    if (!found) return make_error(found.error());
    GtkAppWindow& target = **found;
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
        auto x = call.i32("x");
        if (!x) return make_error(x.error());
        auto y = call.i32("y");
        if (!y) return make_error(y.error());
        return answer(target.set_position(*x, *y));
    }
    if (name == "set_size") {
        auto w = call.u32("width");
        if (!w) return make_error(w.error());
        auto h = call.u32("height");
        if (!h) return make_error(h.error());
        constexpr std::uint32_t largest = std::numeric_limits<int>::max();
        return answer(target.set_size(static_cast<int>(std::min(*w, largest)), static_cast<int>(std::min(*h, largest))));
    }
    if (name == "set_resizable" || name == "set_always_on_top" || name == "set_ignore_cursor_events") {
        auto v = call.boolean("value");
        if (!v) return make_error(v.error());
        if (name == "set_resizable") return answer(target.set_resizable(*v));
        if (name == "set_always_on_top") return answer(target.set_always_on_top(*v));
        return answer(target.set_ignore_cursor_events(*v));
    }
    if (name == "start_dragging") return answer(target.start_dragging());
    if (name == "internal_toggle_maximize") {
        // A double click on a drag region: only a window the user may resize changes.
        if (gtk_window_get_resizable(window)) {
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
        if (is_mapped(widget)) {
            gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        } else {
            gtk_window_get_position(window, &x, &y);
        }
        return position_json(x, y, scale);
    }
    if (name == "inner_size") return target.inner_size();
    if (name == "outer_size") {
        if (!is_mapped(widget)) return target.inner_size();
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
        return size_json(frame.width, frame.height, scale);
    }
    if (name == "scale_factor") return platform::json(scale);
    if (name == "is_fullscreen") return platform::json((window_state(widget) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (name == "is_minimized") return platform::json((window_state(widget) & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (name == "is_maximized") return platform::json(gtk_window_is_maximized(window) != FALSE);
    if (name == "is_always_on_top") return platform::json((window_state(widget) & GDK_WINDOW_STATE_ABOVE) != 0);
    if (name == "is_focused") return platform::json(gtk_window_is_active(window) != FALSE);
    if (name == "is_decorated") return platform::json(gtk_window_get_decorated(window) != FALSE);
    if (name == "is_resizable" || name == "is_maximizable") {
        // GTK maximises only a window the user may resize.
        return platform::json(gtk_window_get_resizable(window) != FALSE);
    }
    if (name == "is_minimizable") return platform::json(true);  // nothing here turns it off
    if (name == "is_closable") return platform::json(gtk_window_get_deletable(window) != FALSE);
    if (name == "is_enabled") return platform::json(gtk_widget_get_sensitive(widget) != FALSE);
    if (name == "title") {
        const char* title = gtk_window_get_title(window);
        return platform::json(title ? title : "");
    }
    if (name == "theme") return platform::json(desktop_theme());
    if (name == "current_monitor") return target.current_monitor();

    GdkDisplay* display = gtk_widget_get_display(widget);
    if (name == "primary_monitor") {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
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
        auto x = call.i32("x");
        if (!x) return make_error(x.error());
        auto y = call.i32("y");
        if (!y) return make_error(y.error());
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle g{};
            gdk_monitor_get_geometry(monitor, &g);
            const std::int64_t s = gdk_monitor_get_scale_factor(monitor);
            if (*x >= g.x * s && *x < (g.x + std::int64_t{g.width}) * s && *y >= g.y * s &&
                *y < (g.y + std::int64_t{g.height}) * s) {
                return monitor_json(monitor);
            }
        }
        return platform::json(nullptr);
    }
    if (name == "cursor_position") {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (!pointer) return make_error("there is no pointer");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        return position_json(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : scale);
    }
    return make_error(not_supported(call.command()));
}

Result<platform::json> GtkApp::webview_operation(GtkAppWindow& caller, std::string_view name, const platform::json& args) {
    const CallArgs call("webview." + std::string(name), args);
    if (name == "get_all_webviews") {
        // One web view per window, labelled as its window.
        platform::json views = platform::json::array();
        for (auto& w : windows_) views.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
        return views;
    }
    if (name != "position" && name != "size" && name != "toggle_devtools") return make_error(not_supported(call.command()));
    auto found = target_window(caller, call, true);
    if (!found) return make_error(found.error());
    GtkAppWindow& target = **found;
    GtkWidget* view = GTK_WIDGET(target.web_view());
    const double scale = target.scale_factor();
    if (name == "position") {
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(view, target.widget(), 0, 0, &x, &y)) x = y = 0;
        return position_json(x, y, scale);
    }
    if (name == "size") {
        return size_json(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), scale);
    }
    // toggle_devtools: the inspector exists only while developer extras are on (a development run).
    if (!webkit_settings_get_enable_developer_extras(settings_.get())) return make_error(not_supported(call.command()));
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(target.web_view());
    if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
    return platform::json(nullptr);
}

Result<platform::json> GtkApp::event_operation(GtkAppWindow& caller, std::string_view name, const platform::json& args) {
    const CallArgs call("event." + std::string(name), args);
    auto event = call.text("event");
    if (!event) return make_error(event.error());
    const platform::json payload = call.has("payload") ? args.at("payload") : platform::json(nullptr);
    if (name == "listen") {
        caller.listen(*event);
        return platform::json(nullptr);
    }
    if (name == "unlisten") {
        caller.unlisten(*event);
        return platform::json(nullptr);
    }
    if (name == "emit") {
        deliver_to_all(*event, payload);
        return platform::json(nullptr);
    }
    if (name == "emit_to") {
        auto target = call.text("target");
        if (!target) return make_error(target.error());
        if (auto* w = static_cast<GtkAppWindow*>(find_window(*target)); w && w->listens_for(*event)) w->deliver(*event, payload);
        return platform::json(nullptr);
    }
    return make_error(not_supported(call.command()));
}

void GtkApp::forget_notification(GObject* notification) {
    for (auto it = shown_notifications_.begin(); it != shown_notifications_.end(); ++it) {
        if (it->second.object.get() == notification) {
            g_signal_handlers_disconnect_by_data(notification, this);
            shown_notifications_.erase(it);
            return;
        }
    }
}

Result<void> GtkApp::show_notification(std::int32_t id, const std::string& title, const std::string& body) {
    // A notification with the id of one still shown replaces it in place.
    GObjectPtr<GObject> object;
    if (auto it = shown_notifications_.find(id); it != shown_notifications_.end()) {
        object = it->second.object;
        notify_notification_update(NOTIFY_NOTIFICATION(object.get()), title.c_str(), body.c_str(), nullptr);
    } else {
        object = GObjectPtr<GObject>(G_OBJECT(notify_notification_new(title.c_str(), body.c_str(), nullptr)));
        notify_notification_set_app_name(NOTIFY_NOTIFICATION(object.get()), context_.config.product_name.c_str());
    }
    GError* error = nullptr;
    if (!notify_notification_show(NOTIFY_NOTIFICATION(object.get()), &error)) {
        return make_error(launch_failure(error, "the notification could not be shown"));
    }
    if (!shown_notifications_.contains(id)) {
        g_signal_connect(object.get(), "closed", G_CALLBACK(on_notification_closed), this);
        shown_notifications_.emplace(id, ShownNotification{title, body, object});
    } else {
        shown_notifications_[id].title = title;
        shown_notifications_[id].body = body;
    }
    return {};
}

void GtkApp::close_notifications(const std::vector<std::int64_t>* ids) {
    std::vector<GObjectPtr<GObject>> closing;
    for (auto& [id, shown] : shown_notifications_) {
        if (!ids || std::find(ids->begin(), ids->end(), id) != ids->end()) closing.push_back(shown.object);
    }
    for (auto& object : closing) {
        forget_notification(object.get());
        GError* error = nullptr;
        // One the daemon already took down is gone either way.
        if (!notify_notification_close(NOTIFY_NOTIFICATION(object.get()), &error) && error) g_error_free(error);
    }
}

Result<platform::json> GtkApp::notification_operation(std::string_view name, const platform::json& args) {
    const CallArgs call("notification." + std::string(name), args);
    const char* permission = notifications_ready_ ? "granted" : "denied";
    if (name == "is_permission_granted") return platform::json(notifications_ready_);
    if (name == "request_permission" || name == "permission_state" || name == "check_permissions") {
        return platform::json(permission);
    }
    if (name == "notify" || name == "show" || name == "batch") {
        std::vector<NotificationRequest> requests;
        if (name == "batch") {
            auto list = call.value("notifications");
            if (!list) return make_error(list.error());
            if (!list->is_array()) {
                return call.invalid("notifications",
                                    "invalid type: " + platform::describe_unexpected(*list) + ", expected a sequence");
            }
            for (const auto& item : *list) {
                auto request = read_notification(CallArgs(call.command(), item));
                if (!request) return make_error(request.error());
                requests.push_back(std::move(*request));
            }
        } else {
            auto request = read_notification(call);
            if (!request) return make_error(request.error());
            requests.push_back(std::move(*request));
        }
        if (!notifications_ready_) return make_error("the notification service is not available");
        for (auto& request : requests) {
            if (!request.id) {
                do {
                    last_notification_id_ = last_notification_id_ == std::numeric_limits<std::int32_t>::max()
                                                ? 1
                                                : last_notification_id_ + 1;
                } while (shown_notifications_.contains(last_notification_id_));
                request.id = last_notification_id_;
            }
            if (auto shown = show_notification(*request.id, request.title, request.body); !shown) {
                return make_error(shown.error());
            }
        }
        return platform::json(nullptr);
    }
    if (name == "active") {
        platform::json list = platform::json::array();
        for (const auto& [id, shown] : shown_notifications_) {
            list.push_back({{"id", id}, {"title", shown.title}, {"body", shown.body}});
        }
        return list;
    }
    if (name == "pending") return platform::json::array();  // nothing is scheduled here
    if (name == "cancel" || name == "remove_active") {
        // Nothing waits to be shown, so a cancel takes down the notifications with those ids that are
        // still shown; remove_active without ids takes down all of them.
        constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
        if (name == "remove_active" && !call.has("notifications")) {
            close_notifications(nullptr);
            return platform::json(nullptr);
        }
        auto ids = call.integers("notifications", min, max);
        if (!ids) return make_error(ids.error());
        close_notifications(&*ids);
        return platform::json(nullptr);
    }
    // register_action_types, register_listener and the channels belong to mobile systems.
    return make_error(not_supported(call.command()));
}

Result<platform::json> GtkApp::opener_operation(std::string_view name, const platform::json& args) {
    const CallArgs call("opener." + std::string(name), args);
    if (name == "open_url") {
        auto url = call.text("url");
        if (!url) return make_error(url.error());
        if (!opener_url_allowed(context_.permissions, *url)) return make_error("URL is outside the opener's scope: " + *url);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
            return make_error(launch_failure(error, "no application can open the address"));
        }
        return platform::json(nullptr);
    }
    if (name == "reveal_in_folder") {
        auto path = call.text("path");
        if (!path) return make_error(path.error());
        std::error_code ec;
        auto full = std::filesystem::absolute(*path, ec);
        if (ec || !std::filesystem::exists(full, ec)) return make_error("no such file: " + *path);
        GCharPtr uri(g_filename_to_uri(full.parent_path().c_str(), nullptr, nullptr));
        GError* error = nullptr;
        if (!uri || !g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
            return make_error(launch_failure(error, "the folder could not be opened"));
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported(call.command()));
}

Result<platform::json> GtkApp::application_operation(GtkAppWindow& caller, std::string_view name,
                                                     const platform::json& args) {
    const CallArgs call("application." + std::string(name), args);
    if (name == "version") return platform::json(context_.config.version);
    if (name == "name") return platform::json(context_.config.product_name);
    if (name == "identifier") return platform::json(context_.config.identifier);
    if (name == "shell_version") return platform::json(context_.config.version);  // the shell ships with the app
    if (name == "bundle_type") return platform::json(nullptr);                    // not run from a bundle
    if (name == "supports_multiple_windows") return platform::json(true);
    if (name == "register_listener") {
        auto event = call.text("event");
        if (!event) return make_error(event.error());
        const std::uint32_t id = ++last_app_listener_;
        app_listeners_.emplace(id, std::make_pair(caller.label(), *event));
        return platform::json(id);
    }
    if (name == "remove_listener") {
        auto event = call.text("event");
        if (!event) return make_error(event.error());
        auto id = call.u32("id");
        if (!id) return make_error(id.error());
        if (auto it = app_listeners_.find(*id); it != app_listeners_.end() && it->second.second == *event) {
            app_listeners_.erase(it);
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported(call.command()));
}

Result<platform::json> GtkApp::path_operation(std::string_view name, const platform::json& args) {
    const CallArgs call("path." + std::string(name), args);
    if (name == "resolve_directory") {
        auto directory = call.text("directory");
        if (!directory) return make_error(directory.error());
        const auto& names = platform::known_folder_names();
        if (std::find(names.begin(), names.end(), *directory) == names.end()) {
            std::string reason = "unknown variant `" + *directory + "`, expected one of ";
            for (std::size_t i = 0; i < names.size(); ++i) reason.append(i ? ", `" : "`").append(names[i]).append("`");
            return call.invalid("directory", reason);
        }
        auto path = call.optional_text("path");
        if (!path) return make_error(path.error());
        auto folder = platform::resolve_known_folder(*directory, user_folders(), context_.config.identifier);
        if (!folder) return make_error(folder.error());
        if (!*path) return platform::json(*folder);
        return platform::json(platform::join_paths({*folder, **path}));
    }
    if (name == "resolve" || name == "join") {
        auto paths = call.texts("paths");
        if (!paths) return make_error(paths.error());
        if (name == "join") return platform::json(platform::join_paths(*paths));
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (ec) return make_error("the current folder is not known: " + ec.message());
        return platform::json(platform::resolve_paths(*paths, cwd.string()));
    }
    if (name != "normalize" && name != "dirname" && name != "extname" && name != "basename" && name != "is_absolute") {
        return make_error(not_supported(call.command()));
    }
    auto path = call.text("path");
    if (!path) return make_error(path.error());
    if (name == "normalize") return platform::json(platform::normalize_path(*path));
    if (name == "dirname") return platform::json(platform::path_dirname(*path));
    if (name == "extname") return platform::json(platform::path_extname(*path));
    if (name == "is_absolute") return platform::json(platform::path_is_absolute(*path));
    auto ext = call.optional_text("ext");
    if (!ext) return make_error(ext.error());
    return platform::json(platform::path_basename(*path, ext->value_or("")));
}

Result<platform::json> GtkApp::resources_operation(std::string_view name, const platform::json& args) {
    const CallArgs call("resources." + std::string(name), args);
    if (name != "close") return make_error(not_supported(call.command()));
    auto rid = call.rid("rid");
    if (!rid) return make_error(rid.error());
    // The only resources are the store files, and a file's rid holds for the whole process in every
    // window: closing it from one page leaves the file open for the others.
    if (!store_ || !store_->is_open(*rid)) return make_error("no resource has rid " + std::to_string(*rid));
    return platform::json(nullptr);
}

}  // namespace tovu::gtk
