#pragma once

#include "platform/debugoutput.h"

#include <QRect>

// Every handler of the communications dialogs reports an exception on the diagnostic output
// (the line names the operation) and gives back a neutral result.
template <class F> void guarded(const char *line, F &&f)
{
    try {
        f();
    } catch (...) {
        platform::debugOutput(line);
    }
}

template <class R, class F> R guarded(const char *line, R fallback, F &&f)
{
    try {
        return f();
    } catch (...) {
        platform::debugOutput(line);
        return fallback;
    }
}

// Dialog units of the templates' 8-point font (4 x 8 units per 6 x 13 pixel character cell).
constexpr QRect dlu(int x, int y, int w, int h)
{
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}
