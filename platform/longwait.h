#pragma once

#include <functional>

namespace platform {

// What the program shows while its GUI thread waits: once one of the pumping waits (pumpUntil and
// its family) of the thread that runs QCoreApplication has lasted `afterMs`, shown(true) runs;
// when the outermost of those waits returns, shown(false) runs. Waits nested inside it count as
// part of it. One indicator per process; an empty `shown` removes it. Set it on the GUI thread.
void setLongWaitIndicator(int afterMs, std::function<void(bool shown)> shown);

// How long the GUI thread waits before the program shows that it is working.
inline constexpr int kLongWaitMs = 1000;

} // namespace platform
