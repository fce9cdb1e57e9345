#pragma once

#include <functional>
#include <string>
#include <string_view>

// The process-wide sink for diagnostic lines ("debugger output"). Thread-safe.
// Lines go to stderr when NIMBREL_DEBUG_OUTPUT is set to a non-empty value other than "0";
// tests capture them with DebugOutputCapture.
namespace platform {

void debugOutput(std::string_view text);
// printf-style convenience, numbers in the program's form (numbertext.h); the formatted text
// is truncated at 4096 bytes.
void debugOutputF(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Installs a listener for the lifetime of the object; listeners see every line, in order.
class DebugOutputCapture
{
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture &) = delete;
    DebugOutputCapture &operator=(const DebugOutputCapture &) = delete;

    std::string text() const;
    bool contains(std::string_view needle) const;
    void clear();

private:
    int m_id = 0;
};

} // namespace platform
