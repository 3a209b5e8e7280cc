// A minimal org.kde.StatusNotifierWatcher for the end-to-end tests. It owns the watcher's name on the
// session bus, says a host is registered, accepts every item and prints one line per registration on
// standard output: "item <bus name> <object path>". "ready" is printed once the name is owned.
//
// `--ignore N` plays a host too busy to answer: the first N registrations get no reply and are not
// kept; each prints "ignored <bus name> <object path>". `--ignore all` ignores every one.
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* introspection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

struct Watcher {
    GMainLoop* loop = nullptr;
    std::vector<std::string> items;                  // "<bus name><object path>", as hosts list them
    long ignore = 0;                                 // registrations still to leave unanswered
    std::vector<GDBusMethodInvocation*> unanswered;  // never returned: the callers wait on
    int exit_code = 0;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // An item names either its object path (on the caller's connection) or a bus name (with the
        // item at the usual path).
        std::string bus_name = sender;
        std::string path = "/StatusNotifierItem";
        if (service[0] == '/') {
            path = service;
        } else if (service[0] != '\0') {
            bus_name = service;
        }
        if (watcher->ignore > 0) {
            --watcher->ignore;
            watcher->unanswered.push_back(invocation);  // the handler's reference, kept
            say("ignored " + bus_name + " " + path);
            return;
        }
        const std::string entry = bus_name + path;
        watcher->items.push_back(entry);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(connection, nullptr, watcher_path, interface,
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", entry.c_str()),
                                      nullptr);
        say("item " + bus_name + " " + path);
    } else if (g_strcmp0(method, "RegisterStatusNotifierHost") == 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& item : watcher->items) g_variant_builder_add(&builder, "s", item.c_str());
        return g_variant_builder_end(&builder);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};

void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (node) {
        g_dbus_connection_register_object(connection, watcher_path, node->interfaces[0], &vtable, data,
                                          nullptr, &error);
        g_dbus_node_info_unref(node);
    }
    if (error) {
        say(std::string("error ") + error->message);
        g_error_free(error);
        auto* watcher = static_cast<Watcher*>(data);
        watcher->exit_code = 1;
        g_main_loop_quit(watcher->loop);
    }
}

void on_name_acquired(GDBusConnection* connection, const gchar*, gpointer) {
    g_dbus_connection_emit_signal(connection, nullptr, watcher_path, "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
    say("ready");
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    say("error the watcher's name is not ours");
    watcher->exit_code = 1;
    g_main_loop_quit(watcher->loop);
}

}  // namespace

int main(int argc, char** argv) {
    Watcher watcher;
    if (argc == 3 && std::strcmp(argv[1], "--ignore") == 0) {
        watcher.ignore = std::strcmp(argv[2], "all") == 0 ? std::numeric_limits<long>::max()
                                                          : std::strtol(argv[2], nullptr, 10);
    } else if (argc != 1) {
        std::fputs("usage: tovu_fake_watcher [--ignore N|all]\n", stderr);
        return 2;
    }
    watcher.loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus_acquired,
                   on_name_acquired, on_name_lost, &watcher, nullptr);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        watcher.loop);
    g_main_loop_run(watcher.loop);
    // The name goes with the connection when the process ends (the bus may already be gone by then).
    g_main_loop_unref(watcher.loop);
    return watcher.exit_code;
}
