#include "platform/thread.h"

#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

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
            sawStop = stop.wait(5000);
        },
        ThreadPriority::BelowNormal, "stopper"));
    EXPECT_EQ(t.priority(), ThreadPriority::BelowNormal);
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
    EXPECT_TRUE(capture.contains("'thrower' ended by an exception"));
}
