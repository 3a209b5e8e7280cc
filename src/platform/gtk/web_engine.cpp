#include "platform/gtk/web_engine.h"

#include <cstring>

#include "platform/gtk/app_scheme.h"

namespace tovu::gtk {

namespace {

// When the web process gives memory back. Its memory-pressure handler samples the process's memory
// every poll interval and, above the conservative threshold, releases what it can do without: decoded
// pictures no page shows any more (the greeting's effect), font and style caches, and the allocator's
// free pages. The engine's defaults put that threshold at a third of the machine's memory (up to
// 3 GB), which the overlay never reaches, so nothing came back after the start-up. Measured on a
// virtual display: a start with a new data folder holds about 141 MB (the whole tree, private) a
// minute in and 130 MB with this; a later start settles at about 126 MB by itself, below the
// threshold, and the handler then does nothing but sample.
// The threshold sits just above what the pages hold after a release at scale 1 on a 1x screen (about
// 65 MB of anonymous memory and heap), so the handler goes quiet after one release. Where the pages
// stay above it (a 2x screen's larger copies) it releases once a poll: about 45 ms of CPU a minute.
// The sampling reads the process's smaps, once a minute instead of the engine's 30 s. The strict level
// (which also drops the pictures on screen and the compiled scripts) stays far above what the pages use.
constexpr guint memory_limit_mb = 256;
constexpr double conservative_fraction = 0.28;  // about 72 MB
constexpr double strict_fraction = 0.75;        // 192 MB
constexpr double poll_interval_s = 60;

WebKitMemoryPressureSettings* make_memory_pressure_settings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, memory_limit_mb);
    // The strict threshold first: each must stay above the conservative one when it is set.
    webkit_memory_pressure_settings_set_strict_threshold(settings, strict_fraction);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, conservative_fraction);
    webkit_memory_pressure_settings_set_poll_interval(settings, poll_interval_s);
    return settings;
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const AssetProvider& assets) {
    // Nothing of the web engine's own is written to disk (cookies, local storage, caches, HSTS): the
    // app keeps its data in the store service's private folder, and the engine's folders would sit
    // outside it with modes open to everyone.
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    WebKitMemoryPressureSettings* pressure = make_memory_pressure_settings();
    GObjectPtr<WebKitWebContext> context(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    // Keep decoded images: every blink swaps two poses, which the document-viewer model would fetch and
    // decode again each time.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // The pages are Korean (<html lang="ko">): the engine's own controls (a date field's order and its
    // calendar) and what the page reads as its language follow this, not the desktop's locale.
    static const gchar* const page_languages[] = {"ko", nullptr};
    webkit_web_context_set_preferred_languages(context.get(), page_languages);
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
