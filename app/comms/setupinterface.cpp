/*
 * Runs a page that borrows an existing CInterfaceDlg instead of building its own.
 * InitializeIFSettings stores the dialog and the interface or link it works on; OnInitDialog then
 * moves the dialog into the page and points its broadcasts here. Broadcast codes 11 and 13 end the
 * page as rejected and accepted. giveBack, called for those codes and from done and the
 * destructor, returns the dialog. SetMessage belongs before the page is initialised, since the
 * text is put on the label there.
 */
#include "app/comms/setupinterface.h"

#include "app/common/helddialog.h"
#include "app/common/windowmessages.h"
#include "app/comms/commsguard_p.h"
#include "app/comms/interfacedlg.h"
#include "platform/waitcancel.h"

#include <QLabel>
#include <QPushButton>

CSetupInterface::CSetupInterface(QWidget *parent)
    : QDialog(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("COMMUNICATION INTERFACE SETUP"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(dlu(0, 0, 439, 338).size());
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("control%1").arg(IdMessage));
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setGeometry(dlu(7, 7, 425, 46));
    m_messageLabel->setVisible(false);
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("control%1").arg(IdPlaceholder));
    m_placeholder->setGeometry(dlu(7, 45, 425, 286));
    m_placeholder->setVisible(false);
    // The page's own buttons stay hidden: the borrowed dialog's Apply and Cancel serve.
    for (int id : { 1, 2 }) {
        auto *b
            = new QPushButton(id == 1 ? QStringLiteral("Apply") : QStringLiteral("Cancel"), this);
        b->setObjectName(QStringLiteral("control%1").arg(id));
        b->setVisible(false);
        b->setAutoDefault(false);
    }
}

// The dialog must leave before the QDialog base is destroyed, because Qt deletes the children of a
// destroyed widget and this one is only borrowed.
CSetupInterface::~CSetupInterface()
{
    giveBack();
}

// The two overloads exclude each other: each clears the other's pointer, and OnInitDialog uses the
// link only when m_wxInterface is null.
void CSetupInterface::InitializeIFSettings(CWxInterface *wxInterface, CInterfaceDlg *interfaceDlg)
{
    guarded("EXCEPTION THROWN: CSetupInterface::InitializeIFSettings\n", [&] {
        m_wxInterface = wxInterface;
        m_link = nullptr;
        m_interfaceDlg = interfaceDlg;
        if (m_wxInterface && m_interfaceDlg)
            m_interfaceDlg->InitializeIFSettings(m_wxInterface, true);
    });
}

void CSetupInterface::InitializeIFSettings(CommsLink *link, CInterfaceDlg *interfaceDlg)
{
    guarded("EXCEPTION THROWN: CSetupInterface::InitializeIFSettings\n", [&] {
        m_wxInterface = nullptr;
        m_link = link;
        m_interfaceDlg = interfaceDlg;
        if (m_link && m_interfaceDlg)
            m_interfaceDlg->InitializeIFSettings(m_link, true);
    });
}

void CSetupInterface::SetMessage(const QString &text)
{
    m_message = text;
}

int CSetupInterface::DoModal()
{
    OnInitDialog();
    return exec();
}

int CSetupInterface::exec()
{
    if (CHeldDialog::OpeningRefused(*this))
        return QDialog::Rejected;
    return QDialog::exec();
}

void CSetupInterface::showEvent(QShowEvent *event)
{
    // DoModal has already initialised the page; this covers a page opened directly by exec or
    // show.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

bool CSetupInterface::OnInitDialog()
{
    return guarded("EXCEPTION THROWN: CSetupInterface::OnInitDialog\n", true, [&] {
        m_initialised = true;
        m_font = QFont(QStringLiteral("Arial"));
        m_font.setPointSize(12);
        m_messageLabel->setFont(m_font);
        // Without the m_borrowed test a second run would record this page as the former parent,
        // and giveBack could no longer return the dialog.
        if (m_interfaceDlg && !m_borrowed) {
            m_formerParent = m_interfaceDlg->parentWidget();
            m_formerTarget = m_interfaceDlg->BroadcastTarget();
            m_interfaceDlg->setParent(this);
            m_interfaceDlg->SetParentDlg(Handle());
            m_borrowed = true;
            m_interfaceDlg->setGeometry(m_placeholder->geometry());
            if (m_wxInterface)
                m_interfaceDlg->InitializeIFSettings(m_wxInterface, true);
            else
                m_interfaceDlg->InitializeIFSettings(m_link, true);
            // Qt's setParent hides the widget it moves, so the dialog must be shown again
            // explicitly.
            m_interfaceDlg->show();
        }
        m_messageLabel->setText(m_message);
        m_messageLabel->setVisible(!m_message.isEmpty());
        return true;
    });
}

// The borrowed dialog goes back, hidden, to its former parent and broadcast target.
void CSetupInterface::giveBack()
{
    guarded("EXCEPTION THROWN: CSetupInterface::giveBack\n", [&] {
        if (!m_borrowed)
            return;
        // Cleared first so that a second call does nothing: a broadcast gives the dialog back, and
        // then reject or accept reaches done, which calls this again.
        m_borrowed = false;
        if (!m_interfaceDlg)
            return;
        m_interfaceDlg->hide();
        m_interfaceDlg->setParent(m_formerParent);
        m_interfaceDlg->SetParentDlg(m_formerTarget);
    });
}

intptr_t CSetupInterface::OnBroadCastMsg(uintptr_t code, intptr_t)
{
    guarded("EXCEPTION THROWN: CSetupInterface::OnBroadCastMsg\n", [&] {
        if (code == 11) {
            giveBack();
            reject();
        } else if (code == 13) {
            giveBack();
            accept();
        }
    });
    return 0;
}

intptr_t CSetupInterface::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_BROADCAST_MSG)
        return OnBroadCastMsg(wParam, lParam);
    return 0;
}

bool CSetupInterface::Attempting() const
{
    return m_interfaceDlg && m_interfaceDlg->Attempting();
}

// Enter, Escape and the window's own close end the page too: the dialog is given back first, so
// it never goes away with the page.
void CSetupInterface::done(int result)
{
    // While Apply tries the chosen settings, closing gives up the try but not the page: the
    // question that follows decides, and its Abort returns to this page.
    if (Attempting()) {
        // Only the waits end here. Giving the dialog back now would move it away while its own
        // attempt is still running.
        platform::cancelWaits();
        return;
    }
    giveBack();
    // Lets the next opening run OnInitDialog again through showEvent and so borrow the dialog
    // anew.
    m_initialised = false;
    QDialog::done(result);
}
