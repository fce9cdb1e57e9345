#pragma once

#include <QPoint>

class QWidget;

// How the row lists of the sentence and PGN dialogs scroll together: a list that the user
// scrolled tells its tab page, the page tells its dialog, and the dialog has the lists of its
// tabs follow. A list ignores a call whose source is itself.
class CFnDlgCallbacks
{
public:
    virtual ~CFnDlgCallbacks() = default;
    // A wheel notch (delta as the wheel gives it); true when a list scrolled.
    virtual bool ScrollMouse(int flags, int delta, QPoint point) = 0;
    // A scroll-bar code (CScrollPane::ScrollCode) and position.
    virtual void ScrollVBar(int code, int position, QWidget *source) = 0;
    // A drag by that many pixels.
    virtual void ScrollVDrag(int flags, int distance, QWidget *source) = 0;
};
