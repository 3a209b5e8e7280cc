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
#include <filesystem>
#include <map>

#include "config/permissions.h"
#include "platform/bridge_route.h"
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

std::string not_supported(std::string_view operation) {
    return std::string(operation) + " is not supported on this platform";
}

std::string arg_error(std::string_view operation, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(operation).append("`: ").append(reason);
    return text;
}

Result<std::string> string_arg(std::string_view operation, const platform::json& args, const char* key) {
    if (!args.is_object() || !args.contains(key)) {
        return make_error(arg_error(operation, key, std::string("command ") + std::string(operation) +
                                                        " missing required key " + key));
    }
    if (!args[key].is_string()) {
        return make_error(arg_error(operation, key, "invalid type: " + std::string(args[key].type_name()) + ", expected a string"));
    }
    return args[key].get<std::string>();
}

Result<bool> bool_arg(std::string_view operation, const platform::json& args, const char* key) {
    if (!args.is_object() || !args.contains(key)) {
        return make_error(arg_error(operation, key, std::string("command ") + std::string(operation) +
                                                        " missing required key " + key));
    }
    if (!args[key].is_boolean()) {
        return make_error(arg_error(operation, key, "invalid type: " + std::string(args[key].type_name()) + ", expected a boolean"));
    }
    return args[key].get<bool>();
}

