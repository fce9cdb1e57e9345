#include "platform/event.h"
#include "platform/event_p.h"

#include "platform/debugoutput.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>

namespace platform {

// One lock for every event keeps a wait on many events simple and exact: the check of all of them
// and the consumption of the one returned happen in one step.
std::mutex &detail::eventLock()
{
    static std::mutex lock;
    return lock;
}

struct EventAccess
{
    static bool &state(Event &e) { return e.m_set; }
    static detail::EventWaiter *&waiters(Event &e) { return e.m_waiters; }
};

namespace detail {

EventWatch::EventWatch(Event &event, Waiter &waiter)
    : m_event(event)
{
    m_link.waiter = &waiter;
    EventWaiter *&head = EventAccess::waiters(event);
    m_link.next = head;
    if (head)
        head->prev = &m_link;
    head = &m_link;
}

EventWatch::~EventWatch()
{
    if (m_link.prev)
        m_link.prev->next = m_link.next;
    else
        EventAccess::waiters(m_event) = m_link.next;
    if (m_link.next)
        m_link.next->prev = m_link.prev;
}

bool consumeLocked(Event &event)
{
    bool &state = EventAccess::state(event);
    if (!state)
        return false;
    if (!event.isManualReset())
        state = false;
    return true;
}

} // namespace detail

Event::Event(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset)
    , m_set(initiallySet)
{
}

Event::~Event()
{
    if (m_waiters)
        debugOutput("platform::Event: destroyed while a thread waits on it\n");
}

void Event::set()
{
    // Waiting threads are notified once the lock is released: notified under it, a woken thread
    // runs at once and blocks again on the lock its waker still holds, two more switches for
    // every message that crosses threads.
    constexpr size_t kNotifiedAfter = 4;
    std::array<std::shared_ptr<std::condition_variable>, kNotifiedAfter> notify;
    size_t count = 0;
    {
        std::lock_guard lock(detail::eventLock());
        if (m_set)
            return;
        m_set = true;
        for (detail::EventWaiter *link = m_waiters; link; link = link->next) {
            detail::Waiter *w = link->waiter;
            w->woken = true;
            if (w->wake)
                w->wake(w->context);
            else if (count < kNotifiedAfter)
                notify[count++] = w->cv;
            else
                w->cv->notify_one();
        }
    }
    for (size_t i = 0; i < count; ++i)
        notify[i]->notify_one();
}

void Event::reset()
{
    std::lock_guard lock(detail::eventLock());
    m_set = false;
}

bool Event::isSet() const
{
    std::lock_guard lock(detail::eventLock());
    return m_set;
}

bool Event::wait(int timeoutMs)
{
    Event *const self = this;
    return waitForAny(std::span<Event *const>(&self, 1), timeoutMs) == 0;
}

int waitForAny(std::span<Event *const> events, int timeoutMs)
{
    if (events.empty() || events.size() > kMaxWaitEvents) {
        debugOutputF(
            "platform::waitForAny: %zu events (1 to %zu allowed)\n", events.size(), kMaxWaitEvents);
        return kWaitFailed;
    }
    for (Event *e : events)
        if (!e) {
            debugOutput("platform::waitForAny: null event\n");
            return kWaitFailed;
        }

    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs < 0;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);

    std::unique_lock lock(detail::eventLock());
    auto takeLowest = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i)
            if (detail::consumeLocked(*events[i]))
                return int(i);
        return kWaitTimeout;
    };
    if (const int index = takeLowest(); index >= 0 || timeoutMs == 0)
        return index;

    // One condition variable per thread, kept for its later waits: a late notification from a
    // set that this wait already saw only makes a later wait look again.
    thread_local const auto threadCv = std::make_shared<std::condition_variable>();
    detail::Waiter waiter;
    waiter.cv = threadCv;
    std::array<std::optional<detail::EventWatch>, kMaxWaitEvents> watches;
    for (size_t i = 0; i < events.size(); ++i)
        watches[i].emplace(*events[i], waiter);

    int index = kWaitTimeout;
    for (;;) {
        waiter.woken = false;
        if (!forever) {
            if (!waiter.cv->wait_until(lock, deadline, [&] { return waiter.woken; })) {
                index = takeLowest();
                break;
            }
        } else {
            waiter.cv->wait(lock, [&] { return waiter.woken; });
        }
        // Another waiter may have taken an auto-reset event first; then wait on.
        index = takeLowest();
        if (index >= 0)
            break;
    }
    for (auto &w : watches)
        w.reset();
    return index;
}

} // namespace platform
