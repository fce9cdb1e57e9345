#include "platform/inputapplication.h"

#include "platform/debugoutput.h"
#include "platform/longwait.h"
#include "platform/modalwindows.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QWidget>

namespace platform {

InputApplication::InputApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setLongWaitIndicator(kLongWaitMs, [](bool shown) {
        if (shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

InputApplication::~InputApplication()
{
    setLongWaitIndicator(0, {});
}

std::optional<Press> InputApplication::pressOf(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: // a button's Space clicks as the key comes up
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return Press::Key;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return Press::Click;
    case QEvent::Close:
        // The program's own close() is no press; the window system's close is the window
        // manager's, addressed to the window it names.
        if (event.spontaneous())
            return Press::WindowManager;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

TypedKey InputApplication::keyOf(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto &typed = static_cast<const QKeyEvent &>(event);
        return TypedKey { typed.key(), int(typed.modifiers()), typed.text().toStdString() };
    }
    case QEvent::Shortcut: {
        const QKeySequence &sequence = static_cast<const QShortcutEvent &>(event).key();
        if (sequence.isEmpty())
            return {};
        // The key that completed the sequence, which is the one just typed.
        const QKeyCombination typed = sequence[sequence.count() - 1];
        return TypedKey { int(typed.key()), int(typed.keyboardModifiers()), {} };
    }
    default:
        return {};
    }
}

bool InputApplication::notify(QObject *receiver, QEvent *event)
{
    const std::optional<Press> press = pressOf(*event);
    // A desktop's close of a window under a modal one (a taskbar's) is ignored, as the window
    // system ignores the window's other input: half of it would otherwise wait, unseen, for the
    // windows above to go. Whether it is blocked is asked of Qt as the close comes: a dialog that
    // still gets ready inside its show event is not on screen, and blocks nothing yet.
    if (press == Press::WindowManager && receiver->isWidgetType()
        && static_cast<QWidget *>(receiver)->isWindow()
        && modalwindows::isBlocked(*static_cast<QWidget *>(receiver))) {
        debugOutputF("platform::InputApplication: the window manager's close of '%s' is ignored: "
                     "a modal window is open over it\n",
            static_cast<QWidget *>(receiver)->windowTitle().toUtf8().constData());
        event->ignore();
        return true;
    }
    if (!press)
        return QApplication::notify(receiver, event);
    const PressScope scope(press, keyOf(*event));
    return QApplication::notify(receiver, event);
}

} // namespace platform
