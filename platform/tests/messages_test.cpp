// Built twice: with no Qt application at all (queues block on their own), and with a
// QApplication on the main thread (queues block in Qt's event loop).
#include "platform/messages.h"

#include "platform/debugoutput.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#ifdef NIMBREL_WITH_QT_APPLICATION
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <set>
#endif

#include <array>
#include <functional>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace messages_test {

using platform::Event;
using platform::MessageHandle;
using platform::MessageTarget;
using platform::Thread;
using Clock = std::chrono::steady_clock;

namespace {

// The two numbers differ so that one handler can throw on kThrow and still answer kPing.
constexpr uint32_t kPing = platform::kAppMessage + 1;
constexpr uint32_t kThrow = platform::kAppMessage + 2;

// The cast cuts off fractions, so 59.9 ms counts as 59. A check for at least 60 therefore cannot
// pass early through rounding.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Received
{
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A target that records what reaches it, on the thread that made it.
struct Recorder
{
    std::vector<Received> log;
    // The handler captures this, so a Recorder has to stay where it was made. It returns twice
    // wParam, which lets a sender tell a real answer from the 0 of a failed send. The log is
    // declared first and so outlives the target that writes to it.
    MessageTarget target { [this](uint32_t m, uintptr_t w, intptr_t l) {
        log.push_back({ m, w, l });
        return intptr_t(w * 2);
    } };
};

// A thread that owns a target and pumps until stopped; the handler runs there.
class Receiver
{
public:
    // Returns only after the new thread has published its handle and id, so both can be used as
    // soon as the object exists. The handler is captured by copy because the thread's closure runs
    // on after this parameter is gone.
    explicit Receiver(platform::MessageHandler handler)
    {
        Event ready;
        m_thread.start([&, handler](Event &stop) {
            // Made inside the thread body, so the target belongs to this thread and its handler
            // runs here. It is destroyed here too, once the pump below ends.
            MessageTarget target(handler);
            {
                std::lock_guard lock(m_mutex);
                m_handle = target.handle();
                m_id = std::this_thread::get_id();
            }
            ready.set();
            platform::pumpUntilSet(stop, platform::kInfinite);
        });
        ready.wait(platform::kInfinite);
    }
    // The thread is joined before anything is torn down, so locals that a handler captures by
    // reference need only be declared before the Receiver.
    ~Receiver() { stop(); }
    void stop()
    {
        m_thread.requestStop();
        m_thread.join(platform::kInfinite);
    }
    MessageHandle handle()
    {
        std::lock_guard lock(m_mutex);
        return m_handle;
    }
    std::thread::id id()
    {
        std::lock_guard lock(m_mutex);
        return m_id;
    }

private:
    std::mutex m_mutex;
    MessageHandle m_handle;
    std::thread::id m_id;
    // Declared last and so destroyed first, ahead of the mutex and the fields that the thread body
    // uses.
    Thread m_thread;
};

} // namespace

// A post only queues, and the pump returns how many messages it handled. For i = 3 the log entry
// at index 2 must hold wParam 3 and lParam -3.
TEST(Messages, PostedMessagesArriveInOrderWhenPumped)
{
    Recorder r;
    for (uintptr_t i = 1; i <= 5; ++i)
        ASSERT_TRUE(r.target.post(kPing, i, -intptr_t(i)));
    EXPECT_TRUE(r.log.empty()) << "posting must not run the handler";
    EXPECT_EQ(platform::pumpMessages(), 5);
    ASSERT_EQ(r.log.size(), 5u);
    for (uintptr_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.log[i].wParam, i + 1);
        EXPECT_EQ(r.log[i].lParam, -intptr_t(i + 1));
    }
    // Nothing is left from the first pump, so no message is handled twice.
    EXPECT_EQ(platform::pumpMessages(), 0);
}

TEST(Messages, PumpOneHandlesOnlyTheFirstWaitingMessage)
{
    Recorder r;
    r.target.post(kPing, 1);
    r.target.post(kPing, 2);
    r.target.post(kPing, 3);
    // True means that a message was handled. Of the three posts one is taken here, two are counted
    // by the full pump, and the last call finds the queue empty.
    EXPECT_TRUE(platform::pumpOneMessage());
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].wParam, 1u);
    EXPECT_EQ(platform::pumpMessages(), 2);
    EXPECT_FALSE(platform::pumpOneMessage());
}

