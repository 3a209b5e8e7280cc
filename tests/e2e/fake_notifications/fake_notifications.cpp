// A notification daemon that hangs, for the end-to-end tests: it owns org.freedesktop.Notifications on
// the session bus and takes every call of the notification interface without ever answering it. It
// prints "ready" once the name is owned and then one line per call: "call <method>".
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Describes the interface GDBus answers for: four methods and one signal. Only its first interface
// is registered below.
constexpr const char* introspection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)XML";

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";

// Shared by the callbacks through their user-data pointer. It lives on main's stack for the whole
// loop.
struct Service {
    GMainLoop* loop = nullptr;
    // Invocations kept here are never returned, so each caller waits until its own timeout.
    std::vector<GDBusMethodInvocation*> unanswered;  // the callers wait on until they give up
    int exit_code = 0;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Flushing after each line lets a test reading the pipe see every line as soon as it is
    // written.
    std::fflush(stdout);
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    // The call is kept instead of answered, whatever the method is.
    static_cast<Service*>(data)->unanswered.push_back(invocation);  // the handler's reference, kept
    say(std::string("call ") + method);
}

// Only method calls are handled; there are no property or set handlers, so the interface exposes
// no properties.
const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};

// Reports the error on standard output, sets a nonzero exit code and stops the loop.
void fail(Service& service, const std::string& why) {
    say("error " + why);
    service.exit_code = 1;
    g_main_loop_quit(service.loop);
}

void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
    GError* error = nullptr;
    // Parsing the XML can fail; in that case error is set and nothing is registered.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (node) {
        g_dbus_connection_register_object(connection, service_path, node->interfaces[0], &vtable, data,
                                          nullptr, &error);
        g_dbus_node_info_unref(node);
    }
    // Covers a failure in either the parse or the registration.
    if (error) {
        fail(*static_cast<Service*>(data), error->message);
        g_error_free(error);
    }
}

}  // namespace

int main() {
    Service service;
    service.loop = g_main_loop_new(nullptr, FALSE);
    // "ready" is printed only once the name is owned. Losing or failing to get the name ends the
    // process with code 1.
    g_bus_own_name(
        G_BUS_TYPE_SESSION, service_name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus_acquired,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) {
            fail(*static_cast<Service*>(data), "the notification service's name is not ours");
        },
        &service, nullptr);
    // SIGTERM stops the loop, so main returns the exit code, which stays 0 unless something
    // failed.
    g_unix_signal_add(
        SIGTERM,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        service.loop);
    g_main_loop_run(service.loop);
    g_main_loop_unref(service.loop);
    return service.exit_code;
}
