/*
 * Formats and parses numbers in the "C" locale by switching only the calling thread to it around
 * each C library call. Each function that calls the library holds a ProgramLocaleScope, whose
 * destructor puts the thread's former locale back on return.
 */
#include "platform/numbertext.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace platform {

namespace {

locale_t programLocale()
{
    // Never freed: threads may format until the process ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Switches the calling thread to the program's number form for the life of the object; other
// threads keep theirs.
class ProgramLocaleScope
{
public:
    // When the locale could not be created, m_previous stays null; the destructor then restores
    // nothing and the thread formats in its current locale.
    ProgramLocaleScope()
        : m_previous(programLocale() ? uselocale(programLocale()) : locale_t(nullptr))
    {
    }
    ~ProgramLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    ProgramLocaleScope(const ProgramLocaleScope &) = delete;
    ProgramLocaleScope &operator=(const ProgramLocaleScope &) = delete;

private:
    locale_t m_previous;
};

} // namespace

int formatNumbersV(char *buffer, size_t size, const char *format, va_list args)
{
    ProgramLocaleScope scope;
    return std::vsnprintf(buffer, size, format, args);
}

int formatNumbers(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatNumbersV(buffer, size, format, args);
    va_end(args);
    return n;
}

int writeNumbers(std::FILE *file, const char *format, ...)
{
    ProgramLocaleScope scope;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(file, format, args);
    va_end(args);
    return n;
}

std::string formattedNumbers(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The first pass uses up args, so a second pass over a long text needs its own copy.
    va_list again;
    va_copy(again, args);
    char small[256];
    const int n = formatNumbersV(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else if (n >= 0) {
        // One byte more for the terminator vsnprintf writes, cut off again below: 255 characters
        // still fit the small buffer, 256 come here and take 257 bytes.
        text.resize(size_t(n) + 1);
        formatNumbersV(text.data(), text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    return text;
}

int scanNumbers(const char *text, const char *format, ...)
{
    ProgramLocaleScope scope;
    va_list args;
    va_start(args, format);
    const int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

double leadingNumber(std::string_view text)
{
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    ProgramLocaleScope scope;
    const double value = std::strtod(copy.c_str(), nullptr);
    // "1e999" overflows to infinity and gives 0, as do the texts "inf" and "nan".
    return std::isfinite(value) ? value : 0.0;
}

} // namespace platform
