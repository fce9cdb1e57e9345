#pragma once

// Services the dialogs share while they wait for a sensor: keeping the window responsive during
// waits.
//
// PumpMessage and WaitSeconds run the window's own handlers re-entrantly; callers must tolerate
// that.
class CUtility
{
public:
    virtual ~CUtility() = default;

    // Handles one pending message of the calling thread (or, when none waits, Qt's pending
    // events). 1 when a message was handled, else 0. The argument has no effect.
    static int PumpMessage(int unused = 0);
    // Waits until the wall clock's whole seconds pass t0 + n, handling messages meanwhile: between
    // n and n + 1 seconds. Returns at once when t0 + n lies beyond the clock's range.
    static void WaitSeconds(int n);
};
