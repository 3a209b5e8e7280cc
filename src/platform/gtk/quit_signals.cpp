#include "platform/gtk/quit_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/posix_io.h"

namespace tovu::gtk {

namespace {

sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, number);
    return set;
}

}  // namespace

void hold_quit_signals() {
    const sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A thread that does nothing but leave the signals unblocked, so that one always can take them.
    pthread_t taker;
    const int rc = pthread_create(
        &taker, nullptr,
        [](void*) -> void* {
            pthread_setname_np(pthread_self(), "tovu-signals");
            const sigset_t signals = quit_signals();
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            for (;;) ::pause();
        },
        nullptr);
    if (rc != 0) {
        // Without it the signals stay blocked here as well: only the tray's quit item ends the program.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        (void)write_all(STDERR_FILENO, "the quit signals get no thread of their own (" + os_error_text(rc) +
                                           "): Ctrl-C or a logout right after a move may lose it\n");
        return;
    }
    pthread_detach(taker);
}

void release_quit_signals_in_child(gpointer) {
    const sigset_t set = quit_signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace tovu::gtk
