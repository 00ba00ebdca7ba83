/*
 * Runs periodic callbacks on the calling thread's GLib main context and tracks them in a fixed
 * table, so each can be stopped by id. setThreadTimer attaches a timeout source and files it in a
 * free slot under timersLock. The callback fires only while that context is iterated, and it
 * repeats until killThreadTimer clears the slot and destroys the source. Ids are nonzero, so 0
 * means failure.
 */
#include "thread_timer.h"

#include <glib.h>

#include <cstdint>
#include <mutex>

namespace vorkel {
namespace {

// Plain constant-initialised storage: no destructor runs at unload, so a
// timer killed from another object's destructor during unload still finds it.
struct TimerSlot {
    unsigned id;
    GSource* source;
};
constexpr int maxTimers = 16;
std::mutex timersLock;
TimerSlot timers[maxTimers];
unsigned lastId = 0;

gboolean dispatchTimer(gpointer data) {
    // The procedure takes no arguments and travels in the source's data pointer by way of
    // uintptr_t.
    reinterpret_cast<void (*)()>(reinterpret_cast<uintptr_t>(data))();
    return G_SOURCE_CONTINUE;
}

}  // namespace

unsigned setThreadTimer(unsigned periodMs, ThreadTimerProc proc) {
    if (!proc) return 0;
    GSource* source = g_timeout_source_new(periodMs);
    if (!source) return 0;
    g_source_set_callback(source, dispatchTimer,
                          reinterpret_cast<gpointer>(reinterpret_cast<uintptr_t>(proc)), nullptr);
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    std::lock_guard<std::mutex> guard(timersLock);
    for (auto& slot : timers) {
        if (slot.source) continue;
        // 0 is the failure value, so a wrapped counter skips it: after 4294967295 the next id is
        // 1.
        if (++lastId == 0) ++lastId;
        slot = {lastId, source};
        return lastId;
    }
    g_source_destroy(source);
    g_source_unref(source);
    return 0;
}

bool killThreadTimer(unsigned id) {
    GSource* source = nullptr;
    {
        std::lock_guard<std::mutex> guard(timersLock);
        for (auto& slot : timers) {
            if (slot.source && slot.id == id) {
                source = slot.source;
                slot = {0, nullptr};
                break;
            }
        }
    }
    if (!source) return false;
    // Done outside the lock, after the slot is cleared, so the table never holds a destroyed
    // source.
    g_source_destroy(source);
    g_source_unref(source);
    return true;
}

}  // namespace vorkel
