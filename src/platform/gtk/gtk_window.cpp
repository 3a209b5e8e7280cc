#include "platform/gtk/gtk_window.h"

#include <cmath>
#include <string_view>

#include "platform/gtk/app_scheme.h"
#include "platform/gtk/geometry_json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/renderer_workaround.h"
#include "platform/gtk/script_dialog.h"
#include "platform/json_depth.h"

namespace tovu::gtk {

namespace {

// The script world that holds the bridge's message handler. The page's own scripts, and every frame's,
// run in the page's world, where no handler exists: only the relay below, injected into the top frame
// alone, runs in this world. A frame inside the page (a srcdoc or sandboxed one among them) therefore
// cannot reach the shell.
constexpr const char* bridge_world = "tovu-bridge";

// The events that carry calls and replies between the page's world and the bridge's. Both worlds
// share the document; an event's detail is a text, which passes between worlds as it is: the call's
// id, a colon and the call's text; the reply's id, a colon, "+" (answered) or "-" (failed) and the text.
constexpr const char* relay_script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovu;
  const reply = (id, ok, text) =>
    document.dispatchEvent(new CustomEvent("tovu-bridge-reply", { detail: id + ":" + (ok ? "+" : "-") + text }));
  document.addEventListener("tovu-bridge-call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    event.preventDefault();  // taken
    const colon = detail.indexOf(":");
    const id = detail.slice(0, colon);
    if (!handler) return reply(id, false, "bridge unavailable");
    handler.postMessage(detail.slice(colon + 1)).then(
      (text) => reply(id, true, String(text)),
      (error) => reply(id, false, String(error)));
  });
})();)JS";

// The page's end of the bridge, injected into the top frame before any of the page's scripts.
std::string bridge_script(const std::string& label) {
    std::string script = R"JS((() => {
  const calls = new Map();
  let last = 0;
  document.addEventListener("tovu-bridge-reply", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const colon = detail.indexOf(":");
    const call = calls.get(detail.slice(0, colon));
    if (!call) return;
    calls.delete(detail.slice(0, colon));
    const text = detail.slice(colon + 2);
    if (detail[colon + 1] === "+") call.resolve(text);
    else call.reject(text);
  });
  const bridge = {
    label: )JS";
    script += platform::json(label).dump();
    script += R"JS(,
    post(text) {
      return new Promise((resolve, reject) => {
        const id = String(++last);
        calls.set(id, { resolve, reject });
        const call = new CustomEvent("tovu-bridge-call", { detail: id + ":" + String(text), cancelable: true });
        if (document.dispatchEvent(call) && calls.delete(id)) reject("bridge unavailable");
      });
    },
    onEvent: null,
    dispatch(envelope) { if (typeof bridge.onEvent === "function") bridge.onEvent(envelope); },
  };
  Object.defineProperty(window, "__tovuBridge", { value: bridge, enumerable: false, configurable: false, writable: false });
})();)JS";
    return script;
}

// Tells the page that it renders on a GPU: the class "accelerated" on its html element (animations
// that would cost a full software repaint every frame choose cheaper forms without it). At document
// start the element does not exist yet.
constexpr const char* accelerated_script = R"JS((() => {
  const mark = () => document.documentElement.classList.add("accelerated");
  if (document.documentElement) return mark();
  new MutationObserver((_, observer) => {
    if (!document.documentElement) return;
    observer.disconnect();
    mark();
  }).observe(document, { childList: true });
})();)JS";

class Reply final : public platform::Responder {
  public:
    // The answer is made in the context the message arrived in.
    Reply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::ref(context)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() override {
        if (reply_) {
            answer(R"({"ok":false,"error":"the call was dropped"})");
        }
    }
    void resolve(platform::json value) override {
        platform::json out = {{"ok", true}, {"value", std::move(value)}};
        answer(out.dump(-1, ' ', false, platform::json::error_handler_t::replace));
    }
    void reject(std::string error) override {
        platform::json out = {{"ok", false}, {"error", std::move(error)}};
        answer(out.dump(-1, ' ', false, platform::json::error_handler_t::replace));
    }

