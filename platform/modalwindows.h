#pragma once

#include <QPointer>

#include <vector>

class QWidget;

namespace platform {

// Which of the program's windows are modal, which of them keep input from which window, and in
// what order they lie, as Qt and the window system hold it when it is asked: nothing of it is kept
// from the events that showed or hid a window, which say less (a window that gets ready inside
// its show event is not on screen yet; a window minimised is hidden to its widgets but still open
// and still modal to the window system).
//
// A window counts as modal from the moment the window system shows it (its platform window is
// visible, minimised or not) and with the modality it has then. A window without a parent that is
// made modal after it showed (the main window running its loop) is not modal to the window
// system, which takes a window's modality as it shows: such a window counts only while Qt runs it
// as the top modal window.
namespace modalwindows {

// The modal windows open, the top one first: the one Qt runs on top, then each window before the
// windows it stands on.
std::vector<QPointer<QWidget>> topDown();

// Whether a modal window other than `window` keeps the window system's input from it, as Qt
// decides for the window system's events: an application-modal window that `window` does not
// stand on, or a window-modal one that shares a window below with it.
bool isBlocked(const QWidget &window);

} // namespace modalwindows
} // namespace platform
