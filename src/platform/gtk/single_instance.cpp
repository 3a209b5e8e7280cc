#include "platform/gtk/single_instance.h"

#include "platform/store/store_disk.h"

namespace tovu::gtk {

std::filesystem::path data_folder_of(const std::string& identifier) {
    return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

namespace {

// Registers the name; the result says whether this process is the one, another was asked to show
// itself, or there is no bus to ask.
SingleInstance::Claim register_on_bus(GApplication* application) {
    GErrorPtr error;
    if (!g_application_register(application, nullptr, error.out())) return SingleInstance::Claim::unavailable;
    if (!g_application_get_is_remote(application)) return SingleInstance::Claim::primary;
    // The running process shows its character; the call must leave before this process ends.
    g_application_activate(application);
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return SingleInstance::Claim::activated;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& identifier, const std::filesystem::path& data_folder) {
    if (g_application_id_is_valid(identifier.c_str())) {
        application_ =
            GObjectPtr<GApplication>(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
        g_signal_connect(application_.get(), "activate", G_CALLBACK(activated), this);
        claim_ = register_on_bus(application_.get());
        if (claim_ == Claim::activated) return;
    }
    // The bus is one session's: a second login, a remote session or a broken bus address has its own
    // or none, while the data folder is the same. Its lock tells.
    auto lock = store::lock_data_folder(data_folder);
    if (!lock) {
        lock_error_ = lock.error();
    } else if (!lock->has_value()) {
        claim_ = Claim::locked_out;
    } else {
        lock_ = std::move(**lock);
    }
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
