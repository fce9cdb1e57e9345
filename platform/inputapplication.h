#pragma once

#include "platform/heldclose.h"

#include <QApplication>
#include <optional>

class QEvent;

namespace platform {

// The program's application object. Every event that a person's press brings (a key, a mouse
// button on any widget, the window manager's close of a window) names its press (PressScope) for
// as long as it is delivered, wherever it is delivered, inside a wait too: the windows' closes and
// steps then know what was pressed instead of guessing it.
class InputApplication : public QApplication
{
public:
    // A pumping wait of the GUI thread longer than kLongWaitMs shows the wait cursor until it
    // returns: a press whose commands wait on the instruments shows that it is working.
    InputApplication(int &argc, char **argv);
    ~InputApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The press an event brings, if any.
    static std::optional<Press> pressOf(const QEvent &event);
    // The key a press by key brings: the key typed, or the one a shortcut names.
    static TypedKey keyOf(const QEvent &event);
};

} // namespace platform
