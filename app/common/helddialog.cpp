#include "app/common/helddialog.h"

#include "platform/debugoutput.h"

#include <QPointer>

CHeldDialog::CHeldDialog(QWidget *parent)
    : QDialog(parent)
    , m_heldClose([this](int result) { CarryOutClose(result); })
{
}

bool CHeldDialog::OpeningRefused(QDialog &dialog)
{
    if (!platform::HeldClose::anyHeld())
        return false;
    platform::debugOutputF("CHeldDialog: '%s' not opened, a close is on its way\n",
        dialog.windowTitle().toUtf8().constData());
    dialog.setResult(QDialog::Rejected);
    return true;
}

int CHeldDialog::exec()
{
    if (OpeningRefused(*this))
        return QDialog::Rejected;
    m_heldClose.enterOwnLoop();
    // The dialog sets itself up as it shows (showEvent), and that set-up may wait. A close asked
    // meanwhile is carried out once the dialog's loop runs: before the loop starts it would hide
    // the dialog and leave the loop waiting for a close that has already happened.
    const bool wasModal = testAttribute(Qt::WA_ShowModal);
    {
        platform::HeldClose::Busy opening(m_heldClose);
        setAttribute(Qt::WA_ShowModal, true);
        show();
    }
    const int result = QDialog::exec();
    setAttribute(Qt::WA_ShowModal, wasModal);
    // A close still held belongs to this opening, which has ended; closes asked beyond it go on.
    PassClosesBelow(*this, m_heldClose.takeFurther());
    return result;
}

void CHeldDialog::PassClosesBelow(QWidget &closed, int further)
{
    QWidget *parent = closed.parentWidget();
    if (further <= 0 || !parent)
        return;
    const QPointer<QWidget> below = parent->window();
    platform::debugOutputF("CHeldDialog: %d further close(s) passed to '%s'\n", further,
        below->windowTitle().toUtf8().constData());
    for (int i = 0; i < further; ++i)
        QMetaObject::invokeMethod(
            below,
            [below] {
                if (below && below->isVisible())
                    below->close();
            },
            Qt::QueuedConnection);
}

void CHeldDialog::done(int result)
{
    if (m_heldClose.hold(result))
        return;
    QDialog::done(result);
}

void CHeldDialog::CarryOutClose(int result)
{
    if (!isVisible())
        return;
    if (result == QDialog::Accepted)
        accept();
    else if (result == QDialog::Rejected)
        reject();
    else
        done(result);
}
