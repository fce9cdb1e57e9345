#include "app/common/helddialog.h"

#include "platform/debugoutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

CHeldDialog::CHeldDialog(QWidget *parent)
    : QDialog(parent)
    , m_held(this, [this] { return isVisible(); })
{
}

bool CHeldDialog::WouldOpen() const
{
    return !platform::HeldClose::closingUnder(parentWidget());
}

bool CHeldDialog::OpeningRefused(QDialog &dialog)
{
    if (!platform::HeldClose::closingUnder(dialog.parentWidget()))
        return false;
    platform::debugOutputF("CHeldDialog: '%s' not opened, a close is on its way\n",
        dialog.windowTitle().toUtf8().constData());
    dialog.setResult(QDialog::Rejected);
    return true;
}

int CHeldDialog::exec()
{
    if (OpeningRefused(*this)) {
        OnRefused();
        return QDialog::Rejected;
    }
    m_held.enterOwnLoop();
    // The window the keyboard goes back to once the dialog has gone: its owner's, or for a dialog
    // without one, the window it opened over.
    const QPointer<QWidget> below
        = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // The dialog sets itself up before it shows, and as it shows (showEvent); both may wait. A
    // close asked meanwhile is carried out once the dialog's loop runs: before the loop starts it
    // would hide the dialog and leave the loop waiting for a close that has already happened.
    const bool wasModal = testAttribute(Qt::WA_ShowModal);
    bool refused = false;
    {
        platform::HeldClose::Busy opening(m_held);
        OnOpening();
        // A window below began to close while this one got ready: it does not show.
        refused = OpeningRefused(*this);
        if (!refused) {
            setAttribute(Qt::WA_ShowModal, true);
            m_showing = true;
            show();
            m_showing = false;
            refused = m_keptOffScreen;
        }
    }
    int result = QDialog::Rejected;
    if (refused) {
        if (m_keptOffScreen) {
            hide();
            setAttribute(Qt::WA_DontShowOnScreen, false);
            m_keptOffScreen = false;
        }
        // Its own way out, so that what its set-up did is undone.
        m_held.drop();
        OnRefused();
        reject();
    } else {
        result = QDialog::exec();
    }
    setAttribute(Qt::WA_ShowModal, wasModal);
    if (!refused)
        HandKeyboardBack(below, *this);
    // What is still held belongs to this opening, which has ended; keys typed ahead go on.
    PassKeysBelow(*this, m_held.takeKeysAhead());
    return result;
}

bool CHeldDialog::event(QEvent *event)
{
    const bool settingUp = m_showing && event->type() == QEvent::Show;
    // The dialog's show event, where it may set itself up and wait.
    const bool handled = QDialog::event(event);
    // Qt puts the window on screen, modal, once the show event has returned. A window below that
    // began to close meanwhile (its close box pressed while this dialog got ready) has nothing
    // open over it: the window stays off screen, and modal to nothing, until exec sees it.
    if (settingUp && !m_keptOffScreen && OpeningRefused(*this)) {
        m_keptOffScreen = true;
        setAttribute(Qt::WA_ShowModal, false);
        setAttribute(Qt::WA_DontShowOnScreen, true);
    }
    return handled;
}

void CHeldDialog::PassKeysBelow(QWidget &closed, const std::vector<platform::TypedKey> &keys)
{
    QWidget *parent = closed.parentWidget();
    if (keys.empty() || !parent)
        return;
    const QPointer<QWidget> below = parent->window();
    platform::debugOutputF("CHeldDialog: %zu key(s) typed ahead passed to '%s'\n", keys.size(),
        below->windowTitle().toUtf8().constData());
    // Posted as they came, after what the closed window's code has still to do: the window below
    // handles them as it handles keys (a key press names itself where it is delivered).
    for (const platform::TypedKey &typed : keys) {
        // No key is known: there is nothing to type again.
        if (typed.key == 0)
            continue;
        const int key = typed.key;
        const auto modifiers = Qt::KeyboardModifiers::fromInt(typed.modifiers);
        const QString text = QString::fromStdString(typed.text);
        QMetaObject::invokeMethod(
            below,
            [below, key, modifiers, text] {
                if (!below || !below->isVisible())
                    return;
                QWidget *target = below->focusWidget() ? below->focusWidget() : below.data();
                QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
                QCoreApplication::sendEvent(target, &press);
                if (!below || !below->isVisible())
                    return;
                target = below->focusWidget() ? below->focusWidget() : below.data();
                QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
                QCoreApplication::sendEvent(target, &release);
            },
            Qt::QueuedConnection);
    }
}

void CHeldDialog::HandKeyboardBack(QWidget *below, const QWidget &closed)
{
    if (!below || closed.isVisible() || below == &closed || !below->isVisible())
        return;
    // Qt gives the window its focus widget back once the window system activates it again.
    QWidget *focus = below->focusWidget();
    if (focus && focus != below && !qobject_cast<QAbstractButton *>(focus))
        return;
    QTabBar *tabs = nullptr;
    for (QWidget *w = below->nextInFocusChain(); w && w != below; w = w->nextInFocusChain()) {
        auto *bar = qobject_cast<QTabBar *>(w);
        if (bar && bar->window() == below && bar->isVisible() && bar->isEnabled()
            && (bar->focusPolicy() & Qt::TabFocus)) {
            tabs = bar;
            break;
        }
    }
    if (!tabs)
        return;
    platform::debugOutputF("CHeldDialog: '%s' closed, the keyboard goes back to the tabs of '%s'\n",
        closed.windowTitle().toUtf8().constData(), below->windowTitle().toUtf8().constData());
    tabs->setFocus(Qt::OtherFocusReason);
    // A Return that no control takes presses the window's default button, and Qt makes the first
    // button that ever had the keyboard the default of a window that has none of its own: no
    // button is the default until one has the keyboard again.
    for (QPushButton *button : below->findChildren<QPushButton *>())
        if (button->window() == below && button->isDefault())
            button->setDefault(false);
}

void CHeldDialog::done(int result)
{
    if (HoldClose([this, result] { done(result); }))
        return;
    QDialog::done(result);
    // Shown without exec, the dialog has no end of its loop where the keyboard goes back and keys
    // typed ahead go on.
    HandKeyboardBack(parentWidget() ? parentWidget()->window() : nullptr, *this);
    PassKeysBelow(*this, m_held.takeKeysAhead());
}
