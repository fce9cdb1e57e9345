#include "app/setup/setupdlg.h"

#include "app/mainwindow/windowmessages.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CSetupDlg::CSetupDlg(QWidget *parent)
    : QDialog(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Advanced Setup"));
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CSetupDlg::~CSetupDlg()
{
    if (m_slot && *m_slot == m_target.handle())
        *m_slot = {};
}

// The main window may still be sending the sentence enables; the pages hear of it when it has not
// finished in time. The wait comes before the sheet shows, so nothing can close it meanwhile.
int CSetupDlg::exec()
{
    if (m_enablingBusy)
        platform::pumpUntil([this] { return !m_enablingBusy; }, kEnablingWaitMs);
    if (m_enablingBusy)
        onMessage(WM_BROADCAST_MSG, BcEnablingBusy, 1);
    return QDialog::exec();
}

void CSetupDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_slot)
        *m_slot = m_target.handle();
}

void CSetupDlg::done(int result)
{
    if (m_slot)
        *m_slot = {};
    QDialog::done(result);
}

intptr_t CSetupDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    m_relayed.push_back({ message, wParam, lParam });
    return 0;
}
