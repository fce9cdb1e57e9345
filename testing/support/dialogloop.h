#pragma once
// Where a test that drives a modal window from a timer may act on it: inside that window's own
// loop, with none of the program's code between that loop and the timer. A tick that comes inside
// a wait of the program (a reply handled, a pause of a second, the window's own set-up pumping as
// it shows) would hold that code until the test's own waits end, and with it whatever the code was
// about to show: the test would wait for something it holds back itself.
//
//     const testsupport::DialogLoop loop; // here, before the press that opens the window
//     ... in the timer: if (!loop.inside()) return;

#include "platform/messages.h"

#include <QThread>

#include <string>

namespace testsupport {

class DialogLoop
{
public:
    // The window's loop is one Qt loop deeper than here, with no pump of the program's between.
    bool inside() const
    {
        return QThread::currentThread()->loopLevel() == m_qtLoops + 1
            && platform::pumpDepth() == m_depth + 1;
    }
    // Where the thread is instead, for a test's failure message.
    std::string where() const
    {
        return "Qt loops " + std::to_string(QThread::currentThread()->loopLevel() - m_qtLoops)
            + " and waits " + std::to_string(platform::pumpDepth() - m_depth)
            + " deeper than the press (the window's own loop: 1 and 1)";
    }

private:
    int m_depth = platform::pumpDepth();
    int m_qtLoops = QThread::currentThread()->loopLevel();
};

} // namespace testsupport
