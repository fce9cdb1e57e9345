#include "app/setup/setupdlg.h"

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
