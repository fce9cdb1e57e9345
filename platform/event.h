#pragma once

#include <cstddef>
#include <span>

namespace platform {

// Time-out arguments in milliseconds: kInfinite waits for ever, 0 only looks.
inline constexpr int kInfinite = -1;
// Results of waitForAny besides the index of the event that was returned.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;
inline constexpr std::size_t kMaxWaitEvents = 64;

namespace detail {
struct EventWaiter;
}

// A signal between threads (and between a plug-in and its host: one implementation lives in the
// shared library). An auto-reset event lets exactly one waiter through per set and then clears
// itself; a manual-reset event stays set until reset. Sets that nobody has consumed yet coalesce.
// An event must outlive every wait on it.
class Event
{
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    void set();
    void reset();
    // True when the event was signalled within timeoutMs (kInfinite: no limit); consumes an
    // auto-reset event.
    bool wait(int timeoutMs);
    bool isSet() const;
    bool isManualReset() const { return m_manualReset; }

private:
    friend struct EventAccess;
    const bool m_manualReset;
    bool m_set; // guarded by the process-wide event lock
    detail::EventWaiter *m_waiters = nullptr; // guarded by the process-wide event lock
};

// Waits until at least one of up to kMaxWaitEvents events is set and returns the lowest index
// among those set; only that event is consumed (reset when auto-reset), the others keep their
// state. kWaitTimeout when none was set in time; kWaitFailed for an empty or oversized list or
// a null entry.
int waitForAny(std::span<Event *const> events, int timeoutMs);

} // namespace platform
