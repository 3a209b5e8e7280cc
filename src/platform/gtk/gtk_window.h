#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/windows.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/operation_check.h"
#include "platform/platform.h"

namespace tovu::gtk {

class GtkApp;

using GdkEventPtr = GlibPtr<GdkEvent, gdk_event_free>;

// One toplevel window with its web view, made from a WindowDefinition.
class GtkAppWindow final : public platform::Window {
  public:
    GtkAppWindow(GtkApp& app, const WindowDefinition& definition, WebKitWebContext* context,
                 WebKitWebView* related);
    ~GtkAppWindow() override;
    GtkAppWindow(const GtkAppWindow&) = delete;
    GtkAppWindow& operator=(const GtkAppWindow&) = delete;

    const std::string& label() const override { return label_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> focus() override;
    Result<bool> is_visible() override;

    // Window operations a page may ask for (positions in physical pixels, sizes in logical ones).
    Result<void> set_position(int x, int y);
    Result<void> set_size(int width, int height);
    Result<void> set_resizable(bool value);
    bool resizable() const { return resizable_; }
    Result<void> set_always_on_top(bool value);
    Result<void> set_ignore_cursor_events(bool value);
    // Where the window takes the pointer, from its page: nullopt for the whole window. Ignoring the
    // cursor wins over it; on a screen that is not composited the whole window takes the pointer
    // instead, and the page's region applies again once it is.
    Result<void> set_input_region(std::optional<std::vector<platform::Rectangle>> region);
    Result<void> start_dragging();
    Result<platform::json> outer_position();
    Result<platform::json> inner_size();
    double scale_factor() const;
    platform::json current_monitor();

    void load(const std::string& uri);
    bool page_is_local() const;
    bool listens_for(const std::string& event) const { return listened_.count(event) > 0; }
    void listen(const std::string& event) { listened_.insert(event); }
    void unlisten(const std::string& event) { listened_.erase(event); }
    void deliver(const std::string& event, const platform::json& payload);

    GtkWidget* widget() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

  private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_draw_transparent(GtkWidget*, cairo_t* cr, gpointer);
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer);
    static void on_composited_changed(GdkScreen*, gpointer self);

    void apply_size_request();
    void apply_input_shape();
    void emit_window_event(platform::WindowEventKind kind, platform::CloseRequest* close);

    GtkApp& app_;
    std::string label_;
    bool resizable_;
    int width_;
    int height_;
    std::optional<int> min_width_;
    std::optional<int> min_height_;
    GtkWidget* window_ = nullptr;        // owned by GTK's toplevel list; destroyed in the destructor
    GdkScreen* screen_ = nullptr;        // the display's, which outlives the window
    WebKitWebView* web_view_ = nullptr;  // a child of window_
    GObjectPtr<WebKitUserContentManager> content_manager_;
    std::set<std::string> listened_;
    // Where the window stood when it was hidden, so that showing it again puts it back there.
    std::optional<std::pair<int, int>> hidden_at_;
    std::optional<std::pair<int, int>> last_position_;
    // The primary press that a page's drag request starts from, while the button is down.
    GdkEventPtr primary_press_;
    bool ignore_cursor_ = false;
    std::optional<std::vector<platform::Rectangle>> input_region_;
};

}  // namespace tovu::gtk
