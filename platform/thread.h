#pragma once

#include "platform/event.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// A worker thread with a stop event and a bounded join. Each thread has its own message queue and
// event dispatcher, so it may own timers and pump messages.
class Thread
{
public:
    // The body receives the thread's stop event (manual reset) and should end soon after it is set.
    using Body = std::function<void(Event &stop)>;

    Thread();
    // Asks the thread to stop and waits up to kDestructorJoinMs; a thread that still runs then is
    // left to end on its own (reported on the debug output).
    ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    static constexpr int kDestructorJoinMs = 5000;

    // False when the thread already runs or could not be started. The name shows in debuggers.
    bool start(
        Body body, ThreadPriority priority = ThreadPriority::Normal, const std::string &name = {});
    // Sets the stop event.
    void requestStop();
    Event &stopEvent() { return *m_stop; }
    // True when the thread has ended within timeoutMs (kInfinite: no limit), or never started.
    // Ended means the thread touches nothing of this object or of its body any more: the owner may
    // destroy both, or start it again. Refused at once (false) when called from the thread itself.
    bool join(int timeoutMs);
    // False once the thread has ended in that sense (or was never started).
    bool isRunning() const;
    ThreadPriority priority() const { return m_priority; }

private:
    class Worker;
    // Shared with the worker, which may outlive this object when it does not stop in time.
    std::shared_ptr<Event> m_stop = std::make_shared<Event>(true, false);
    ThreadPriority m_priority = ThreadPriority::Normal;
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform
