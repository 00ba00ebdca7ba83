#pragma once
// Thread timers without a window: a periodic callback dispatched by the
// calling thread's GLib main context (see PtzComController.h).
namespace vorkel {

using ThreadTimerProc = void (*)();

// Returns the timer's identifier, never 0 on success; 0 when it could not be made.
unsigned setThreadTimer(unsigned periodMs, ThreadTimerProc proc);
// Safe for an identifier that is gone; also from inside the timer's own callback.
bool killThreadTimer(unsigned id);

}  // namespace vorkel