TEST(Messages, SendOnTheOwnThreadCallsTheHandlerAtOnce)
{
    Recorder r;
    r.target.post(kPing, 1);
    // The send bypasses the queue: 21 comes back doubled as 42 while the earlier post still waits,
    // so the log holds 21 alone.
    EXPECT_EQ(r.target.send(kPing, 21), 42);
    ASSERT_EQ(r.log.size(), 1u) << "the queued post stays queued";
    EXPECT_EQ(r.log[0].wParam, 21u);
    // Handles the leftover post while the Recorder still exists.
    platform::pumpMessages();
}

TEST(Messages, SendAcrossThreadsRunsOnTheReceiverAndReturnsItsResult)
{
    std::atomic<int> handled { 0 };
    std::thread::id ranOn;
    // Guards ranOn, which the receiver's thread writes and the main thread reads. It is declared
    // before the receiver, like the other captured locals, so that it outlives the receiver's
    // thread.
    std::mutex mutex;
    Receiver receiver([&](uint32_t, uintptr_t w, intptr_t) {
        {
            std::lock_guard lock(mutex);
            ranOn = std::this_thread::get_id();
        }
        ++handled;
        return intptr_t(w + 1);
    });
    EXPECT_EQ(receiver.handle().send(kPing, 41), 42);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ranOn, receiver.id());
    }

    // Several senders at once: each gets its own answer.
    std::vector<std::thread> senders;
    std::atomic<int> wrong { 0 };
    // Each sender has its own range of values, 0 to 99 for the first and 3000 to 3099 for the
    // last. An answer handed to the wrong sender would therefore differ from the expected value
    // plus one.
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            for (uintptr_t i = 0; i < 100; ++i)
                if (receiver.handle().send(kPing, s * 1000 + i) != intptr_t(s * 1000 + i + 1))
                    ++wrong;
        });
    for (auto &t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // One send from the main thread and 4 times 100 from the senders make 401.
    EXPECT_EQ(handled.load(), 401);
}

TEST(Messages, SentMessagesAreHandledBeforePostedOnes)
{
    std::vector<uintptr_t> order;
    std::mutex mutex;
    Event posted;
    Event go;
    Thread worker;
    // Written by the worker before it sets ready and read here only after the wait on ready, so it
    // needs no lock.
    MessageHandle handle;
    Event ready;
    worker.start([&](Event &stop) {
        MessageTarget target([&](uint32_t, uintptr_t w, intptr_t) {
            std::lock_guard lock(mutex);
            order.push_back(w);
            return intptr_t(0);
        });
        handle = target.handle();
        ready.set();
        go.wait(platform::kInfinite); // not pumping while the main thread queues work
        platform::pumpUntilSet(stop, platform::kInfinite);
    });
    ready.wait(platform::kInfinite);
    handle.post(kPing, 1);
    handle.post(kPing, 2);
    // The sender serves sends to its own thread only while blocked in its send, so once the
    // probe below returns, the sender's message is in the worker's queue behind the posts.
    MessageHandle senderProbe;
    Event probeReady;
    std::thread sender([&] {
        // This target belongs to the sender's thread, which never pumps by itself. The probe can
        // thus be answered only from within the send of 3 below.
        MessageTarget probe([](uint32_t, uintptr_t, intptr_t) { return intptr_t(1); });
        senderProbe = probe.handle();
        probeReady.set();
        handle.send(kPing, 3);
    });
    probeReady.wait(platform::kInfinite);
    EXPECT_EQ(senderProbe.send(kPing), 1);
    // The worker may start pumping only now, when the two posts and the send are all waiting;
    // earlier, the order would depend on timing.
    go.set();
    // The sender returns once its message has been answered, so it has to be joined while the
    // worker is still being allowed to pump.
    sender.join();
    worker.requestStop();
    worker.join(platform::kInfinite);
    // The worker has been joined, so the vector can be read without the mutex. Queued as 1, 2, 3,
    // the messages must be handled as 3, 1, 2.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], 3u);
    EXPECT_EQ(order[1], 1u);
    EXPECT_EQ(order[2], 2u);
}

