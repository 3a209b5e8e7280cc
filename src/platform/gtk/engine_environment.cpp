#include "platform/gtk/engine_environment.h"

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include <string>
#include <vector>

#include "platform/gtk/quit_signals.h"

namespace tovu::gtk {

namespace {

std::vector<std::string>& set_by_app() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void set_for_web_engine(const char* name, const char* value) {
    if (g_getenv(name) != nullptr) return;
    g_setenv(name, value, /*overwrite=*/FALSE);
    set_by_app().emplace_back(name);
}

void set_web_process_allocator() {
    // glibc maps a block above its threshold on its own and unmaps it when freed, but by default it
    // raises that threshold to the size of each such block freed (up to 32 MB), after which blocks of
    // a few megabytes come from the painting and decoding threads' arenas. An arena gives back only
    // what lies free at its top, so the web process kept what each opening of the chat panel left
    // between live blocks: opening and closing the chat 150 times grew its private
    // memory by 15 MB, still rising, against 6 MB that stopped after the first 50 with the threshold
    // fixed at 1 MB (bench/soak/loop.py chat). The shell's own process fixes it the same way
    // (app_scheme.cpp); the variable is read once, when the process starts.
    set_for_web_engine("MALLOC_MMAP_THRESHOLD_", "1048576");
}

GObjectPtr<GAppLaunchContext> user_launch_context() {
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    for (const auto& name : set_by_app()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    return context;
}

bool open_for_user(const char* uri, GError** error) {
    // As g_app_info_launch_default_for_uri finds the program: by the address's scheme, else by what
    // the address points at.
    GObjectPtr<GAppInfo> program;
    if (GCharPtr scheme(g_uri_parse_scheme(uri)); scheme && *scheme.get())
        program = GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!program) {
        GObjectPtr<GFile> file(g_file_new_for_uri(uri));
        program = GObjectPtr<GAppInfo>(g_file_query_default_handler(file.get(), nullptr, error));
        if (!program) return false;
    }
    const auto context = user_launch_context();
    GList uris{const_cast<char*>(uri), nullptr, nullptr};
    if (G_IS_DESKTOP_APP_INFO(program.get())) {
        return g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(program.get()), &uris, context.get(), G_SPAWN_SEARCH_PATH,
            &release_quit_signals_in_child, nullptr, nullptr, nullptr, error);
    }
    return g_app_info_launch_uris(program.get(), &uris, context.get(), error);
}

}  // namespace tovu::gtk