Result<int> int_arg(std::string_view operation, const platform::json& args, const char* key) {
    if (!args.is_object() || !args.contains(key)) {
        return make_error(arg_error(operation, key, std::string("command ") + std::string(operation) +
                                                        " missing required key " + key));
    }
    const auto& v = args[key];
    if (!v.is_number()) {
        return make_error(arg_error(operation, key, "invalid type: " + std::string(v.type_name()) + ", expected a number"));
    }
    double d = v.get<double>();
    if (!std::isfinite(d) || d < -1e7 || d > 1e7) return make_error(arg_error(operation, key, "number out of range"));
    return static_cast<int>(std::lround(d));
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
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme, serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    settings_ = GObjectPtr<WebKitSettings>(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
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

    jsc_context_ = GObjectPtr<JSCContext>(jsc_context_new());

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

Result<platform::json> GtkApp::call_platform_operation(GtkAppWindow& caller, std::string_view operation,
                                                       const platform::json& args) {
    const auto dot = operation.find('.');
    const std::string_view group = operation.substr(0, dot);
    const std::string_view name = operation.substr(dot + 1);
    if (group == "window") return window_operation(caller, name, args);
    if (group == "event") return event_operation(caller, name, args);
    if (group == "store" && store_) return store_->handle(name, args);
    if (group == "notification" && has_service(platform::ServiceKind::notification)) return notification_operation(name, args);
    if (group == "opener" && has_service(platform::ServiceKind::opener)) return opener_operation(name, args);
    if (group == "application") return app_operation(name, args);
    return make_error(not_supported(operation));
}

Result<platform::json> GtkApp::window_operation(GtkAppWindow& caller, std::string_view name, const platform::json& args) {
    const std::string operation = "window." + std::string(name);
    GtkAppWindow* target = &caller;
    if (args.is_object() && args.contains("label")) {
        auto label = string_arg(operation, args, "label");
        if (!label) return make_error(label.error());
        target = static_cast<GtkAppWindow*>(find_window(*label));
        if (!target) return make_error("window not found: " + *label);
    }
    auto done = [](Result<void> r) -> Result<platform::json> {
        if (!r) return make_error(r.error());
        return platform::json(nullptr);
    };
    if (name == "get_all_windows") {
        platform::json labels = platform::json::array();
        for (auto& w : windows_) labels.push_back(w->label());
        return labels;
    }
    if (name == "show") return done(target->show());
    if (name == "hide") return done(target->hide());
    if (name == "set_focus") return done(target->focus());
    if (name == "is_visible") {
        auto v = target->is_visible();
        if (!v) return make_error(v.error());
        return platform::json(*v);
    }
    if (name == "set_position") {
        auto x = int_arg(operation, args, "x");
        if (!x) return make_error(x.error());
        auto y = int_arg(operation, args, "y");
        if (!y) return make_error(y.error());
        return done(target->set_position(*x, *y));
    }
    if (name == "set_size") {
        auto w = int_arg(operation, args, "width");
        if (!w) return make_error(w.error());
        auto h = int_arg(operation, args, "height");
        if (!h) return make_error(h.error());
        return done(target->set_size(*w, *h));
    }
    if (name == "set_resizable" || name == "set_always_on_top" || name == "set_ignore_cursor_events") {
        auto v = bool_arg(operation, args, "value");
        if (!v) return make_error(v.error());
        if (name == "set_resizable") return done(target->set_resizable(*v));
        if (name == "set_always_on_top") return done(target->set_always_on_top(*v));
        return done(target->set_ignore_cursor_events(*v));
    }
    if (name == "start_dragging") return done(target->start_dragging());
    if (name == "outer_position") return target->outer_position();
    if (name == "inner_size" || name == "outer_size") return target->inner_size();
    if (name == "scale_factor") return platform::json(target->scale_factor());
    if (name == "current_monitor" || name == "primary_monitor") return target->current_monitor();
    if (name == "is_resizable") return platform::json(gtk_window_get_resizable(GTK_WINDOW(target->widget())) != FALSE);
    if (name == "is_decorated") return platform::json(gtk_window_get_decorated(GTK_WINDOW(target->widget())) != FALSE);
    if (name == "is_focused") return platform::json(gtk_window_is_active(GTK_WINDOW(target->widget())) != FALSE);
    if (name == "title") return platform::json(gtk_window_get_title(GTK_WINDOW(target->widget())));
    return make_error(not_supported(operation));
}

Result<platform::json> GtkApp::event_operation(GtkAppWindow& caller, std::string_view name, const platform::json& args) {
    const std::string operation = "event." + std::string(name);
    auto event = string_arg(operation, args, "event");
    if (!event) return make_error(event.error());
    const platform::json payload = args.contains("payload") ? args["payload"] : platform::json(nullptr);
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
        auto target = string_arg(operation, args, "target");
        if (!target) return make_error(target.error());
        if (auto* w = static_cast<GtkAppWindow*>(find_window(*target)); w && w->listens_for(*event)) w->deliver(*event, payload);
        return platform::json(nullptr);
    }
    return make_error(not_supported(operation));
}

Result<platform::json> GtkApp::notification_operation(std::string_view name, const platform::json& args) {
    const std::string operation = "notification." + std::string(name);
    if (name == "is_permission_granted") return platform::json(notifications_ready_);
    if (name == "request_permission" || name == "permission_state") {
        return platform::json(notifications_ready_ ? "granted" : "denied");
    }
    if (name == "notify" || name == "show") {
        auto title = string_arg(operation, args, "title");
        if (!title) return make_error(title.error());
        std::string body;
        if (args.contains("body") && !args["body"].is_null()) {
            auto b = string_arg(operation, args, "body");
            if (!b) return make_error(b.error());
            body = *b;
        }
        if (!notifications_ready_) return make_error("the notification service is not available");
        NotifyNotification* n = notify_notification_new(title->c_str(), body.c_str(), nullptr);
        notify_notification_set_app_name(n, context_.config.product_name.c_str());
        GError* error = nullptr;
        gboolean shown = notify_notification_show(n, &error);
        g_object_unref(n);
        if (!shown) {
            std::string message = error ? error->message : "the notification could not be shown";
            if (error) g_error_free(error);
            return make_error(message);
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported(operation));
}

Result<platform::json> GtkApp::opener_operation(std::string_view name, const platform::json& args) {
    const std::string operation = "opener." + std::string(name);
    if (name == "open_url") {
        auto url = string_arg(operation, args, "url");
        if (!url) return make_error(url.error());
        if (!opener_url_allowed(context_.permissions, *url)) return make_error("Not allowed to open url " + *url);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
            std::string message = error ? error->message : "no application can open the address";
            if (error) g_error_free(error);
            return make_error(message);
        }
        return platform::json(nullptr);
    }
    if (name == "reveal_in_folder") {
        auto path = string_arg(operation, args, "path");
        if (!path) return make_error(path.error());
        std::error_code ec;
        auto full = std::filesystem::absolute(*path, ec);
        if (ec || !std::filesystem::exists(full, ec)) return make_error("no such file: " + *path);
        GCharPtr uri(g_filename_to_uri(full.parent_path().c_str(), nullptr, nullptr));
        GError* error = nullptr;
        if (!uri || !g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
            std::string message = error ? error->message : "the folder could not be opened";
            if (error) g_error_free(error);
            return make_error(message);
        }
        return platform::json(nullptr);
    }
    return make_error(not_supported(operation));
}

Result<platform::json> GtkApp::app_operation(std::string_view name, const platform::json&) {
    if (name == "version") return platform::json(context_.config.version);
    if (name == "name") return platform::json(context_.config.product_name);
    if (name == "identifier") return platform::json(context_.config.identifier);
    if (name == "shell_version") return platform::json(context_.config.version);
    if (name == "bundle_type") return platform::json(nullptr);
    if (name == "supports_multiple_windows") return platform::json(true);
    return make_error(not_supported("application." + std::string(name)));
}

}  // namespace tovu::gtk
