#pragma once

#include "platform/heldclose.h"

#include <QDialog>

// A modal dialog whose own code may wait while it is open (on the sensor's replies, say, or on a
// message box it opens). A close asked for inside such a wait (OK, Cancel, Escape, the close box)
// is carried out once that code has returned to the dialog's own loop, and a dialog asked to open
// while a window of the program holds a close does not open: what opens it is closing.
class CHeldDialog : public QDialog
{
public:
    explicit CHeldDialog(QWidget *parent = nullptr);

    // Rejected at once, not shown, while a window of the program holds a close.
    int exec() override;
    void done(int result) override;

    // Asked by every modal window of the program before its loop runs: true, with the dialog's
    // result set to Rejected, when a window holds a close, so that nothing opens over it.
    static bool OpeningRefused(QDialog &dialog);
    // A window that closed with `further` closes asked of it beyond its own (keys pressed ahead
    // while it was slow to close) hands them to the window below it, in order, as such keys
    // would have reached that window.
    static void PassClosesBelow(QWidget &closed, int further);

protected:
    // Asked first by each of the dialog's own ways to close that does work before it closes (its
    // OK and Cancel handlers): true when the close is held, and the caller returns at once.
    bool HoldClose(int result) { return m_heldClose.hold(result); }
    // Carries out a held close as it was asked for: accept() or reject(), otherwise done().
    virtual void CarryOutClose(int result);

private:
    platform::HeldClose m_heldClose;
};
