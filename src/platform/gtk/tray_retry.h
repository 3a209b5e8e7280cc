// When the shell registers the tray icon with the notification-area host again. The indicator library
// registers once, when it sees a host's watcher, and never again while that watcher stays; a
// registration that goes unanswered (a host busy on a loaded machine) would leave the icon unshown
// for the whole run. So: a few seconds after the icon is made, and then after each further attempt,
// the shell checks whether a host has taken the icon; while none has, it registers again, a bounded
// number of times with a growing wait, and after the last one it gives up and says so once.
//
// No GLib here: the tray drives it from its timer, and a unit test drives it directly.
#pragma once

#include <chrono>

namespace tovu::gtk {

class TrayRetry {
  public:
    using Duration = std::chrono::milliseconds;

    // Time the indicator's own registration gets before the first check.
    static constexpr Duration first_wait{3000};
    // Registrations the shell makes after the indicator's own one.
    static constexpr int max_retries = 5;
    // The wait after the first retry; each later one waits half as long again as the one before.
    static constexpr Duration first_retry_wait{2000};

    enum class Action {
        none,            // a host has the icon, or the shell has given up: nothing more to do
        register_again,  // register now and check again after `wait`
        give_up,         // no host took the icon: say so (this comes once)
    };
    struct Step {
        Action action = Action::none;
        Duration wait{0};
        friend constexpr bool operator==(const Step&, const Step&) = default;
    };

    // The wait after a retry, numbered from 1.
    static constexpr Duration wait_after(int retry) {
        Duration wait = first_retry_wait;
        for (int i = 1; i < retry; ++i) wait = wait * 3 / 2;
        return wait;
    }

    // At a check (the first one `first_wait` after the icon was made, each later one at the wait the
    // previous step named): what to do, given whether a host has taken the icon by now.
    constexpr Step check(bool taken) {
        if (finished_) return {};
        if (taken) {
            finished_ = true;
            return {};
        }
        if (retries_ < max_retries) {
            ++retries_;
            return {Action::register_again, wait_after(retries_)};
        }
        finished_ = true;
        return {Action::give_up, Duration{0}};
    }

    // Registrations so far, the indicator's own one included.
    constexpr int registrations() const { return 1 + retries_; }
    constexpr bool finished() const { return finished_; }

  private:
    int retries_ = 0;
    bool finished_ = false;
};

}  // namespace tovu::gtk