TEST(Messages, TwoThreadsSendingToEachOtherDoNotLockUp)
{
    // The main thread's target answers directly; the receiver, while handling the main thread's
    // send, sends back to the main thread, which is blocked in its own send.
    MessageTarget mine([](uint32_t, uintptr_t w, intptr_t) { return intptr_t(w * 10); });
    const MessageHandle back = mine.handle();
    Receiver receiver([back](uint32_t, uintptr_t w, intptr_t) { return back.send(kPing, w) + 1; });
    // The receiver passes 4 back, the main thread answers 40 from inside its blocked send, and the
    // receiver adds 1, giving 41. If a blocked send did not serve incoming sends, both threads
    // would wait for each other.
    EXPECT_EQ(receiver.handle().send(kPing, 4), 41);
}

TEST(Messages, GoneTargetsAndThreadsFailCleanly)
{
    // Declared outside the block so that it outlives its target. A handle does not keep the target
    // alive; it only reports that it is gone.
    MessageHandle handle;
    {
        Recorder r;
        handle = r.target.handle();
        EXPECT_TRUE(handle.isAlive());
        handle.post(kPing, 1); // dropped with the target
    }
    EXPECT_FALSE(handle.isAlive());
    EXPECT_FALSE(handle.post(kPing, 1));
    EXPECT_EQ(handle.send(kPing, 1), 0);
    // A count of 0 shows that the post made before the target went away was removed with it.
    EXPECT_EQ(platform::pumpMessages(), 0);

    // A send waiting in the queue of a thread that ends gets 0 instead of waiting for ever.
    Thread worker;
    MessageHandle workerHandle;
    Event ready;
    Event leave;
    worker.start([&](Event &) {
        MessageTarget target([](uint32_t, uintptr_t, intptr_t) { return intptr_t(7); });
        workerHandle = target.handle();
        ready.set();
        leave.wait(platform::kInfinite); // ends without pumping
    });
    ready.wait(platform::kInfinite);
    // Starts at -1 so that the three outcomes stay apart: 0 for an abandoned send, 7 for one the
    // handler answered, -1 for no result stored.
    std::atomic<intptr_t> result { -1 };
    std::thread sender([&] { result = workerHandle.send(kPing, 1); });
    // Gives the send time to reach the worker's queue. Should it come later, the target is already
    // gone and the send still returns 0, so the result does not hang on the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    leave.set();
    sender.join();
    worker.join(platform::kInfinite);
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(workerHandle.post(kPing, 1));
}

TEST(Messages, DroppingWhatIsQueuedLeavesTheTargetAndOthersWorking)
{
    Recorder page;
    Recorder other;
    page.target.post(kPing, 1);
    other.target.post(kPing, 2);
    page.target.post(kPing, 3);
    std::atomic<intptr_t> sent { -1 };
    // The handle is taken on the main thread and copied into the closure, so the sender's thread
    // does not touch the target itself.
    std::thread sender([&, handle = page.target.handle()] { sent = handle.send(kPing, 4); });
    // Until the send from the other thread has been queued and dropped as well.
    const auto start = Clock::now();
    // This thread does not pump here, so only a drop can release the sender. The loop repeats
    // because the send may arrive after the first drop, which already removes posts 1 and 3.
    while (sent.load() == -1 && msSince(start) < 5000) {
        page.target.dropQueued();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    // A handled message would have returned 8, twice its wParam; 0 means that it was dropped.
    EXPECT_EQ(sent.load(), 0) << "the sender was left waiting or its message was handled";
    page.target.post(kPing, 5);
    platform::pumpMessages();
    // Only the post made after the drops reaches this target, while the other target's message 2
    // stayed queued throughout.
    ASSERT_EQ(page.log.size(), 1u);
    EXPECT_EQ(page.log[0].wParam, 5u);
    ASSERT_EQ(other.log.size(), 1u);
    EXPECT_EQ(other.log[0].wParam, 2u);
}

TEST(Messages, AThrowingHandlerIsReportedAndTheSenderGetsZero)
{
    // Declared before the receiver so that it is still capturing for as long as the receiver's
    // thread can write a report.
    platform::DebugOutputCapture capture;
    Receiver receiver([](uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == kThrow)
            throw std::runtime_error("boom");
        return 5;
    });
    EXPECT_EQ(receiver.handle().send(kThrow), 0);
    EXPECT_EQ(receiver.handle().send(kPing), 5) << "the receiver goes on after a throw";
    EXPECT_TRUE(capture.contains("handler threw"));
}

