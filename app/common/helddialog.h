#pragma once

#include "platform/heldclose.h"

#include <QDialog>

#include <functional>
#include <vector>

// A modal dialog whose own code may wait while it is open (on the sensor's replies, say, or on a
// message box it opens). A press inside such a wait (OK, Cancel, Escape, the close box, a step) is
// carried out, as the press it was, once that code has returned to the dialog's own loop; and a
// dialog asked to open while a window below it is closing does not open.
class CHeldDialog : public QDialog
{
public:
    explicit CHeldDialog(QWidget *parent = nullptr);

    // Runs OnOpening, then the dialog's loop; not shown (Rejected at once, OnRefused run) while a
    // window below it is closing, also when that window's close came while the dialog set itself
    // up in its show event. Escape typed ahead while it closed goes on to the window below.
    int exec() override;
    void done(int result) override;

    // Whether the dialog would open now: no window below it is closing. Asked before work that
    // is done only for it (asking the sensor, say).
    bool WouldOpen() const;
    // Asked by every modal window of the program before its loop runs: true, with the dialog's
    // result set to Rejected, when a window below it is closing, so that nothing opens over it.
    static bool OpeningRefused(QDialog &dialog);
    // A window that closed with keys typed ahead of it hands them, in order, to the window below
    // it, as such keys would have reached that window.
    static void PassKeysBelow(QWidget &closed, const std::vector<platform::TypedKey> &keys);
    // The window below a dialog that has closed takes the keyboard back on its tabs, with no
    // default button, instead of on the button that opened the dialog (or the one the keyboard
    // moved to while the dialog was open): a Return or Space that a person types on after the
    // dialog's Close lands there once the dialog has gone, and presses nothing. A window without
    // tabs, or whose keyboard is in a field, keeps it where it was.
    static void HandKeyboardBack(QWidget *below, const QWidget &closed);

protected:
    // The dialog's set-up before it shows (it may wait on the sensor); presses meanwhile are held.
    virtual void OnOpening() { }
    // The dialog did not open: a window below it is closing.
    virtual void OnRefused() { }

    // Asked first by each of the dialog's ways out that does work before it closes (its OK,
    // Cancel and close-box handlers), with the handler itself: true when the press is held or
    // void, and the handler returns at once.
    bool HoldClose(std::function<void()> again) { return m_held.holdClose(std::move(again)); }
    // The same for a step that leaves the dialog open (Next, Back, Start).
    bool HoldStep(std::function<void()> again)
    {
        return m_held.hold(platform::Press::Step, std::move(again));
    }
    platform::HeldClose &Held() { return m_held; }

    bool event(QEvent *event) override;

private:
    platform::HeldClose m_held;
    // exec is showing the dialog: its show event runs its set-up.
    bool m_showing = false;
    // A window below began to close while the dialog set itself up as it showed: Qt was kept from
    // putting it on screen.
    bool m_keptOffScreen = false;
};
