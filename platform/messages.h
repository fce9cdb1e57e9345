#pragma once

#include "platform/event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// Messages between threads over each thread's own queue, with the Qt event loop underneath: a
// thread that runs Qt's loop (the GUI thread, a Thread) handles its messages there; any thread may
// pump its queue itself. Qt delivers nothing without a QCoreApplication: without one, queues still
// work (blocking on their own) but timers are refused. The program has its QApplication; tests and
// tools make one with ApplicationScope.
namespace platform {

// Timer ticks reach a target's handler as this message with the timer's id in wParam.
inline constexpr uint32_t kTimerMessage = 0x0113;
// The first message number that a program may give its own meaning.
inline constexpr uint32_t kAppMessage = 0x8000;

using MessageHandler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

namespace detail {
struct TargetCore;
}

// A copyable reference to a message target that may outlive it: posting to or sending to a
// target that is gone fails cleanly.
class MessageHandle
{
public:
    MessageHandle() = default;

    // Queues the message for the target's thread (first in, first out). False when the target or
    // its thread is gone. Any thread.
    bool post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const;
    // Runs the handler and returns its result: directly on the target's own thread; from another
    // thread it waits until the target's thread handles it (while waiting, messages sent to the
    // caller's thread are handled, so two threads sending to each other do not lock up). 0 when
    // the target or its thread is gone.
    intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const;
    bool isAlive() const;
    explicit operator bool() const { return isAlive(); }
    bool operator==(const MessageHandle &other) const { return m_core == other.m_core; }

private:
    friend class MessageTarget;
    std::shared_ptr<detail::TargetCore> m_core;
};

// Something that receives messages on the thread that created it (a window, in effect).
// Destroy it on that thread; messages still queued for it are dropped, senders get 0.
class MessageTarget
{
public:
    explicit MessageTarget(MessageHandler handler);
    ~MessageTarget();
    MessageTarget(const MessageTarget &) = delete;
    MessageTarget &operator=(const MessageTarget &) = delete;

    MessageHandle handle() const;
    bool post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const
    {
        return handle().post(message, wParam, lParam);
    }
    intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const
    {
        return handle().send(message, wParam, lParam);
    }
    bool isOwnThread() const;
    // Drops the messages queued for this target now: posted ones are never handled, senders get
    // 0. The target stays and takes what comes after. For an object that outlives one use of its
    // target (a page closed and opened again), so that nothing meant for the last use reaches
    // the next.
    void dropQueued();

    // A timer that delivers kTimerMessage (wParam = id) every intervalMs while the target's thread
    // pumps or runs its event loop; ticks do not pile up. Starting a running id restarts it. Call
    // on the target's thread. Returns id, or 0 (id 0, wrong thread, no QCoreApplication).
    uint32_t startTimer(uint32_t id, int intervalMs);
    bool stopTimer(uint32_t id);

private:
    std::shared_ptr<detail::TargetCore> m_core;
};

// A timer of the calling thread without a target: onTick(id) runs on this thread only while it
// pumps or runs its event loop. Returns a fresh non-zero id, or 0 without a QCoreApplication.
uint32_t startThreadTimer(int intervalMs, std::function<void(uint32_t id)> onTick);
// Call on the thread that started the timer.
bool stopThreadTimer(uint32_t id);

// The calling thread's queue. None of these block unless they say so.
// Handles every waiting message (sent ones first, then posted ones in order) and Qt's pending
// events (timers, painting). Returns the number of messages handled.
int pumpMessages();
// Handles the first waiting message only; when none waits, lets Qt handle its pending events.
// True when a message was handled.
bool pumpOneMessage();
// Pumps, blocking between messages, until done() is true or timeoutMs (kInfinite: no limit) has
// passed; returns done(). done() is checked after every wake and at least every kPumpRecheckMs,
// so a flag set by another thread is seen promptly without spinning.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs);
inline constexpr int kPumpRecheckMs = 10;
// Pumps, blocking, until `event` is set (consuming an auto-reset event) or the time-out passes.
bool pumpUntilSet(Event &event, int timeoutMs);
// Pumps, blocking, until one of up to kMaxWaitEvents events is set: returns the lowest index set
// (consuming only that one, as waitForAny does), kWaitTimeout or kWaitFailed.
int pumpUntilAny(std::span<Event *const> events, int timeoutMs);
// Pumps, blocking, for ms milliseconds.
void pumpFor(int ms);
// How many of the pumps above the calling thread is inside now (0 outside them): any handler may
// run inside one, so a window tells by this whether its own code is still further down the stack.
int pumpDepth();

// Makes sure a QCoreApplication exists for the lifetime of the object (creating one when there is
// none); for tests and console tools. Create on the main thread.
class ApplicationScope
{
public:
    ApplicationScope();
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope &) = delete;
    ApplicationScope &operator=(const ApplicationScope &) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
