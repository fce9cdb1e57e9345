#pragma once

namespace platform {

// A search that the user may give up, such as a hunt for a gateway that does not answer. While a
// CancellableWaits scope is open on a thread, cancelWaits() on that thread makes every wait there
// for an outside answer (a gateway's reply, a node's claim, an instrument's sentences) end at
// once, and so does every such wait until the outermost scope closes; the search then runs to its
// end at once with nothing found. Outside any scope cancelWaits() does nothing. Waits that keep
// threads in step never ask: they run to their end.
class CancellableWaits
{
public:
    CancellableWaits();
    ~CancellableWaits();
    CancellableWaits(const CancellableWaits &) = delete;
    CancellableWaits &operator=(const CancellableWaits &) = delete;
};

// The user gave up what the calling thread searches for.
void cancelWaits();
// Whether the calling thread's waits for outside answers are to end at once.
bool waitsCancelled();
// Whether the calling thread runs inside a scope whose waits the user may give up.
bool waitsCancellable();

} // namespace platform
