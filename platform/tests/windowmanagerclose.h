#pragma once

// The window manager's close of a window (a click on its close box, Alt+F4), as the window system
// hands it over: marked as the window system's and delivered through the application, where the
// program's input names its press. A close posted as an ordinary event, or close(), is the
// program's own close instead.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace testsupport {

inline void windowManagersClose(QWidget &window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(&window, &close);
}

// The same close, arriving wherever the thread next handles its events (inside a wait that pumps,
// say), as it comes from the window system.
inline void postWindowManagersClose(QWidget &window)
{
    // Dropped with the window, as the window system's close of a window that is gone.
    QMetaObject::invokeMethod(
        &window, [&window] { windowManagersClose(window); }, Qt::QueuedConnection);
}

} // namespace testsupport
