#pragma once
// Start-up of a window in a test: the communications page that start-up opens when it cannot
// connect would wait for the user, so it is closed as soon as it shows and its message kept.

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace startuppage {

// Runs the window's start-up; returns the message of every communications page it showed.
template <class Dlg> std::vector<std::string> startAndClosePages(Dlg &dlg)
{
    std::vector<std::string> messages;
    QTimer pageWatch;
    QObject::connect(&pageWatch, &QTimer::timeout, [&] {
        if (dlg.m_setupInterface.isVisible()) {
            messages.push_back(dlg.m_setupInterface.Message().toStdString());
            dlg.m_setupInterface.reject();
        }
    });
    pageWatch.start(20);
    dlg.OnInitDialog();
    return messages;
}

} // namespace startuppage
