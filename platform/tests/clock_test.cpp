/*
 * Checks clock readings against known instants: the text made from a count of seconds, and the
 * monotonic, wall and local time read through a replaceable clock. A fake clock keeps wall and
 * monotonic milliseconds apart, and a scoped object puts it in place until its block ends. The
 * fixture pins the time zone around the tests, so expected values do not depend on the machine.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using platform::FakeClock;
using platform::ScopedClock;

namespace {

// Local time is the process's time zone; these tests pin it to UTC.
class ClockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before setenv replaces it, as getenv's pointer need not stay valid after that.
        if (const char *tz = std::getenv("TZ"))
            m_savedTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_savedTz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", m_savedTz.c_str(), 1);
        ::tzset();
    }

private:
    std::string m_savedTz;
};

struct CtimeCase
{
    uint32_t seconds;
    const char *text;
};

// One-digit days are padded with a blank; the last case is the largest 32-bit count, past the
// signed range.
const CtimeCase kCtimeCases[] = {
    { 0, "Thu Jan  1 00:00:00 1970" },
    { 1797186189, "Sun Dec 13 18:23:09 2026" },
    { 951782400, "Tue Feb 29 00:00:00 2000" },
    { 4294967295u, "Sun Feb  7 06:28:15 2106" },
};

} // namespace

TEST_F(ClockTest, CtimeTextHasTheClassicFormWithoutLineFeed)
{
    for (const CtimeCase &c : kCtimeCases)
        EXPECT_EQ(platform::ctimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ClockTest, FakeClockDrivesEveryReading)
{
    FakeClock fake(1797186189'250, 5000);
    ScopedClock scoped(fake);
    EXPECT_EQ(platform::monotonicMs(), 5000);
    EXPECT_EQ(platform::wallSeconds(), 1797186189u);
    platform::LocalTime t = platform::localNow();
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 13);
    EXPECT_EQ(t.dayOfWeek, 0);
    EXPECT_EQ(t.hour, 18);
    EXPECT_EQ(t.minute, 23);
    EXPECT_EQ(t.second, 9);
    EXPECT_EQ(t.millisecond, 250);

    // 250 + 1800 ms is 2050 ms: two more seconds and 50 ms left over.
    fake.advance(1800);
    EXPECT_EQ(platform::monotonicMs(), 6800);
    EXPECT_EQ(platform::wallSeconds(), 1797186191u);
    EXPECT_EQ(platform::localNow().millisecond, 50);

    // A change of the wall time leaves intervals alone.
    fake.setWallMs(0);
    EXPECT_EQ(platform::monotonicMs(), 6800);
    EXPECT_EQ(platform::wallSeconds(), 0u);
}

TEST_F(ClockTest, ScopedClockRestoresTheSystemClock)
{
    {
        FakeClock fake(0, 0);
        ScopedClock scoped(fake);
        EXPECT_EQ(platform::wallSeconds(), 0u);
    }
    const auto now = uint32_t(std::time(nullptr));
    EXPECT_NEAR(double(platform::wallSeconds()), double(now), 2.0);
    const int64_t a = platform::monotonicMs();
    const int64_t b = platform::monotonicMs();
    EXPECT_LE(a, b);
}

TEST_F(ClockTest, MillisecondsBeforeTheEpochStayInRange)
{
    // Rounds down: second -1 plus 999 ms, not second 0 minus 1 ms.
    const platform::LocalTime t = platform::toLocalTime(-1);
    EXPECT_EQ(t.year, 1969);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.millisecond, 999);
}
