// Timers on the GLib main loop for the store service's delayed saves.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/store/store_service.h"

namespace tovu::gtk {

class GlibScheduler final : public store::Scheduler {
  public:
    GlibScheduler() = default;
    // Copying is deleted because each pending timeout holds a Ticket pointing at this object.
    GlibScheduler(const GlibScheduler&) = delete;
    GlibScheduler& operator=(const GlibScheduler&) = delete;
    ~GlibScheduler() override;

    std::uint64_t schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(std::uint64_t id) override;

  private:
    // One per timeout, owned by its source: it lets the static fire find its scheduler, and a
    // ticket whose id has no entry does nothing.
    struct Ticket {
        GlibScheduler* owner;
        std::uint64_t id;
    };
    struct Entry {
        guint source;
        std::function<void()> fn;
    };
    static gboolean fire(gpointer ticket);

    // Live timers only; an entry leaves on fire or cancel.
    std::map<std::uint64_t, Entry> pending_;
    std::uint64_t next_id_ = 0;
};

}  // namespace tovu::gtk
