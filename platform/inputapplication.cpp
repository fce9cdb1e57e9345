#include "platform/inputapplication.h"

#include "platform/debugoutput.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace platform {

InputApplication::InputApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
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

// Whether a modal window other than `window` keeps input from it: an application-modal one that
// `window` does not stand on, or a window-modal one that stands on `window`.
bool InputApplication::blockedByModal(const QWidget &window)
{
    for (const QPointer<QWidget> &modal : modalWindowsTopDown()) {
        if (modal == &window)
            return false;
        bool standsOn = false; // modal is a window on top of `window`
        for (QWidget *w = modal->parentWidget(); w && !standsOn; w = w->parentWidget())
            standsOn = w->window() == &window;
        bool under = false; // `window` is a window on top of modal
        for (QWidget *w = window.parentWidget(); w && !under; w = w->parentWidget())
            under = w->window() == modal;
        if (under)
            return false;
        if (modal->windowModality() == Qt::ApplicationModal || standsOn)
            return true;
    }
    return false;
}

bool InputApplication::notify(QObject *receiver, QEvent *event)
{
    noteShown(receiver, *event);
    const std::optional<Press> press = pressOf(*event);
    // A desktop's close of a window under a modal one (a taskbar's) is ignored, as the window
    // system ignores the window's other input: half of it would otherwise wait, unseen, for the
    // windows above to go.
    if (press == Press::WindowManager && receiver->isWidgetType()
        && static_cast<QWidget *>(receiver)->isWindow()
        && blockedByModal(*static_cast<QWidget *>(receiver))) {
        debugOutputF("platform::InputApplication: the window manager's close of '%s' is ignored: "
                     "a modal window is open over it\n",
            static_cast<QWidget *>(receiver)->windowTitle().toUtf8().constData());
        event->ignore();
        return true;
    }
    if (!press)
        return QApplication::notify(receiver, event);
    TypedKey key;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto &typed = static_cast<const QKeyEvent &>(*event);
        key = TypedKey { typed.key(), int(typed.modifiers()), typed.text().toStdString() };
    }
    const PressScope scope(press, std::move(key));
    return QApplication::notify(receiver, event);
}

void InputApplication::noteShown(QObject *receiver, const QEvent &event)
{
    if (event.type() != QEvent::Show && event.type() != QEvent::Hide)
        return;
    if (!receiver->isWidgetType())
        return;
    auto *widget = static_cast<QWidget *>(receiver);
    if (!widget->isWindow())
        return;
    std::erase_if(m_shown, [widget](const Shown &s) { return !s.window || s.window == widget; });
    if (event.type() == QEvent::Show)
        m_shown.push_back(Shown { widget, widget->isModal() });
}

std::vector<QPointer<QWidget>> InputApplication::modalWindowsTopDown()
{
    std::vector<QPointer<QWidget>> modal;
    auto *app = dynamic_cast<InputApplication *>(QCoreApplication::instance());
    if (!app)
        return modal;
    for (auto it = app->m_shown.rbegin(); it != app->m_shown.rend(); ++it)
        if (it->window && it->modal && it->window->isVisible())
            modal.push_back(it->window);
    return modal;
}

} // namespace platform
