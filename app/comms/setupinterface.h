#pragma once

#include <QDialog>
#include <QString>

class CInterfaceDlg;
class CWxInterface;
class QLabel;

// The start-up communications page, shown when the stored communications set-up is incomplete
// or does not work. It borrows the main window's communications dialog while it is open.
class CSetupInterface : public QDialog
{
public:
    explicit CSetupInterface(QWidget *parent = nullptr);
    ~CSetupInterface() override;

    void InitializeIFSettings(CWxInterface *wxInterface, CInterfaceDlg *interfaceDlg);
    // The problem line at the top of the page; hidden when empty.
    void SetMessage(const QString &text);
    QString Message() const { return m_message; }

private:
    CWxInterface *m_interface = nullptr;
    CInterfaceDlg *m_interfaceDlg = nullptr;
    QString m_message;
    QLabel *m_messageLabel = nullptr;
};