TEST(Messages, PumpUntilSeesAFlagSetByAnotherThread)
{
    // Storing to the flag posts no message and sets no event, so the pump has to look at its
    // condition again without being woken by the queue.
    std::atomic<bool> flag { false };
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag = true;
    });
    const auto start = Clock::now();
    EXPECT_TRUE(platform::pumpUntil([&] { return flag.load(); }, 5000));
    // The flag is set after about 20 ms. The bound is far below the 5000 ms time-out, so a pump
    // that merely slept until its time-out would fail here.
    EXPECT_LT(msSince(start), 2000);
    setter.join();

    const auto again = Clock::now();
    // With a condition that never holds the pump returns false, and not before the whole time-out
    // has passed.
    EXPECT_FALSE(platform::pumpUntil([] { return false; }, 60));
    EXPECT_GE(msSince(again), 60);
}

TEST(Messages, PumpUntilSetWakesOnTheEventAndHandlesMessagesMeanwhile)
{
    Recorder r;
    Event done;
    const MessageHandle handle = r.target.handle();
    std::thread other([&] {
        handle.post(kPing, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handle.post(kPing, 2);
        done.set();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(platform::pumpUntilSet(done, 5000));
    EXPECT_LT(msSince(start), 2000);
    other.join();
    // The second post comes right before the event is set, so the wait may end with that message
    // still queued. This pump picks it up, and the log holds two entries either way.
    platform::pumpMessages();
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_FALSE(done.isSet()) << "an auto-reset event is consumed";

    const auto again = Clock::now();
    // The first wait used up the event, so this one has nothing to wake it and runs its full 40
    // ms.
    EXPECT_FALSE(platform::pumpUntilSet(done, 40));
    EXPECT_GE(msSince(again), 40);
}

TEST(Messages, PumpUntilAnyReturnsTheLowestSetEventAndConsumesOnlyIt)
{
    // Manual-reset and initially unset: it does not win the first calls although it has index 0,
    // and it is still set after the wait that reports it. The other two events reset when a wait
    // takes them.
    Event stop(true, false);
    Event reply;
    Event other;
    std::array<Event *, 3> events { &stop, &reply, &other };
    reply.set();
    other.set();
    // A time-out of 0 only looks. With indexes 1 and 2 both set, 1 is returned and 2 stays set for
    // the next call; the third call finds nothing and times out.
    EXPECT_EQ(platform::pumpUntilAny(events, 0), 1);
    EXPECT_TRUE(other.isSet());
    EXPECT_EQ(platform::pumpUntilAny(events, 0), 2);
    EXPECT_EQ(platform::pumpUntilAny(events, 20), platform::kWaitTimeout);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.set();
    });
    const auto start = Clock::now();
    EXPECT_EQ(platform::pumpUntilAny(events, 5000), 0);
    EXPECT_LT(msSince(start), 2000);
    setter.join();
    EXPECT_TRUE(stop.isSet());
    // With no events to wait for the call fails, which callers can tell from a time-out.
    EXPECT_EQ(platform::pumpUntilAny(std::span<Event *const>(), 0), platform::kWaitFailed);
}

TEST(Messages, ACrossThreadSendIsServedWhileTheReceiverPumpsForAFlag)
{
    Recorder r;
    const MessageHandle handle = r.target.handle();
    std::atomic<intptr_t> answer { 0 };
    std::thread sender([&] { answer = handle.send(kPing, 8); });
    // The send can finish only if this pump serves it. The handler returns 16, the sender stores
    // it, and the value that is no longer 0 ends the wait.
    EXPECT_TRUE(platform::pumpUntil([&] { return answer.load() != 0; }, 5000));
    sender.join();
    EXPECT_EQ(answer.load(), 16);
}

// Timers run on Qt's event dispatcher, which delivers only while a QCoreApplication exists.
namespace {

// Runs the body on a fresh thread, with a queue and timers of its own, and waits for it to end.
// Because of that join the body may be captured by reference. A failed ASSERT inside a body leaves
// only that body.
template <typename Body> void onOwnThread(Body body)
{
    Thread t;
    t.start([&](Event &) { body(); });
    t.join(platform::kInfinite);
}

} // namespace

#ifdef NIMBREL_WITH_QT_APPLICATION
// The window system hears what the windows asked of it (a dialog hidden, a repaint) when Qt's loop
// is about to wait; every pump lets it out as well, also one that never waits, since the caller's
// code may go on for a while before the next.
TEST(Messages, EveryPumpLetsTheWindowSystemsRequestsOut)
{
    // None of the three has to wait: the queue is empty for the first two, and the condition of
    // the third holds from the start.
    const std::function<void()> pumps[] = {
        [] { platform::pumpMessages(); },
        [] { platform::pumpOneMessage(); },
        [] { platform::pumpUntil([] { return true; }, 100); },
    };
    for (const auto &pump : pumps) {
        int flushes = 0;
        // The connection ends with this object in each round, before the counter it refers to goes
        // out of scope.
        QObject context;
        QObject::connect(QAbstractEventDispatcher::instance(),
            &QAbstractEventDispatcher::aboutToBlock, &context, [&] { ++flushes; });
        pump();
        EXPECT_GE(flushes, 1);
    }
}

TEST(MessageTimers, ThreadTimerTicksOnlyWhileItsThreadPumps)
{
    onOwnThread([] {
        int ticks = 0;
        const uint32_t id = platform::startThreadTimer(10, [&](uint32_t) { ++ticks; });
        ASSERT_NE(id, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        EXPECT_EQ(ticks, 0) << "no ticks without pumping";
        // About eight intervals have gone by, yet a single pump may deliver one tick at most.
        platform::pumpMessages();
        EXPECT_LE(ticks, 1) << "missed ticks do not pile up";
        ticks = 0;
        const auto start = Clock::now();
        EXPECT_TRUE(platform::pumpUntil([&] { return ticks >= 3; }, 5000));
        // Even if the first tick is due at once, the next two take an interval of 10 ms each.
        // Asking for 15 instead of 20 leaves some slack for timer precision.
        EXPECT_GE(msSince(start), 15) << "ticks do not come faster than their interval";
        EXPECT_TRUE(platform::stopThreadTimer(id));
        ticks = 0;
        // Four intervals of pumping would show a timer that was still running.
        platform::pumpFor(40);
        EXPECT_EQ(ticks, 0);
        EXPECT_FALSE(platform::stopThreadTimer(id));
    });
}

TEST(MessageTimers, ThreadTimersHaveDistinctIdsAndMayStopThemselves)
{
    onOwnThread([] {
        std::vector<uint32_t> fired;
        uint32_t first = 0;
        // The callback receives its own timer's id, so it can stop the timer from inside the tick
        // without capturing the id.
        first = platform::startThreadTimer(5, [&](uint32_t id) {
            fired.push_back(id);
            platform::stopThreadTimer(id);
        });
        const uint32_t second = platform::startThreadTimer(5, [&](uint32_t id) {
            fired.push_back(id);
            platform::stopThreadTimer(id);
        });
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, first);
        EXPECT_TRUE(platform::pumpUntil([&] { return fired.size() >= 2; }, 5000));
        // Pumps for six more intervals, so that a timer which had not really stopped would add a
        // third entry.
        platform::pumpFor(30);
        ASSERT_EQ(fired.size(), 2u) << "each stopped itself at its first tick";
        EXPECT_NE(fired[0], fired[1]);
    });
}

TEST(MessageTimers, WindowTimerDeliversItsIdToTheTarget)
{
    onOwnThread([] {
        std::vector<uintptr_t> ids;
        MessageTarget target([&](uint32_t m, uintptr_t w, intptr_t) {
            if (m == platform::kTimerMessage)
                ids.push_back(w);
            return intptr_t(0);
        });
        EXPECT_EQ(target.startTimer(0, 10), 0u) << "id 0 is refused";
        ASSERT_EQ(target.startTimer(7, 10), 7u);
        // Starting id 7 again replaces the running timer. The single successful stop below,
        // followed by one that returns false, shows that there was only one.
        ASSERT_EQ(target.startTimer(7, 10), 7u) << "restarting keeps one timer";
        EXPECT_TRUE(platform::pumpUntil([&] { return ids.size() >= 2; }, 5000));
        EXPECT_TRUE(target.stopTimer(7));
        for (uintptr_t id : ids)
            EXPECT_EQ(id, 7u);
        const size_t before = ids.size();
        platform::pumpFor(30);
        EXPECT_EQ(ids.size(), before);
        EXPECT_FALSE(target.stopTimer(7));
    });
}

TEST(MessageTimers, TimersCannotBeStartedFromAnotherThread)
{
    MessageTarget mine([](uint32_t, uintptr_t, intptr_t) { return intptr_t(0); });
    // Starts at 1 so that the 0 checked below must come from the refused call.
    std::atomic<uint32_t> started { 1 };
    std::thread other([&] { started = mine.startTimer(3, 10); });
    other.join();
    EXPECT_EQ(started.load(), 0u);
}

// Runs directly on the main thread, where the QApplication lives, unlike the tests that use a
// thread of their own.
TEST(MessageTimers, TheApplicationThreadTicksToo)
{
    int ticks = 0;
    const uint32_t id = platform::startThreadTimer(5, [&](uint32_t) { ++ticks; });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(platform::pumpUntil([&] { return ticks >= 2; }, 5000));
    platform::stopThreadTimer(id);
}

// Notes every object of the application thread that a timer event reaches.
class TimerReceivers : public QObject
{
public:
    // A filter on the application object sees the events of all objects in the application's
    // thread, so receivers need not be known beforehand.
    TimerReceivers() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerReceivers() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::set<QObject *> seen;

protected:
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            seen.insert(receiver);
        // False lets the event go on to its receiver, so watching does not change what the timers
        // do.
        return false;
    }
};

