#include "platform/modalwindows.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform::modalwindows {
namespace {

// The window that `window` stands on: the window of its parent.
QWidget *windowBelow(const QWidget &window)
{
    QWidget *parent = window.parentWidget();
    return parent ? parent->window() : nullptr;
}

// `upper` is `lower`, or stands on it through the windows between them.
bool standsOn(const QWidget &upper, const QWidget &lower)
{
    for (const QWidget *w = &upper; w; w = windowBelow(*w))
        if (w == &lower)
            return true;
    return false;
}

int windowsBelow(const QWidget &window)
{
    int count = 0;
    for (const QWidget *w = windowBelow(window); w; w = windowBelow(*w))
        ++count;
    return count;
}

// Its modality as the window system holds it: that of its platform window once shown.
Qt::WindowModality shownModality(const QWidget &window)
{
    if (!window.isWindow() || !window.isVisible())
        return Qt::NonModal;
    const QWindow *handle = window.windowHandle();
    // Not shown by the window system yet (its show event is still running: it gets ready), or
    // gone from it. A minimised window is still shown.
    if (!handle || !handle->isVisible())
        return Qt::NonModal;
    return handle->modality();
}

} // namespace

std::vector<QPointer<QWidget>> topDown()
{
    std::vector<QWidget *> modal;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (shownModality(*window) != Qt::NonModal)
            modal.push_back(window);
    QWidget *top = QApplication::activeModalWidget();
    // Qt's top first; then a window before those it stands on, which have fewer windows below.
    std::stable_sort(modal.begin(), modal.end(), [top](QWidget *a, QWidget *b) {
        if (a == top || b == top)
            return a == top && b != top;
        return windowsBelow(*a) > windowsBelow(*b);
    });
    return { modal.begin(), modal.end() };
}

bool isBlocked(const QWidget &window)
{
    for (const QPointer<QWidget> &modal : topDown()) {
        if (standsOn(window, *modal))
            return false;
        if (shownModality(*modal) == Qt::ApplicationModal)
            return true;
        // Window-modal: it keeps input from every window that shares a window below with it.
        for (const QWidget *w = windowBelow(*modal); w; w = windowBelow(*w))
            if (standsOn(window, *w))
                return true;
    }
    return false;
}

} // namespace platform::modalwindows
