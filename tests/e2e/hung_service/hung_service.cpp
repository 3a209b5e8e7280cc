// A desktop service that hangs, for the end-to-end tests: `tovu_hung_service NAME...` owns each NAME on
// the session bus (org.freedesktop.Notifications, say) and takes every method call made to this
// connection without ever answering it, as a daemon that stopped does. It prints "ready" once it owns
// every name and then one line per call: "call <interface>.<method>".
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

struct Service {
    GMainLoop* loop = nullptr;
    int names_to_own = 0;
    int exit_code = 0;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Runs on the bus's worker thread, before any handler: a call is kept from every handler (GDBus's own
// answers to Introspect, Ping and unknown objects included), so its caller waits until it gives up.
GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    const char* interface = g_dbus_message_get_interface(message);
    say(std::string("call ") + (interface ? interface : "") + "." + g_dbus_message_get_member(message));
    g_object_unref(message);
    return nullptr;
}

void fail(Service& service, const std::string& why) {
    say("error " + why);
    service.exit_code = 1;
    g_main_loop_quit(service.loop);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tovu_hung_service NAME...\n", stderr);
        return 2;
    }
    Service service;
    service.loop = g_main_loop_new(nullptr, FALSE);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(bus, swallow_calls, nullptr, nullptr);
    service.names_to_own = argc - 1;
    for (int i = 1; i < argc; ++i) {
        g_bus_own_name_on_connection(
            bus, argv[i], G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                if (--static_cast<Service*>(data)->names_to_own == 0) say("ready");
            },
            [](GDBusConnection*, const gchar* name, gpointer data) {
                fail(*static_cast<Service*>(data), std::string("the name ") + name + " is not ours");
            },
            &service, nullptr);
    }
    g_unix_signal_add(
        SIGTERM,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        service.loop);
    g_main_loop_run(service.loop);
    g_main_loop_unref(service.loop);
    g_object_unref(bus);
    return service.exit_code;
}