  private:
    void answer(const std::string& text) {
        if (!reply_) return;
        GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), value.get());
        reply_.reset();
    }
    GlibPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
    GObjectPtr<JSCContext> context_;
};

class GtkCloseRequest final : public platform::CloseRequest {
  public:
    void prevent() override { prevented = true; }
    bool prevented = false;
};

}  // namespace

GtkAppWindow::GtkAppWindow(GtkApp& app, const WindowDefinition& d, WebKitWebContext* context,
                           WebKitWebView* related)
    : app_(app),
      label_(d.label),
      resizable_(d.resizable),
      width_(static_cast<int>(d.width)),
      height_(static_cast<int>(d.height)) {
    if (d.min_width) min_width_ = static_cast<int>(*d.min_width);
    if (d.min_height) min_height_ = static_cast<int>(*d.min_height);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(window_);
    gtk_window_set_title(win, d.title.c_str());
    gtk_window_set_decorated(win, d.decorations);
    gtk_window_set_keep_above(win, d.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, d.skip_taskbar);
    gtk_window_set_skip_pager_hint(win, d.skip_taskbar);
    gtk_window_set_accept_focus(win, TRUE);
    gtk_window_set_focus_on_map(win, d.focus);
    gtk_window_set_default_size(win, width_, height_);
    // GTK's own non-resizable mode takes its fixed size from the web view's natural size, which
    // follows the page laid out at the window's previous width: the size is held by the geometry
    // hints instead (apply_size_request).
    gtk_window_set_resizable(win, TRUE);
    if (d.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    gtk_window_set_icon(win, app.default_icon_pixbuf());
    screen_ = gtk_widget_get_screen(window_);
    if (d.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen_)) gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(on_draw_transparent), nullptr);
    }

    content_manager_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
    GlibPtr<WebKitUserScript, webkit_user_script_unref> relay(webkit_user_script_new_for_world(
        relay_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        bridge_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_manager_.get(), relay.get());
    GlibPtr<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(bridge_script(label_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_manager_.get(), script.get());
    if (has_render_node()) {
        GlibPtr<WebKitUserScript, webkit_user_script_unref> accelerated(
            webkit_user_script_new(accelerated_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content_manager_.get(), accelerated.get());
    }
    g_signal_connect(content_manager_.get(), "script-message-with-reply-received::tovu",
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), "tovu",
                                                                           bridge_world);

    if (related) {
        // A related view shares the first one's web process but not, by itself, its settings.
        web_view_ = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content_manager_.get(),
            "settings", app.web_settings(), "website-policies", app.website_policies(), nullptr));
    } else {
        web_view_ = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_manager_.get(),
            "settings", app.web_settings(), "website-policies", app.website_policies(), nullptr));
    }
    if (d.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web_view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    apply_size_request();

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(web_view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(web_view_, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view_, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
    own_script_dialogs(web_view_, win);

    gtk_widget_show(GTK_WIDGET(web_view_));
    gtk_widget_realize(window_);
    if (d.visible) gtk_widget_show(window_);
}

GtkAppWindow::~GtkAppWindow() {
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    g_signal_handlers_disconnect_by_data(screen_, this);
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(web_view_, this);
        gtk_widget_destroy(window_);
    }
}

void GtkAppWindow::apply_size_request() {
    // A window the user cannot resize has exactly the size last given to it: its geometry hints say so
    // (min = max). GTK's non-resizable mode would take them from the web view's natural size, the page
    // laid out at the window's old width (a window narrowed from 700 kept min = max = 700 and went on
    // taking clicks over the panel's empty strip). One the user can resize keeps only its minimum.
    GdkGeometry hints{};
    if (!resizable_) {
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), width_, height_);
        hints.min_width = hints.max_width = width_;
        hints.min_height = hints.max_height = height_;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    } else {
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), -1, -1);
        hints.min_width = min_width_.value_or(0);
        hints.min_height = min_height_.value_or(0);
        gtk_window_set_geometry_hints(
            GTK_WINDOW(window_), nullptr, &hints,
            min_width_ || min_height_ ? GDK_HINT_MIN_SIZE : static_cast<GdkWindowHints>(0));
    }
}

