#pragma once

#include "platform/debugoutput.h"

#include <QRect>

// A handler of the main window never lets an exception out: it is reported under the handler's
// name, and the record may stay partly updated.
#define NIMBREL_CATCH_ALL(name)                                                                    \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::" name "\n");                        \
    }

// The window's rectangles are given as left, top, right and bottom edges, the last two exclusive.
inline QRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
