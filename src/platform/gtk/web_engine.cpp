#include "platform/gtk/web_engine.h"

#include <cstring>

#include "platform/gtk/app_scheme.h"

namespace tovu::gtk {

GObjectPtr<WebKitWebContext> make_web_context(const AssetProvider& assets) {
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
    // Keep decoded images: every blink swaps two poses, which the document-viewer model would fetch and
    // decode again each time.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    register_app_scheme(context.get(), assets);
    return context;
}

GObjectPtr<WebKitSettings> make_web_settings() {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // Composited rendering: without it WebKitGTK keeps stale pixels wherever a transparent page
    // becomes more transparent (a bubble that went away stays on screen until something repaints it).
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    // Development aid: the page's console on standard output (standard output otherwise carries only
    // log lines).
    if (const char* console = g_getenv("TOVU_WEBVIEW_CONSOLE"); console && std::strcmp(console, "1") == 0) {
        webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
        webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    }
    return settings;
}

}  // namespace tovu::gtk
