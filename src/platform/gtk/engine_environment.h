// What the web engine's processes find in their environment, and what the programs the app opens for
// the user (the browser, the file manager) do not: both are started with the app's environment.
#pragma once

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

// Sets `name` to `value` in the environment the web engine starts its processes with, unless the
// environment has it already (a user's or a test's choice wins). Only before other threads start.
void set_for_web_engine(const char* name, const char* value);

// The allocator settings of the web process: call before GTK and the first web view start.
void set_web_process_allocator();

// A launch context for the programs the app opens for the user: without the variables that
// set_for_web_engine set, with every other one of the app's environment as it is.
GObjectPtr<GAppLaunchContext> user_launch_context();

// Opens `uri` in the user's default program for it (the browser for an address, the file manager for
// a folder), started with user_launch_context() and with the quit signals that the app blocks for its
// own processes delivered again; false with `error` set when none could be started. It waits on no other
// desktop service: the program is looked up in the local MIME database and spawned, or, when it is
// started by D-Bus activation, asked to open the address without waiting for its answer.
bool open_for_user(const char* uri, GError** error);

}  // namespace tovu::gtk
