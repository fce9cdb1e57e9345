#include "app/common/utility.h"

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstdint>
#include <limits>

int CUtility::PumpMessage(int)
{
    return platform::pumpOneMessage() ? 1 : 0;
}

void CUtility::WaitSeconds(int n)
{
    const int64_t deadline = static_cast<int64_t>(platform::wallSeconds()) + n;
    if (deadline > std::numeric_limits<uint32_t>::max())
        return;
    if (deadline < static_cast<int64_t>(platform::wallSeconds()))
        return;
    // Blocks between messages instead of spinning; the clock is checked after every wake. The
    // time-out keeps a clock that is set back from holding the window for longer than asked.
    const int64_t limitMs = (static_cast<int64_t>(n) + 1) * 1000 + 500;
    platform::pumpUntil(
        [deadline] { return static_cast<int64_t>(platform::wallSeconds()) > deadline; },
        static_cast<int>(std::min<int64_t>(limitMs, std::numeric_limits<int>::max())));
}