void GtkAppWindow::load(const std::string& uri) {
    webkit_web_view_load_uri(web_view_, uri.c_str());
}

bool GtkAppWindow::page_is_local() const {
    const char* uri = webkit_web_view_get_uri(web_view_);
    return uri != nullptr && std::string_view(uri).starts_with(app_page_prefix);
}

Result<void> GtkAppWindow::show() {
    if (gtk_widget_get_visible(window_)) return {};
    if (hidden_at_) gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
    gtk_widget_show(window_);
    apply_input_shape();
    return {};
}

Result<void> GtkAppWindow::hide() {
    if (!gtk_widget_get_visible(window_)) return {};
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    hidden_at_ = std::make_pair(x, y);
    gtk_widget_hide(window_);
    return {};
}

Result<void> GtkAppWindow::focus() {
    gtk_window_present_with_time(GTK_WINDOW(window_), gtk_get_current_event_time());
    return {};
}

Result<bool> GtkAppWindow::is_visible() {
    return gtk_widget_get_visible(window_) != FALSE;
}

double GtkAppWindow::scale_factor() const {
    return gtk_widget_get_scale_factor(window_);
}

Result<void> GtkAppWindow::set_position(int x, int y) {
    const double scale = scale_factor();
    const int lx = static_cast<int>(std::lround(x / scale));
    const int ly = static_cast<int>(std::lround(y / scale));
    gtk_window_move(GTK_WINDOW(window_), lx, ly);
    hidden_at_ = std::make_pair(lx, ly);
    return {};
}

Result<void> GtkAppWindow::set_size(int width, int height) {
    if (width <= 0 || height <= 0) return make_error("the window size must be positive");
    width_ = width;
    height_ = height;
    apply_size_request();
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    return {};
}

Result<void> GtkAppWindow::set_resizable(bool value) {
    resizable_ = value;
    apply_size_request();
    return {};
}

Result<void> GtkAppWindow::set_always_on_top(bool value) {
    gtk_window_set_keep_above(GTK_WINDOW(window_), value);
    return {};
}

Result<void> GtkAppWindow::set_ignore_cursor_events(bool value) {
    ignore_cursor_ = value;
    apply_input_shape();
    return {};
}

Result<void> GtkAppWindow::set_input_region(std::optional<std::vector<platform::Rectangle>> region) {
    input_region_ = std::move(region);
    apply_input_shape();
    return {};
}

void GtkAppWindow::apply_input_shape() {
    // The X server sends the pointer's events to the window under this one wherever the shape leaves
    // a hole: nowhere while the cursor is ignored, where the page draws what takes the pointer while
    // it says so, else the whole window. The shape is in the window's logical pixels (GDK scales it).
    // Without a compositor the transparent parts show black, so the user sees the whole window: it
    // takes the pointer everywhere then (a click on the black would reach a window nobody can see),
    // and the page's region, kept, applies again when the screen is composited.
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (!gdk_window) return;
    const bool page_region = input_region_ && gdk_screen_is_composited(screen_);
    if (!ignore_cursor_ && !page_region) {
        gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
        return;
    }
    GlibPtr<cairo_region_t, cairo_region_destroy> shape(cairo_region_create());
    if (!ignore_cursor_) {
        for (const platform::Rectangle& r : *input_region_) {
            const cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
            if (r.width > 0 && r.height > 0) cairo_region_union_rectangle(shape.get(), &box);
        }
    }
    gdk_window_input_shape_combine_region(gdk_window, shape.get(), 0, 0);
}

void GtkAppWindow::on_composited_changed(GdkScreen*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->apply_input_shape();
}

Result<void> GtkAppWindow::start_dragging() {
    if (!primary_press_) return make_error("no pointer press to drag from");
    const GdkEventButton& press = primary_press_.get()->button;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root), press.time);
    // The window manager takes the move and its button release, so the web view never sees the
    // button go up: it then took the next press for a second button on a held one and the page got
    // no pointerdown (her first click after a move did nothing). The view is told the button went up.
    GdkEventPtr release(gdk_event_copy(primary_press_.get()));
    release.get()->type = GDK_BUTTON_RELEASE;
    release.get()->button.state |= GDK_BUTTON1_MASK << (press.button - 1);
    gtk_widget_event(GTK_WIDGET(web_view_), release.get());
    primary_press_.reset();
    return {};
}

