#include "app/common/utility.h"

#include "platform/clock.h"
#include "platform/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(Utility, PumpMessageHandlesOnePendingMessage)
{
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        return 0;
    });
    platform::pumpMessages();
    target.post(platform::kAppMessage);
    target.post(platform::kAppMessage);
    EXPECT_EQ(CUtility::PumpMessage(0), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(CUtility::PumpMessage(0), 1);
    EXPECT_EQ(CUtility::PumpMessage(0), 0);
    EXPECT_EQ(handled, 2);
}

TEST(Utility, WaitSecondsReturnsAtOnceBeyondTheClocksRange)
{
    // The wall clock near the end of 32-bit seconds: t0 + n overflows.
    platform::FakeClock clock(int64_t { 0xFFFFFFF0 } * 1000);
    platform::setClock(&clock);
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        return 0;
    });
    target.post(platform::kAppMessage);
    CUtility::WaitSeconds(100);
    // A negative wait has nothing to wait for either.
    CUtility::WaitSeconds(-5);
    platform::setClock(nullptr);
    EXPECT_EQ(handled, 0);
}

TEST(Utility, WaitSecondsHandlesMessagesWhileWaiting)
{
    // The clock moves on when the posted message is handled, so the wait ends then.
    platform::FakeClock clock;
    platform::setClock(&clock);
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        clock.advance(2000);
        return 0;
    });
    target.post(platform::kAppMessage);
    CUtility::WaitSeconds(1);
    platform::setClock(nullptr);
    EXPECT_EQ(handled, 1);
}

} // namespace
