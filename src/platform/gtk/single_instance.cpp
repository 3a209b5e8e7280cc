#include "platform/gtk/single_instance.h"

namespace tovu::gtk {

SingleInstance::SingleInstance(const std::string& identifier) {
    if (!g_application_id_is_valid(identifier.c_str())) return;
    application_ =
        GObjectPtr<GApplication>(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(activated), this);
    GErrorPtr error;
    if (!g_application_register(application_.get(), nullptr, error.out())) return;  // no session bus
    if (!g_application_get_is_remote(application_.get())) {
        claim_ = Claim::primary;
        return;
    }
    // The running process shows its character; the call must leave before this process ends.
    g_application_activate(application_.get());
    if (GDBusConnection* bus = g_application_get_dbus_connection(application_.get())) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    claim_ = Claim::activated;
}

SingleInstance::~SingleInstance() {
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
}

void SingleInstance::on_activate(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void SingleInstance::activated(GApplication*, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->handler_) instance->handler_();
}

}  // namespace tovu::gtk
