#include "app/common/helddialog.h"

#include "platform/debugoutput.h"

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
    const int result = QDialog::exec();
    // Whatever was still held belongs to this opening, which has ended.
    m_heldClose.drop();
    return result;
}

void CHeldDialog::done(int result)
{
    if (m_heldClose.hold(result))
        return;
    m_heldClose.drop();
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