TEST(MessageTimers, AWaitInsideAWaitLeavesNoTimerRunning)
{
    // A timer's callback waits with a time-out while the thread already waits with one; when
    // both have ended, nothing may keep waking the thread.
    TimerReceivers spy;
    bool done = false;
    const uint32_t id = platform::startThreadTimer(1, [&](uint32_t own) {
        platform::stopThreadTimer(own);
        // This wait of 5 ms runs inside the callback and therefore inside the outer wait of 5000
        // ms, which is still in progress.
        platform::pumpFor(5);
        done = true;
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(platform::pumpUntil([&] { return done; }, 5000));
    // Without a recorded receiver the loop below would check nothing and pass.
    ASSERT_FALSE(spy.seen.empty());
    for (QObject *receiver : spy.seen)
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(receiver).isEmpty());
}
#else
TEST(MessageTimers, AnApplicationScopeBringsTimersAndItsEndLeavesQueuesWorking)
{
    // Started before the application exists and used again after it has ended, so its queue has to
    // work across both changes.
    Receiver receiver([](uint32_t, uintptr_t w, intptr_t) { return intptr_t(w); });
    {
        platform::ApplicationScope app;
        int ticks = 0;
        const uint32_t id = platform::startThreadTimer(5, [&](uint32_t) { ++ticks; });
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(platform::pumpUntil([&] { return ticks >= 2; }, 5000));
        platform::stopThreadTimer(id);
        EXPECT_EQ(receiver.handle().send(kPing, 5), 5);
    }
    // Without the application, the main thread blocks on its own again.
    Recorder r;
    const MessageHandle handle = r.target.handle();
    std::thread poster([&] { handle.post(kPing, 1); });
    // The post from the other thread must wake or be noticed by a main thread that no longer has
    // Qt's loop to block in.
    EXPECT_TRUE(platform::pumpUntil([&] { return !r.log.empty(); }, 5000));
    poster.join();
    EXPECT_EQ(receiver.handle().send(kPing, 6), 6);
    // With the scope ended, timers are refused again, and 0 is the id that says so.
    EXPECT_EQ(platform::startThreadTimer(5, [](uint32_t) {}), 0u);
}

// Both kinds of timer report the refusal by returning 0 instead of an id that would never tick.
TEST(MessageTimers, WithoutAnApplicationTimersAreRefused)
{
    onOwnThread([] {
        EXPECT_EQ(platform::startThreadTimer(10, [](uint32_t) {}), 0u);
        MessageTarget target([](uint32_t, uintptr_t, intptr_t) { return intptr_t(0); });
        EXPECT_EQ(target.startTimer(1, 10), 0u);
    });
}
#endif

} // namespace messages_test
