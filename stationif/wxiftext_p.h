#pragma once

#include <cstring>
#include <string>

namespace stationif_detail {

// Copies at most size - 1 characters of text (null: empty) into a fixed field and ends it.
inline void copyText(char *out, size_t size, const char *text)
{
    if (!out || size == 0)
        return;
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = 0;
}

template <size_t N> void copyText(char (&out)[N], const char *text)
{
    copyText(out, N, text);
}

// Copies at most max characters of text into out (which holds max + 1) when out and max are
// given; returns the text's length.
inline int copyOut(const char *text, char *out, int max)
{
    const size_t length = std::strlen(text);
    if (out && max > 0) {
        const size_t n = std::min(length, size_t(max));
        std::memcpy(out, text, n);
        out[n] = 0;
    }
    return int(length);
}

} // namespace stationif_detail
