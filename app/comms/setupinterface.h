#pragma once

#include "platform/messages.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <cstddef>

class CInterfaceDlg;
class CWxInterface;
class CommsLink;
class QLabel;

// "COMMUNICATION INTERFACE SETUP": the start-up page shown when the stored communications
// set-up is missing or does not work. It borrows the main window's communications dialog, shows
// above it what is wrong, and closes when the borrowed dialog's Apply or Cancel has finished
// (notices 13 and 11), giving the dialog back first.
class CSetupInterface : public QDialog
{
public:
    static constexpr int IdMessage = 1264;
    static constexpr int IdPlaceholder = 1255;

    explicit CSetupInterface(QWidget *parent = nullptr);
    ~CSetupInterface() override;

    void InitializeIFSettings(CWxInterface *wxInterface, CInterfaceDlg *interfaceDlg);
    void InitializeIFSettings(CommsLink *link, CInterfaceDlg *interfaceDlg);
    void InitializeIFSettings(std::nullptr_t, CInterfaceDlg *interfaceDlg)
    {
        InitializeIFSettings(static_cast<CommsLink *>(nullptr), interfaceDlg);
    }
    // The problem line at the top of the page; hidden when empty.
    void SetMessage(const QString &text);
    QString Message() const { return m_message; }
    int DoModal();
    // Not shown while the main window holds a close: the program is ending.
    int exec() override;
    // Where the borrowed dialog's notices arrive while the page is open.
    platform::MessageHandle Handle() const { return m_target.handle(); }
    QLabel *MessageStatic() const { return m_messageLabel; }
    intptr_t OnBroadCastMsg(uintptr_t code, intptr_t lParam);

    void done(int result) override;
    // Apply is trying the chosen settings.
    bool Attempting() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool OnInitDialog();
    void giveBack();
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    QWidget *m_placeholder = nullptr;
    QLabel *m_messageLabel = nullptr;
    QString m_message;
    QFont m_font;
    QPointer<CInterfaceDlg> m_interfaceDlg;
    QPointer<QWidget> m_formerParent;
    platform::MessageHandle m_formerTarget;
    CWxInterface *m_wxInterface = nullptr;
    CommsLink *m_link = nullptr;
    bool m_borrowed = false;
    bool m_initialised = false;
    platform::MessageTarget m_target;
};
