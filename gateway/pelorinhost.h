#pragma once

// What the driver needs of the thread that calls it: a monotonic clock, a pump of the caller's
// messages that waits without spinning, and thread timers that tick while that thread pumps.
// The plug-in uses the platform's; tests may put a fake in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelorin {

class PelorinHost
{
public:
    virtual ~PelorinHost() = default;

    // Monotonic milliseconds.
    virtual std::int64_t nowMs() = 0;
    // Dispatches every message waiting for the calling thread, without waiting.
    virtual void pumpMessages() = 0;
    // Dispatches the calling thread's messages until done() holds or the monotonic clock reaches
    // deadlineMs, blocking between them. The platform's ends a bounded wait early when the
    // calling thread's search was given up (platform/waitcancel.h).
    virtual void pumpUntil(std::int64_t deadlineMs, const std::function<bool()> &done) = 0;
    // Whether the calling thread's search was given up: its bounded waits end at once, so a loop
    // that would ask the gateway again ends too instead of asking back to back.
    virtual bool searchGivenUp() { return false; }
    // Thread-safe: a waiting pumpUntil looks at its condition again soon.
    virtual void wake() = 0;
    // A repeating timer of the calling thread; 0 when none could be made.
    virtual int startTimer(int intervalMs, std::function<void(int id)> tick) = 0;
    virtual void killTimer(int id) = 0;
    // Blocks the calling thread, without pumping, until the monotonic clock reaches deadlineMs.
    virtual void sleepUntil(std::int64_t deadlineMs) = 0;
    // The product version a library file declares ("Pelorin.dll"); nothing when it cannot be
    // read.
    virtual std::optional<std::string> moduleVersion(const std::string &fileName)
    {
        (void)fileName;
        return std::nullopt;
    }
};

// The platform's clock, message pump and thread timers.
std::shared_ptr<PelorinHost> makePlatformHost();

} // namespace pelorin
