#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

// A broken-down local time with milliseconds, for log lines and stamped file names.
struct LocalTime
{
    int year = 1970;
    int month = 1; // 1..12
    int day = 1; // 1..31
    int dayOfWeek = 4; // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The source of time for the whole process (one per process, shared with the plug-ins). Tests
// install a FakeClock; everything else asks through the free functions below.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds on a steady clock with an arbitrary origin; never goes back.
    virtual int64_t monotonicMs() const = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t wallMs() const = 0;
};

// Monotonic milliseconds, for intervals and deadlines. 64 bits: does not wrap.
int64_t monotonicMs();
// Whole wall-clock seconds since 1970 as stored in records and files (wraps in 2106).
uint32_t wallSeconds();
// Now in local time (the process's time zone).
LocalTime localNow();
// A wall time (milliseconds since 1970) in local time.
LocalTime toLocalTime(int64_t wallMilliseconds);
// The classic 24-character form "Sun Dec 13 18:23:09 2026" in local time, without a line feed.
std::string ctimeText(uint32_t seconds);
std::string ctimeText(const LocalTime &time);

// Installs `clock` for the whole process (nullptr restores the system clock). The clock must
// outlive its installation.
void setClock(const Clock *clock);
const Clock &currentClock();

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock
{
public:
    explicit FakeClock(int64_t wallMs = 1'800'000'000'000, int64_t monotonicMs = 1'000'000);
    int64_t monotonicMs() const override;
    int64_t wallMs() const override;
    // Moves both the monotonic and the wall time forward.
    void advance(int64_t ms);
    // Sets the wall time alone (as a user changing the system time would).
    void setWallMs(int64_t ms);

private:
    std::atomic<int64_t> m_wallMs;
    std::atomic<int64_t> m_monotonicMs;
};

// Installs a clock for the lifetime of the object and restores the previous one.
class ScopedClock
{
public:
    explicit ScopedClock(const Clock &clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    const Clock *m_previous = nullptr;
};

} // namespace platform