Result<platform::json> GtkAppWindow::outer_position() {
    const double scale = scale_factor();
    int x = 0, y = 0;
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (gdk_window && gtk_widget_get_visible(window_)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        x = frame.x;
        y = frame.y;
    } else {
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    }
    return position_json(x, y, scale);
}

Result<platform::json> GtkAppWindow::inner_size() {
    const double scale = scale_factor();
    int w = gtk_widget_get_allocated_width(window_), h = gtk_widget_get_allocated_height(window_);
    return size_json(w, h, scale);
}

platform::json GtkAppWindow::current_monitor() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return nullptr;
    return monitor_json(monitor);
}

void GtkAppWindow::deliver(const std::string& event, const platform::json& payload) {
    platform::json envelope = {{"event", event}, {"payload", payload}};
    std::string script = "window.__tovuBridge&&window.__tovuBridge.dispatch(" +
                         envelope.dump(-1, ' ', false, platform::json::error_handler_t::replace) + ")";
    webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkAppWindow::emit_window_event(platform::WindowEventKind kind, platform::CloseRequest* close) {
    app_.window_event(*this, platform::WindowEvent{kind, close});
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    GtkCloseRequest request;
    window->emit_window_event(platform::WindowEventKind::close_requested, &request);
    // A close that no handler prevented would destroy the window; this shell never lets a window go
    // while the process runs, so it only hides it in that case as well.
    if (!request.prevented) (void)window->hide();
    return TRUE;
}

gboolean GtkAppWindow::on_draw_transparent(GtkWidget*, cairo_t* cr, gpointer) {
    // GTK never clears an app-paintable window, and the web view paints its frame over what is there
    // (OVER): without this, whatever the page took away stays on screen wherever the surface is kept
    // from one frame to the next (GDK's GL drawing on a GPU). The clip is the damaged area.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;  // the web view draws next
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window->window_), &x, &y);
    (void)event;
    auto position = std::make_pair(x, y);
    if (window->last_position_ != position) {
        window->last_position_ = position;
        window->emit_window_event(platform::WindowEventKind::moved, nullptr);
        if (window->listens_for("window-moved")) {
            auto outer = window->outer_position();
            if (outer) window->deliver("window-moved", *outer);
        }
    }
    return FALSE;
}

gboolean GtkAppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
        window->primary_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    }
    return FALSE;
}

gboolean GtkAppWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && window->primary_press_) {
        window->primary_press_.reset();
    }
    return FALSE;
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    auto responder = std::make_shared<Reply>(reply, jsc_value_get_context(message));
    if (!jsc_value_is_string(message)) {
        responder->reject("a bridge message must be a JSON text");
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(message));
    // Copying, storing and printing a value recurse once per level: a deep one would end the process.
    if (!platform::json_depth_within(text.get())) {
        responder->reject("a bridge message must not nest deeper than " +
                          std::to_string(platform::max_json_depth) + " levels");
        return TRUE;
    }
    auto parsed = platform::json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        responder->reject("a bridge message must be an object with a command name");
        return TRUE;
    }
    platform::json args = parsed.contains("args") ? parsed["args"] : platform::json::object();
    window->app_.dispatch(*window, parsed["cmd"].get<std::string>(), std::move(args), responder);
    return TRUE;
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.starts_with(app_page_prefix)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Pages never leave the app's origin: a link that opens elsewhere goes to the default browser.
    if (webkit_navigation_action_is_user_gesture(action) &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        window->app_.open_in_browser(*window, std::string(target));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has no listeners yet, and takes the pointer everywhere until it says otherwise.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<GtkAppWindow*>(self);
    window->listened_.clear();
    if (window->input_region_) (void)window->set_input_region(std::nullopt);
}

gboolean GtkAppWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
    return TRUE;  // the page draws its own menu
}

}  // namespace tovu::gtk
