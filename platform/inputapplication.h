#pragma once

#include "platform/heldclose.h"

#include <QApplication>
#include <QPointer>

#include <optional>
#include <vector>

class QEvent;
class QWidget;

namespace platform {

// The program's application object. Every event that a person's press brings (a key, a mouse
// button on any widget, the window manager's close of a window) names its press (PressScope) for
// as long as it is delivered, wherever it is delivered, inside a wait too: the windows' closes and
// steps then know what was pressed instead of guessing it. It also keeps the order in which the
// modal windows were shown, which Qt does not tell.
class InputApplication : public QApplication
{
public:
    InputApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The press an event brings, if any.
    static std::optional<Press> pressOf(const QEvent &event);
    // The windows shown modal and still open, the one shown last first (the top of the modal
    // stack), whoever owns them. Empty without an InputApplication.
    static std::vector<QPointer<QWidget>> modalWindowsTopDown();
    // Whether a modal window keeps the person's input from `window`.
    static bool blockedByModal(const QWidget &window);

private:
    void noteShown(QObject *receiver, const QEvent &event);

    struct Shown
    {
        QPointer<QWidget> window;
        // Modal as it showed: the window system takes a window's modality then and keeps it; a
        // window shown first and run modal afterwards (the main window) blocks nothing.
        bool modal = false;
    };
    // The windows shown, in the order they were shown.
    std::vector<Shown> m_shown;
};

} // namespace platform
