#pragma once

#include "platform/event.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// Internals shared with the message pump, which must wake a thread blocked in the Qt event loop
// when an event it watches is set.
namespace platform::detail {

std::mutex &eventLock();

// One party waiting on one or more events. `woken` is set under eventLock(); the condition
// variable is notified after the lock is released, so it is shared: a waiter that has returned
// meanwhile must not take it along.
struct Waiter
{
    std::shared_ptr<std::condition_variable> cv;
    bool woken = false;
    void (*wake)(void *context) = nullptr; // called instead of the condition variable when set
    void *context = nullptr;
};

// Links a waiter into one event's list; a waiter on n events uses n links.
struct EventWaiter
{
    Waiter *waiter = nullptr;
    EventWaiter *prev = nullptr;
    EventWaiter *next = nullptr;
};

// Keeps `waiter` registered on `event` for its lifetime. Construct and destroy under eventLock().
class EventWatch
{
public:
    EventWatch(Event &event, Waiter &waiter);
    ~EventWatch();
    EventWatch(const EventWatch &) = delete;
    EventWatch &operator=(const EventWatch &) = delete;

private:
    Event &m_event;
    EventWaiter m_link;
};

// Under eventLock(): consumes the event when it is set.
bool consumeLocked(Event &event);

} // namespace platform::detail
