#include "platform/event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using platform::Event;
using platform::waitForAny;
using Clock = std::chrono::steady_clock;

namespace {

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Which of four events are manual-reset and which are set before the wait; what the wait returns
// and which stay set afterwards.
struct AnyCase
{
    const char *name;
    std::array<bool, 4> manual;
    std::array<bool, 4> set;
    int expected;
    std::array<bool, 4> setAfter;
};

const AnyCase kAnyCases[] = {
    { "none set times out", { false, false, false, false }, { false, false, false, false }, -1,
        { false, false, false, false } },
    { "lowest of several auto wins, only it is consumed", { false, false, false, false },
        { false, true, false, true }, 1, { false, false, false, true } },
    { "manual stays set when returned", { true, false, false, false }, { true, false, true, false },
        0, { true, false, true, false } },
    { "auto after a manual: the manual wins", { false, true, false, false },
        { false, true, true, false }, 1, { false, true, true, false } },
    { "last one alone", { false, false, false, false }, { false, false, false, true }, 3,
        { false, false, false, false } },
};

class WaitForAnyCases : public testing::TestWithParam<AnyCase>
{
};

} // namespace

TEST_P(WaitForAnyCases, ReturnsLowestSetAndConsumesOnlyIt)
{
    const AnyCase &c = GetParam();
    std::vector<std::unique_ptr<Event>> events;
    std::vector<Event *> pointers;
    for (int i = 0; i < 4; ++i) {
        events.push_back(std::make_unique<Event>(c.manual[i], c.set[i]));
        pointers.push_back(events.back().get());
    }
    EXPECT_EQ(waitForAny(pointers, 0), c.expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(events[i]->isSet(), c.setAfter[i]) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Event, WaitForAnyCases, testing::ValuesIn(kAnyCases), [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Event, RepeatedSetsBeforeAWaitCountOnce)
{
    Event e;
    e.set();
    e.set();
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    EXPECT_FALSE(e.isSet());
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(true, false);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, WaitTimesOutAfterRoughlyTheTimeout)
{
    constexpr int timeoutMs = 50;
    // A wait that keeps its time-out ends well under this much later. A busy machine may hold
    // one wait back for seconds; a wait that misses its time-out overruns every time, so the
    // shortest of a few counts.
    constexpr long long overrunMs = 500;
    constexpr int attempts = 5;
    long long shortest = -1;
    for (int i = 0; i < attempts && (shortest < 0 || shortest >= timeoutMs + overrunMs); ++i) {
        Event e;
        const auto start = Clock::now();
        EXPECT_FALSE(e.wait(timeoutMs));
        const long long took = msSince(start);
        EXPECT_GE(took, timeoutMs) << "the wait ended before its time-out";
        if (shortest < 0 || took < shortest)
            shortest = took;
    }
    EXPECT_LT(shortest, timeoutMs + overrunMs) << "the shortest of " << attempts << " waits of "
                                               << timeoutMs << " ms took " << shortest << " ms";
}

TEST(Event, WaitForAnyTimesOutWhenNothingIsSet)
{
    Event a, b;
    std::array<Event *, 2> both { &a, &b };
    const auto start = Clock::now();
    EXPECT_EQ(waitForAny(both, 40), platform::kWaitTimeout);
    EXPECT_GE(msSince(start), 40);
}

TEST(Event, SetFromAnotherThreadWakesAWaitOnMany)
{
    std::array<Event, 64> events;
    std::array<Event *, 64> pointers;
    for (size_t i = 0; i < events.size(); ++i)
        pointers[i] = &events[i];
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        events[63].set();
    });
    // The bound only ends a wait that the set never woke.
    EXPECT_EQ(waitForAny(pointers, 60000), 63);
    setter.join();
    EXPECT_FALSE(events[63].isSet());
}

TEST(Event, InvalidListsFail)
{
    Event e;
    std::array<Event *, 65> tooMany {};
    tooMany.fill(&e);
    std::array<Event *, 2> withNull { &e, nullptr };
    EXPECT_EQ(waitForAny(std::span<Event *const>(), 0), platform::kWaitFailed);
    EXPECT_EQ(waitForAny(tooMany, 0), platform::kWaitFailed);
    EXPECT_EQ(waitForAny(withNull, 0), platform::kWaitFailed);
}

TEST(Event, OneSetOfAnAutoResetEventReleasesExactlyOneOfTwoWaiters)
{
    Event e;
    std::atomic<int> released { 0 };
    Event oneReleased;
    // Long bounds: they only end a wait that no set woke.
    auto waiter = [&] {
        if (e.wait(60000)) {
            ++released;
            oneReleased.set();
        }
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.set();
    EXPECT_TRUE(oneReleased.wait(60000));
    // A second waiter released by the same set would show up here (unless the machine holds it
    // back longer: then the test only misses the fault, it never reports one that is not there).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released.load(), 1);
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    Event e(true, false);
    std::atomic<int> released { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // The bound only ends a wait that the set never woke.
            if (e.wait(60000))
                ++released;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.set();
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
}

// Newest-value-wins hand-over: the waiter that consumes a set sees the value written before it,
// and a final set pending together with the stop is handled first, being the lower index.
TEST(Event, HandOverBetweenThreadsLosesNoFinalSet)
{
    Event ready;
    Event stop(true, false);
    std::atomic<int> latest { 0 };
    int seen = 0;
    int wakes = 0;
    std::thread consumer([&] {
        std::array<Event *, 2> events { &ready, &stop };
        while (waitForAny(events, 5000) == 0) {
            seen = latest.load();
            ++wakes;
        }
    });
    for (int i = 1; i <= 5000; ++i) {
        latest.store(i);
        ready.set();
    }
    stop.set();
    consumer.join();
    EXPECT_EQ(seen, 5000);
    EXPECT_LE(wakes, 5000);
}
