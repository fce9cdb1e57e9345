#include "platform/debugoutput.h"

#include "platform/numbertext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct Sink
{
    std::mutex mutex;
    std::map<int, std::string> captures;
    int nextId = 1;
    bool toStderr = [] {
        const char *v = std::getenv("NIMBREL_DEBUG_OUTPUT");
        return v && *v && std::string_view(v) != "0";
    }();
};

Sink &sink()
{
    static Sink s;
    return s;
}

} // namespace

void debugOutput(std::string_view text)
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    for (auto &[id, captured] : s.captures)
        captured.append(text);
    if (s.toStderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void debugOutputF(const char *format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = formatNumbersV(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    debugOutput(std::string_view(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
}

DebugOutputCapture::DebugOutputCapture()
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    m_id = s.nextId++;
    s.captures.emplace(m_id, std::string());
}

DebugOutputCapture::~DebugOutputCapture()
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.erase(m_id);
}

std::string DebugOutputCapture::text() const
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    return s.captures.at(m_id);
}

bool DebugOutputCapture::contains(std::string_view needle) const
{
    return text().find(needle) != std::string::npos;
}

void DebugOutputCapture::clear()
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.at(m_id).clear();
}

} // namespace platform
