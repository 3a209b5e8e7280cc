/* A preloaded library for the start-up benchmark: it notes, on CLOCK_MONOTONIC, every time a web view
 * of the program it is loaded into finishes loading a page, so that the shell and the reference programs
 * are timed by the same signal without any change to them.
 *
 * LD_PRELOAD=libtovu_load_probe.so TOVU_BENCH_PROBE=/path/to/log program
 *
 * Each line of the log is "load-finished <ns> <uri>". The library takes itself out of LD_PRELOAD at
 * once, so the program's helper processes (web process, network process, sandbox) run without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static int probe_fd = -1;

__attribute__((constructor)) static void probe_init(void) {
    const char* path = getenv("TOVU_BENCH_PROBE");
    if (path && *path) probe_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    unsetenv("LD_PRELOAD");
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED || probe_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* uri = webkit_web_view_get_uri(view);
    char line[1024];
    int n = snprintf(line, sizeof line, "load-finished %lld %s\n",
                     (long long)now.tv_sec * 1000000000LL + now.tv_nsec, uri ? uri : "");
    if (n > 0) {
        size_t len = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
        if (write(probe_fd, line, len) < 0) { /* the benchmark will miss this view */
        }
    }
}

static void watch(WebKitWebView* view) {
    if (!g_object_get_data(G_OBJECT(view), "tovu-load-probe")) {
        g_object_set_data(G_OBJECT(view), "tovu-load-probe", GINT_TO_POINTER(1));
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    }
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    static void (*real)(WebKitWebView*, const gchar*) = NULL;
    if (!real) {
        /* POSIX hands a function back as an object pointer; copy its bits rather than cast them. */
        void* symbol = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
        memcpy(&real, &symbol, sizeof real);
    }
    watch(view);
    real(view, uri);
}
