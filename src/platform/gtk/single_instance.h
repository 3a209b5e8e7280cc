// One Tovu per desktop session and per data folder: the first process owns the application's
// identifier on the session bus and the lock file in the data folder; a later start on the same bus
// asks it to show its character and ends, and a start that finds the folder locked by a process it
// cannot reach (another session bus, or none) ends as well (two characters, two tray icons, alarms
// firing twice, and two processes overwriting each other's changes in the same data files otherwise).
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/unique_fd.h"
#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

// The folder of the key-value files: the user's data folder joined with the application identifier.
std::filesystem::path data_folder_of(const std::string& identifier);

class SingleInstance {
  public:
    enum class Claim {
        primary,      // this process is the one: it keeps the name and the lock while the object lives
        activated,    // another process holds the name and has been asked to show itself
        unavailable,  // no session bus (or no name), and the data folder's lock is this process's
        locked_out,   // another process, out of reach of the bus, holds the data folder's lock
    };

    // Registers `identifier` (a D-Bus name such as "com.brackwin.tovu") on the session bus and, unless
    // a running process was activated there, takes the lock file in `data_folder`.
    SingleInstance(const std::string& identifier, const std::filesystem::path& data_folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    Claim claim() const { return claim_; }
    // Why the data folder's lock could not be taken at all (the folder cannot be made, ...); empty when
    // it was taken or another process holds it. The process then runs without it.
    const std::string& lock_error() const { return lock_error_; }
    // Runs `handler` on the main loop each time a later start asks this process to show itself.
    void on_activate(std::function<void()> handler);

  private:
    static void activated(GApplication*, gpointer self);

    GObjectPtr<GApplication> application_;
    Claim claim_ = Claim::unavailable;
    UniqueFd lock_;
    std::string lock_error_;
    std::function<void()> handler_;
};

}  // namespace tovu::gtk
