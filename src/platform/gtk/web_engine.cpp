#include "platform/gtk/web_engine.h"

#include <cstring>

#include "platform/gtk/app_scheme.h"

namespace tovu::gtk {

GObjectPtr<WebKitWebContext> make_web_context(const AssetProvider& assets) {
    // Nothing of the web engine's own is written to disk (cookies, local storage, caches, HSTS): the
    // app keeps its data in the store service's private folder, and the engine's folders would sit
    // outside it with modes open to everyone.
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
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
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
#if TOVU_WEBVIEW_DEVTOOLS
    // Development builds only: the page's console on standard output (standard output otherwise
    // carries only log lines) and the web inspector. A release build has no switch for either.
    if (const char* console = g_getenv("TOVU_WEBVIEW_CONSOLE"); console && std::strcmp(console, "1") == 0) {
        webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
        webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    }
#endif
    return settings;
}

GObjectPtr<WebKitWebsitePolicies> make_website_policies() {
    // The engine's default lets media start without a user gesture only when silent, which keeps an
    // audio context suspended: the alarm chime, played when an alarm falls due, was never heard.
    return GObjectPtr<WebKitWebsitePolicies>(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
}

}  // namespace tovu::gtk
