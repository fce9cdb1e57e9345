#pragma once

namespace platform::detail {

// Ends the calling thread's message queue: pending senders get 0, later posts fail, its timers
// stop. Runs at thread exit by itself; a Thread calls it while its event dispatcher still exists.
void releaseCurrentThreadQueue();

} // namespace platform::detail

namespace platform::detail {

// Runs on the calling thread whenever one of its pumps returns, and whenever one of Qt's loops
// there is about to wait: the thread may then be back at a window's own level.
void pumpReturned();

} // namespace platform::detail
