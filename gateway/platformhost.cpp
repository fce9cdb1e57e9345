#include "gateway/pelorinhost.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/version.h"
#include "platform/waitcancel.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace pelorin {
namespace {

class PlatformHost final : public PelorinHost
{
public:
    std::int64_t nowMs() override { return platform::monotonicMs(); }

    void pumpMessages() override { platform::pumpMessages(); }

    void pumpUntil(std::int64_t deadlineMs, const std::function<bool()> &done) override
    {
        // The platform's pump sees done() at least every few milliseconds; the deadline is read
        // from the process clock so that an injected clock governs it. A bounded wait is a wait
        // for the gateway's answer, which a search the user gave up needs no more; an unbounded
        // one keeps the driver's threads in step and runs to its end.
        const bool bounded = deadlineMs < std::numeric_limits<std::int64_t>::max();
        platform::pumpUntil(
            [&] {
                return done() || nowMs() >= deadlineMs || (bounded && platform::waitsCancelled());
            },
            platform::kInfinite);
    }

    bool searchGivenUp() override { return platform::waitsCancelled(); }

    void wake() override { }

    int startTimer(int intervalMs, std::function<void(int id)> tick) override
    {
        return int(platform::startThreadTimer(
            intervalMs, [tick = std::move(tick)](std::uint32_t id) { tick(int(id)); }));
    }

    void killTimer(int id) override { platform::stopThreadTimer(std::uint32_t(id)); }

    void sleepUntil(std::int64_t deadlineMs) override
    {
        // Sleeps the whole remaining time at once; the loop only matters when the process clock
        // is a test's clock that moves on its own schedule.
        for (std::int64_t left = deadlineMs - nowMs(); left > 0; left = deadlineMs - nowMs())
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }

    std::optional<std::string> moduleVersion(const std::string &fileName) override
    {
        return platform::moduleProductVersion(fileName);
    }
};

} // namespace

std::shared_ptr<PelorinHost> makePlatformHost()
{
    return std::make_shared<PlatformHost>();
}

} // namespace pelorin
