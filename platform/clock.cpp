/*
 * Supplies the process with time through one atomic pointer to the installed Clock, which starts
 * out at the system clock. The free functions load that pointer on each call, so a clock set by
 * setClock or a ScopedClock takes effect at once. Wall times pass through toLocalTime to become
 * calendar fields, which ctimeText turns into text.
 */
#include "platform/clock.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

class SystemClock : public Clock
{
public:
    int64_t monotonicMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    int64_t wallMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

const SystemClock systemClock;
std::atomic<const Clock *> installed { &systemClock };

constexpr std::array<const char *, 7> kDayNames { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr std::array<const char *, 12> kMonthNames { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

} // namespace

void setClock(const Clock *clock)
{
    installed.store(clock ? clock : &systemClock);
}

const Clock &currentClock()
{
    return *installed.load();
}

int64_t monotonicMs()
{
    return currentClock().monotonicMs();
}

uint32_t wallSeconds()
{
    return uint32_t(currentClock().wallMs() / 1000);
}

LocalTime localNow()
{
    return toLocalTime(currentClock().wallMs());
}

LocalTime toLocalTime(int64_t wallMilliseconds)
{
    // Floor division, so times before 1970 keep a millisecond part in 0..999.
    int64_t seconds = wallMilliseconds / 1000;
    int64_t millis = wallMilliseconds % 1000;
    // For -1 ms the division gives second 0 and remainder -1, which become second -1 and
    // millisecond 999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t t = std::time_t(seconds);
    std::tm tm {};
    // Fills the caller's own structure, so concurrent calls share no buffer.
    localtime_r(&t, &tm);
    LocalTime out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.dayOfWeek = tm.tm_wday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.millisecond = int(millis);
    return out;
}

std::string ctimeText(const LocalTime &time)
{
    const char *day = time.dayOfWeek >= 0 && time.dayOfWeek < 7 ? kDayNames[time.dayOfWeek] : "???";
    const char *month = time.month >= 1 && time.month <= 12 ? kMonthNames[time.month - 1] : "???";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", day, month, time.day,
        time.hour, time.minute, time.second, time.year);
    return buffer;
}

std::string ctimeText(uint32_t seconds)
{
    // Widened before multiplying, because present-day seconds times 1000 do not fit in 32 bits.
    return ctimeText(toLocalTime(int64_t(seconds) * 1000));
}

FakeClock::FakeClock(int64_t wallMs, int64_t monotonicMs)
    : m_wallMs(wallMs)
    , m_monotonicMs(monotonicMs)
{
}

int64_t FakeClock::monotonicMs() const
{
    return m_monotonicMs.load();
}

int64_t FakeClock::wallMs() const
{
    return m_wallMs.load();
}

void FakeClock::advance(int64_t ms)
{
    // These are two separate atomic steps; a reader in between sees the monotonic time moved and
    // the wall time not yet.
    m_monotonicMs += ms;
    m_wallMs += ms;
}

void FakeClock::setWallMs(int64_t ms)
{
    m_wallMs.store(ms);
}

ScopedClock::ScopedClock(const Clock &clock)
    : m_previous(&currentClock())
{
    setClock(&clock);
}

// Puts back the clock seen at construction, so nested scopes must end in reverse order.
ScopedClock::~ScopedClock()
{
    setClock(m_previous);
}

} // namespace platform
