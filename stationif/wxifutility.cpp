#include "stationif/wxifutility.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/waitcancel.h"

#include <cstring>
#include <string_view>

namespace {
constexpr int MaxDelayMs = 3000;
}

int CWxIFUtility::ConvertStrToValidFileName(char *text)
{
    if (!text)
        return 0;
    constexpr std::string_view Invalid = "*/:<>?\\|";
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        if (Invalid.find(text[i]) != std::string_view::npos)
            text[i] = '_';
    }
    return int(length);
}

void CWxIFUtility::ProcessEvents()
{
    platform::pumpMessages();
}

void CWxIFUtility::DelaySeconds()
{
    const uint32_t start = platform::wallSeconds();
    // Wakes for every message and every few milliseconds to look at the clock and sleeps in
    // between; the bound only matters for a clock that stands still.
    platform::pumpUntil(
        [start] { return platform::wallSeconds() > start + 2 || platform::waitsCancelled(); },
        MaxDelayMs);
}
