#pragma once

#include <QPointer>

#include <vector>

class QWidget;

namespace platform {

// Which of the program's windows are modal, which of them keep input from which window, and in
// what order they lie, read from Qt and the window system each time it is asked. The events that
// show or hide a window say less: a window that gets ready inside its show event is not on screen
// yet, and a window minimised is hidden to its widgets but still open and still modal to the
// window system.
//
// A window counts as modal from the moment the window system shows it (its platform window is
// visible, minimised or not), with the modality its platform window has, whether a window owns it
// or not. The window system takes a window's modality as it shows; the program makes no window
// modal once it is on screen (the main window runs its loop without being modal), so the two agree.
namespace modalwindows {

// The modal windows open, the top one first: the one Qt runs on top, then each window before the
// windows it stands on. Qt tells only which window is on top: of the others, those that stand on
// no window in common (boxes without an owner, each opened over the one before) lie in no known
// order, so whoever closes them from the top down asks again once the top one has gone.
std::vector<QPointer<QWidget>> topDown();

// Whether a modal window other than `window` keeps the window system's input from it, as Qt
// decides for the window system's events: an application-modal window that `window` does not
// stand on, or a window-modal one that shares a window below with it.
bool isBlocked(const QWidget &window);

} // namespace modalwindows
} // namespace platform
