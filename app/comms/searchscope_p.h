#pragma once

#include "platform/waitcancel.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

// One search of the communications dialog (gateways, sensors, a connection attempt) on the
// window thread. Closing the window that shows the dialog (its close box, Escape, the host
// closing) gives the search up: its waits end at once, so the program goes on to its next
// window instead of searching on with nothing on the screen. Minimising is no giving up.
class SearchScope : public QObject
{
public:
    explicit SearchScope(QWidget *shown)
        : m_window(shown->window())
    {
        m_window->installEventFilter(this);
    }
    ~SearchScope() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close
            || (event->type() == QEvent::Hide && !event->spontaneous()))
            platform::cancelWaits();
        return false;
    }

private:
    platform::CancellableWaits m_waits;
    QPointer<QWidget> m_window;
};
