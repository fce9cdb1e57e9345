/*
 * Runs real threads to check how Thread starts, stops, joins, restarts, reports exceptions and is
 * destroyed. Bodies report through captured events, atomics or a shared integer. The test thread
 * reads these once an event, a join, the destructor or isRunning() has shown that the body got
 * that far.
 */
#include "platform/thread.h"

#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using platform::Event;
using platform::Thread;
using platform::ThreadPriority;

TEST(Thread, StopEventEndsTheBodyAndJoinSucceeds)
{
    Thread t;
    Event started;
    std::atomic<bool> sawStop { false };
    ASSERT_TRUE(t.start(
        [&](Event &stop) {
            started.set();
            // A wait that runs out gives false, so sawStop turns true only if the stop event came
            // within the limit.
            sawStop = stop.wait(5000);
        },
        ThreadPriority::BelowNormal, "stopper"));
    EXPECT_EQ(t.priority(), ThreadPriority::BelowNormal);
    // From here the body is known to be inside its wait, so the checks on a running thread do not
    // race with its start or end.
    ASSERT_TRUE(started.wait(5000));
    EXPECT_TRUE(t.isRunning());
    EXPECT_FALSE(t.start([](Event &) {})) << "a running thread cannot be started twice";
    t.requestStop();
    EXPECT_TRUE(t.join(5000));
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(t.isRunning());
}

TEST(Thread, BoundedJoinReportsAThreadThatDidNotEnd)
{
    Thread t;
    Event release;
    // The body ignores its stop event and waits for release, so requestStop() cannot end it and
    // the short join has to run out.
    ASSERT_TRUE(t.start([&](Event &) { release.wait(5000); }, ThreadPriority::AboveNormal));
    t.requestStop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.join(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    release.set();
    EXPECT_TRUE(t.join(5000));
}

TEST(Thread, EveryPriorityStartsAndTheThreadCanBeRestarted)
{
    const ThreadPriority priorities[]
        = { ThreadPriority::Lowest, ThreadPriority::BelowNormal, ThreadPriority::Normal,
              ThreadPriority::AboveNormal, ThreadPriority::Highest, ThreadPriority::TimeCritical };
    Thread t;
    for (ThreadPriority p : priorities) {
        // Made anew for each priority and captured by reference, so the join below must succeed
        // before the iteration ends.
        std::atomic<bool> ran { false };
        ASSERT_TRUE(t.start([&](Event &) { ran = true; }, p));
        ASSERT_TRUE(t.join(5000));
        EXPECT_TRUE(ran);
        EXPECT_EQ(t.priority(), p);
    }
}

TEST(Thread, DestructorStopsTheThread)
{
    std::atomic<bool> ended { false };
    {
        Thread t;
        ASSERT_TRUE(t.start([&](Event &stop) {
            // With no limit on this wait, only the stop request made by the destructor can end the
            // body.
            stop.wait(platform::kInfinite);
            ended = true;
        }));
    }
    EXPECT_TRUE(ended);
}

TEST(Thread, JoinOfANeverStartedThreadSucceeds)
{
    Thread t;
    EXPECT_TRUE(t.join(0));
    EXPECT_FALSE(t.isRunning());
}

TEST(Thread, AnExceptionEndsOnlyTheThreadAndIsReported)
{
    platform::DebugOutputCapture capture;
    Thread t;
    ASSERT_TRUE(t.start(
        [](Event &) { throw std::runtime_error("lost"); }, ThreadPriority::Normal, "thrower"));
    EXPECT_TRUE(t.join(5000));
    // The report is written before the thread's end is signalled, so it is complete once the join
    // has succeeded.
    EXPECT_TRUE(capture.contains("'thrower' ended by an exception"));
}

// A thread whose body has returned may be destroyed, started again or joined as soon as it no
// longer runs, without a join first: what the body wrote, its captures and the thread object
// itself are the owner's by then, whatever the thread library still did after the body.
TEST(Thread, AThreadThatEndedOnItsOwnIsTheOwnersAgain)
{
    enum class Then { Destroy, StartAgain, Join };
    for (const Then then : { Then::Destroy, Then::StartAgain, Then::Join }) {
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE(testing::Message() << "case " << int(then) << ", run " << run);
            auto thread = std::make_unique<Thread>();
            auto written = std::make_shared<int>(0);
            // The closure holds its own share of the integer. The value run + 1 goes from 1 to 20,
            // so it differs from the initial 0 even in the first run.
            ASSERT_TRUE(thread->start([written, run](Event &) { *written = run + 1; }));
            while (thread->isRunning())
                std::this_thread::yield();
            EXPECT_EQ(*written, run + 1);
            switch (then) {
            case Then::Destroy:
                break;
            case Then::StartAgain:
                // Starting again discards the finished worker with its old body; -1 cannot be left
                // over from the first body.
                ASSERT_TRUE(thread->start([written](Event &) { *written = -1; }));
                EXPECT_TRUE(thread->join(platform::kInfinite));
                EXPECT_EQ(*written, -1);
                break;
            case Then::Join:
                // A zero limit suffices because isRunning() turned false on the same event that
                // join() waits for.
                EXPECT_TRUE(thread->join(0));
                break;
            }
            thread.reset();
        }
    }
}

// A thread cannot outlive its own wait for its end: the join is refused at once, whatever bound
// it was given, and the thread carries on to a normal end.
TEST(Thread, JoinFromTheThreadItselfIsRefusedAtOnce)
{
    // Both limits exceed the 20 seconds the owner waits for an answer, so a join that really
    // waited would fail the test there.
    for (const int timeoutMs : { platform::kInfinite, 60000 }) {
        SCOPED_TRACE(testing::Message() << "join(" << timeoutMs << ")");
        platform::DebugOutputCapture capture;
        Thread t;
        Event answered;
        std::atomic<int> joined { -1 };
        ASSERT_TRUE(t.start(
            [&](Event &) {
                joined = t.join(timeoutMs) ? 1 : 0;
                answered.set();
            },
            ThreadPriority::Normal, "self-joiner"));
        ASSERT_TRUE(answered.wait(20000)) << "the thread is still waiting for its own end";
        EXPECT_EQ(joined, 0) << "a join from the thread itself claimed the thread had ended";
        EXPECT_TRUE(t.join(5000));
        EXPECT_TRUE(capture.contains("'self-joiner' cannot join itself"));
    }
}
