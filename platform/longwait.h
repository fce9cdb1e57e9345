#pragma once

#include <functional>

namespace platform {

// What the program shows while its GUI thread waits: once one of the pumping waits (pumpUntil and
// its family) of the thread that runs QCoreApplication has lasted `afterMs`, shown(true) runs;
// shown(false) runs a quarter of a second after the outermost of those waits returned, in the
// loop that runs then, unless another wait began meanwhile: that one goes on with it (a command
// tried again, the next command of the same press). Waits nested inside one count as part of it.
// One indicator per process; an empty `shown` removes it. Set it on the GUI thread.
void setLongWaitIndicator(int afterMs, std::function<void(bool shown)> shown);

// How long the GUI thread waits before the program shows that it is working.
inline constexpr int kLongWaitMs = 1000;

} // namespace platform
