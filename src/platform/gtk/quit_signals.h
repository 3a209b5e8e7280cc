// The signals that ask the program to quit: a session manager's logout (SIGTERM), Ctrl-C (SIGINT) and a
// closed terminal (SIGHUP).
//
// A terminal and a logout send them to every process of the group or session at once, the web engine's
// processes among them, not to the program alone. The page that holds a write back (the overlay saves
// its place a while after a move) lives in the web process: had that process ended with the signal,
// the quit would find the page gone and the write lost. So the engine's processes start with the three
// signals blocked: they stay pending there, and the processes end when the shell closes its connection
// to them, at its exit or when it dies. A blocked mask is what reaches them: GLib, which the engine
// spawns them with, resets these three signals' handlers and ignored state to the default in the child,
// but keeps the mask of the thread that spawns (the main thread).
//
// The shell itself takes the signals on a thread of its own that leaves them unblocked (the threads
// made later keep the main thread's mask); the handler that the main loop's signal sources install
// (g_unix_signal_add) runs there and wakes the main loop.
#pragma once

#include <glib.h>

namespace tovu::gtk {

// Blocks the quit signals in the calling thread and starts the thread that takes them. Call on the
// main thread before GTK, D-Bus or the web engine start a thread or a process, and before the main
// loop's signal sources are added (until then a quit signal ends the program at once, as it always
// did before the windows exist).
void hold_quit_signals();

// For GLib's spawning of a program the user sees (the browser, the file manager): in the child, before
// its program starts, the quit signals are unblocked again, so a logout or Ctrl-C ends that program as
// it would end any other. Async-signal-safe.
void release_quit_signals_in_child(gpointer unused);

}  // namespace tovu::gtk
