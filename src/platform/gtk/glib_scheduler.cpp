/*
 * Runs each scheduled function once from a GLib timeout on the default main context. pending_
 * holds the live timers by id, and each timeout carries a heap Ticket that its destroy notify
 * frees.
 */
#include "platform/gtk/glib_scheduler.h"

#include <utility>

namespace tovu::gtk {

GlibScheduler::~GlibScheduler() {
    // Removes every pending source, so none fires into a destroyed scheduler.
    for (auto& [id, entry] : pending_) g_source_remove(entry.source);
}

std::uint64_t GlibScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    // Ids start at 1, so 0 is never issued.
    const std::uint64_t id = ++next_id_;
    auto* ticket = new Ticket{this, id};  // owned by the source, freed by its destroy notify
    guint source =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &GlibScheduler::fire,
                           ticket, [](gpointer p) { delete static_cast<Ticket*>(p); });
    pending_[id] = Entry{source, std::move(fn)};
    return id;
}

void GlibScheduler::cancel(std::uint64_t id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    g_source_remove(it->second.source);
    pending_.erase(it);
}

gboolean GlibScheduler::fire(gpointer p) {
    auto* ticket = static_cast<Ticket*>(p);
    auto it = ticket->owner->pending_.find(ticket->id);
    if (it != ticket->owner->pending_.end()) {
        // Moved out and erased before the call, so the function may schedule or cancel freely.
        auto fn = std::move(it->second.fn);
        ticket->owner->pending_.erase(it);
        fn();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace tovu::gtk
