#include "app/comms/setupinterface.h"

#include "app/comms/interfacedlg.h"

#include <QLabel>
#include <QVBoxLayout>

CSetupInterface::CSetupInterface(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("COMMUNICATION INTERFACE SETUP"));
    auto *layout = new QVBoxLayout(this);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setVisible(false);
    layout->addWidget(m_messageLabel);
}

CSetupInterface::~CSetupInterface() = default;

void CSetupInterface::InitializeIFSettings(CWxInterface *wxInterface, CInterfaceDlg *interfaceDlg)
{
    m_interface = wxInterface;
    m_interfaceDlg = interfaceDlg;
    if (m_interface && m_interfaceDlg)
        m_interfaceDlg->InitializeIFSettings(m_interface, true);
}

void CSetupInterface::SetMessage(const QString &text)
{
    m_message = text;
    m_messageLabel->setText(text);
    m_messageLabel->setVisible(!text.isEmpty());
}
