/*
 * Passes diagnostic text to stderr and to every live capture through one process-wide sink.
 * Writers first read an atomic count of listeners and leave without locking when it is zero.
 * Otherwise one mutex covers the whole delivery, so captures and stderr receive lines in the same
 * order. A capture registers its own string under an id and takes it out again when destroyed.
 */
#include "platform/debugoutput.h"

#include "platform/numbertext.h"

#include <algorithm>
#include <atomic>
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
    // Read once, when the sink is first used; later changes of the variable have no effect. It
    // must stay declared above listeners, whose starting value is computed from it.
    bool toStderr = [] {
        const char *v = std::getenv("NIMBREL_DEBUG_OUTPUT");
        return v && *v && std::string_view(v) != "0";
    }();
    // Captures and stderr; with none, a line goes nowhere and is not even formatted. The
    // threads trace every message they handle, so this is the common case.
    std::atomic<int> listeners { toStderr ? 1 : 0 };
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
    if (s.listeners.load(std::memory_order_acquire) == 0)
        return;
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
    if (sink().listeners.load(std::memory_order_acquire) == 0)
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = formatNumbersV(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    // The cap keeps the view inside the buffer and off its last byte: an n of 5000 passes on 4095
    // bytes.
    debugOutput(std::string_view(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
}

DebugOutputCapture::DebugOutputCapture()
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    // Ids only count up, so captures may overlap and end in any order.
    m_id = s.nextId++;
    s.captures.emplace(m_id, std::string());
    s.listeners.fetch_add(1, std::memory_order_release);
}

DebugOutputCapture::~DebugOutputCapture()
{
    Sink &s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.erase(m_id);
    s.listeners.fetch_sub(1, std::memory_order_release);
}

// Returns a copy made under the lock, since other threads may be appending.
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
