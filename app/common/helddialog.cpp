#include "app/common/helddialog.h"

#include "platform/debugoutput.h"

#include <QKeyEvent>
#include <QPointer>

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

std::optional<platform::Press> CHeldDialog::PressOf(const QEvent &event)
{
    if (event.type() == QEvent::Close && event.spontaneous())
        return platform::Press::WindowManager;
    if (event.type() == QEvent::KeyPress
        && static_cast<const QKeyEvent &>(event).key() == Qt::Key_Escape)
        return platform::Press::Key;
    return std::nullopt;
}

bool CHeldDialog::event(QEvent *event)
{
    if (m_unaimed.Of(*this, *event)) {
        event->ignore();
        return true;
    }
    const platform::PressScope press(PressOf(*event));
    return QDialog::event(event);
}

bool CUnaimedClose::Of(const QWidget &window, const QEvent &event)
{
    if (event.type() == QEvent::WindowActivate) {
        m_active.start();
        return false;
    }
    if (event.type() != QEvent::Close || !event.spontaneous() || !m_active.isValid()
        || m_active.elapsed() >= kAimMs)
        return false;
    platform::debugOutputF("CUnaimedClose: the window manager's close of '%s' came %lld ms after "
                           "it became active: pressed for the window before it, it is void\n",
        window.windowTitle().toUtf8().constData(), static_cast<long long>(m_active.elapsed()));
    return true;
}

int CHeldDialog::exec()
{
    if (OpeningRefused(*this)) {
        OnRefused();
        return QDialog::Rejected;
    }
    m_held.enterOwnLoop();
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
            show();
        }
    }
    int result = QDialog::Rejected;
    if (refused) {
        // Its own way out, so that what its set-up did is undone.
        m_held.drop();
        OnRefused();
        reject();
    } else {
        result = QDialog::exec();
    }
    setAttribute(Qt::WA_ShowModal, wasModal);
    // What is still held belongs to this opening, which has ended; keys typed ahead go on.
    PassKeysBelow(*this, m_held.takeKeysAhead());
    return result;
}

void CHeldDialog::PassKeysBelow(QWidget &closed, int keys)
{
    QWidget *parent = closed.parentWidget();
    if (keys <= 0 || !parent)
        return;
    const QPointer<QWidget> below = parent->window();
    platform::debugOutputF("CHeldDialog: %d key(s) typed ahead passed to '%s'\n", keys,
        below->windowTitle().toUtf8().constData());
    for (int i = 0; i < keys; ++i)
        QMetaObject::invokeMethod(
            below,
            [below] {
                if (!below || !below->isVisible())
                    return;
                const platform::PressScope key(platform::Press::Key);
                below->close();
            },
            Qt::QueuedConnection);
}

void CHeldDialog::done(int result)
{
    if (HoldClose([this, result] { done(result); }))
        return;
    QDialog::done(result);
    // Shown without exec, the dialog has no end of its loop where keys typed ahead go on.
    PassKeysBelow(*this, m_held.takeKeysAhead());
}
