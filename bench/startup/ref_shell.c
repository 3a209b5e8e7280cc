/* The reference programs of the start-up benchmark: the bare minimum of the shell's window set-up, two
 * WebKitGTK windows on a static page (a transparent 360x600 overlay and a hidden 920x660 window).
 *
 * ref_plain: both views with WebKitGTK's defaults (each its own web process).
 * ref_tuned: the second view shares the first one's web process ("related-view") and hardware
 *            acceleration is off.
 * ref_tuned_composited: as ref_tuned, but composited (hardware acceleration "always"), the way the
 *            shell must render its transparent overlay; without a GPU render node WebKitGTK gives
 *            it shared-memory buffers, as it does the shell.
 *
 * Usage: ref_plain|ref_tuned|ref_tuned_composited [page-uri]; it runs until it is killed. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#ifndef REF_PAGE_URI
#error "REF_PAGE_URI must name the static page"
#endif

static WebKitWebView* make_view(WebKitWebView* related) {
#if defined(REF_TUNED) || defined(REF_TUNED_COMPOSITED)
    if (related) return WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
    WebKitSettings* settings = webkit_settings_new();
#ifdef REF_TUNED_COMPOSITED
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
#else
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#endif
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_object_unref(settings);
    return view;
#else
    (void)related;
    return WEBKIT_WEB_VIEW(webkit_web_view_new());
#endif
}

static WebKitWebView* make_window(const char* title, int width, int height, gboolean transparent,
                                  gboolean visible, WebKitWebView* related, const char* uri) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (transparent) {
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
        if (visual) gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    WebKitWebView* view = make_view(related);
    if (transparent) {
        GdkRGBA clear = {0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(window);
    if (visible) gtk_widget_show(window);
    webkit_web_view_load_uri(view, uri);
    return view;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* uri = argc > 1 ? argv[1] : REF_PAGE_URI;
    WebKitWebView* first = make_window("Reference", 360, 600, TRUE, TRUE, NULL, uri);
    make_window("Reference Settings", 920, 660, FALSE, FALSE, first, uri);
    gtk_main();
    return 0;
}
