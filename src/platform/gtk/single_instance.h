// One Tovu per desktop session: the first process owns the application's identifier on the session
// bus; a later start asks it to show its character and ends (two characters, two tray icons, alarms
// firing twice, and two processes writing the same data files otherwise).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

class SingleInstance {
  public:
    enum class Claim {
        primary,      // this process is the one: it keeps the name while the object lives
        activated,    // another process holds the name and has been asked to show itself
        unavailable,  // no session bus (or no name): this process runs by itself
    };

    // Registers `identifier` (a D-Bus name such as "com.brackwin.tovu") on the session bus.
    explicit SingleInstance(const std::string& identifier);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    Claim claim() const { return claim_; }
    // Runs `handler` on the main loop each time a later start asks this process to show itself.
    void on_activate(std::function<void()> handler);

  private:
    static void activated(GApplication*, gpointer self);

    GObjectPtr<GApplication> application_;
    Claim claim_ = Claim::unavailable;
    std::function<void()> handler_;
};

}  // namespace tovu::gtk
