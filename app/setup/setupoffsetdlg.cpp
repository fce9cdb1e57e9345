/*
 * Runs the modal sensor offsets dialog and stands between the rest of the program and its two
 * pages. The first show of a run loads the tabs, opens the message handle and has both pages
 * request their offsets. Replies come in through onMessage, are sorted by wParam and sent on to
 * the handle of the page they belong to. The Close button and the close box go through CanExit,
 * which lets the pages save or discard their edits first, while reject goes straight to
 * ClosePages. Closing empties m_ownWindow, and from then on messages are dropped.
 */
#include "app/setup/setupoffsetdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/utility.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/dialogunits_p.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPushButton>

#include <utility>

namespace {

// Values of wParam in WM_BROADCAST_MSG. The first switches the Close button together with the
// tabs, the second the Close button alone.
constexpr uintptr_t BcEnableContainer = 1;
constexpr uintptr_t BcEnableCloseOnly = 6;

} // namespace

CSetupOffsetDlg::CSetupOffsetDlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_tab(new CEnTabCtrl(this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
    , m_depth(this)
    , m_temperature(this)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // m_target is declared last in the class, so it is destroyed before the pages its messages
        // are relayed to.
        return onMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Sensor Offsets"));
    const DialogUnits du(font());
    setFixedSize(du.size(443, 236));
    m_tab->setObjectName(QString::number(IdTab));
    m_tab->setGeometry(du.rect(7, 7, 429, 200));
    m_close->setObjectName(QString::number(IdClose));
    m_close->setGeometry(du.rect(386, 214, 50, 14));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in an
    // edit could then trigger Close.
    m_close->setAutoDefault(false);
    m_depth.hide();
    m_temperature.hide();
    QObject::connect(m_close, &QPushButton::clicked, this, [this] { OnOK(); });
}

CSetupOffsetDlg::~CSetupOffsetDlg()
{
    // The override cursor belongs to the application and outlives the dialog, so one still set has
    // to be taken off here.
    if (m_waiting)
        IndicateWaiting(false);
}

bool CSetupOffsetDlg::HasInterface() const
{
    return m_data && m_data->GetInterface();
}

void CSetupOffsetDlg::SetDataPtr(CWxData *data)
{
    m_data = data;
    if (m_data)
        m_simulating = m_data->IsSimulating();
    m_depth.SetDataPtr(data);
    m_temperature.SetDataPtr(data);
}

void CSetupOffsetDlg::EnableClose(bool enable)
{
    m_close->setEnabled(enable);
}

int CSetupOffsetDlg::exec()
{
    // The same dialog object can be run again; clearing the flag makes the next showEvent load the
    // pages and request the offsets afresh.
    m_initialised = false;
    return CHeldDialog::exec();
}

void CSetupOffsetDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CSetupOffsetDlg::OnInitDialog()
{
    try {
        IndicateWaiting(true);
        if (m_data)
            m_simulating = m_data->IsSimulating();
        m_parentWnd = parentWidget();
        m_depth.OnInitDialog();
        m_temperature.OnInitDialog();
        m_tab->LoadTabs(kDepthTab,
            { { &m_depth, QStringLiteral("Depth") },
                { &m_temperature, QStringLiteral("Temperature") } });
        // ClosePages takes the data pointer and the tab parent from both pages, so each opening
        // hands them over again. This has to come before RequestOffsets, since a page without data
        // has no interface to query.
        m_depth.SetDataPtr(m_data);
        m_depth.SetTabParent(this);
        m_temperature.SetDataPtr(m_data);
        m_temperature.SetTabParent(this);
        m_tab->SetBkgndColor(QColor());
        m_tab->SetDrawMode(1);
        CEnTabCtrl::SetDrawStyle(true, 36);
        m_tab->setCurrentIndex(0);
        m_tab->EnableAllTabs();
        m_tab->ShowSelectedTab();
        CUtility::PumpMessage(0);
        // Must be set before the request: replies can arrive while a page waits for them, and
        // onMessage drops them as long as the handle is empty.
        m_ownWindow = m_target.handle();
        platform::debugOutput("CSetupOffsetDlg::OnInitDialog: Requesting Data\n");
        RequestOffsets();
        platform::debugOutput("CSetupOffsetDlg::OnInitDialog: Data Requested\n");
        IndicateWaiting(false);
    } catch (...) {
        IndicateWaiting(false);
        platform::debugOutput("CSetupOffsetDlg::OnInitDialog: EXCEPTION THROWN: \n");
    }
}

void CSetupOffsetDlg::RequestOffsets()
{
    const bool online = HasInterface() && !m_simulating;
    if (online) {
        m_data->GetInterface()->EnableTransmission(false);
        CUtility::PumpMessage(0);
    }
    m_depth.Request(false);
    m_temperature.Request(false);
    if (online)
        m_data->GetInterface()->EnableTransmission(true);
}

void CSetupOffsetDlg::IndicateWaiting(bool on)
{
    // Keeps the calls to the application's cursor stack in pairs. Without it, on, on, off would
    // leave one wait cursor behind, and a second off could take away a cursor set elsewhere.
    if (on == m_waiting)
        return;
    m_waiting = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        QCursor::setPos(QCursor::pos());
    }
}

intptr_t CSetupOffsetDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_ownWindow)
        return 0;
    switch (message) {
    case WM_BROADCAST_MSG:
        return OnBroadCastMsg(wParam, lParam);
    case WM_MEASUREDDATA_MSG:
        return OnMeasuredDataMsg(wParam, lParam);
    case WM_OFFSET_MSG:
        return OnOffsetMsg(wParam, lParam);
    default:
        return 0; // WM_INFO_MSG and the rest are not for this dialog
    }
}

// Replies are handed to the page at once: lParam points at the sender's copy, which need not
// outlive this call, so a posted pointer could be read after it is gone.
intptr_t CSetupOffsetDlg::OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        if (wParam == MdDepth)
            m_depth.Window().send(WM_MEASUREDDATA_MSG, wParam, lParam);
        else if (wParam == MdWaterTemp)
            m_temperature.Window().send(WM_MEASUREDDATA_MSG, wParam, lParam);
        else
            return 0;
        CUtility::PumpMessage(0);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDlg::OnMeasuredDataMsg\n");
    }
    return 0;
}

intptr_t CSetupOffsetDlg::OnOffsetMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        if (wParam == OfDepth)
            m_depth.Window().send(WM_OFFSET_MSG, wParam, lParam);
        else if (wParam == OfTemperature)
            m_temperature.Window().send(WM_OFFSET_MSG, wParam, lParam);
        else
            return 0;
        CUtility::PumpMessage(0);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDlg::OnOffsetMsg\n");
    }
    return 0;
}

intptr_t CSetupOffsetDlg::OnBroadCastMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        // The low 16 bits alone decide: an lParam of 0x10000 has a low word of 0 and so disables.
        const bool enable = (lParam & 0xFFFF) != 0;
        if (wParam == BcEnableContainer) {
            m_close->setEnabled(enable);
            if (enable)
                m_tab->EnableAllTabs();
            else
                m_tab->DisableAllTabs();
            m_tab->update();
        } else if (wParam == BcEnableCloseOnly) {
            m_close->setEnabled(enable);
        }
        CUtility::PumpMessage(0);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDlg::OnBroadCastMsg\n");
    }
    return 0;
}

// Each page stops taking messages before it is hidden and loses its data. The dialog's own m_data
// stays, and OnInitDialog hands it to the pages at the next opening.
void CSetupOffsetDlg::ClosePages()
{
    m_depth.CanExit();
    m_depth.hide();
    m_depth.SetDataPtr(nullptr);
    m_depth.SetTabParent(nullptr);
    m_temperature.CanExit();
    m_temperature.hide();
    m_temperature.SetDataPtr(nullptr);
    m_temperature.SetTabParent(nullptr);
    m_ownWindow = {};
    m_initialised = false;
}

// Depth is asked before temperature. If depth is saved and the temperature question is then
// cancelled, the dialog stays open but the depth save stands. The page that refused is brought to
// the front. An exception is logged and counts as leave to close.
bool CSetupOffsetDlg::CanExit()
{
    try {
        if (!m_depth.Restore(true)) {
            m_tab->setCurrentIndex(0);
            m_tab->ShowSelectedTab();
            return false;
        }
        if (!m_temperature.Restore(true)) {
            m_tab->setCurrentIndex(1);
            m_tab->ShowSelectedTab();
            return false;
        }
        IndicateWaiting(true);
        ClosePages();
        IndicateWaiting(false);
    } catch (...) {
        IndicateWaiting(false);
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDlg::CanExit\n");
    }
    return true;
}

void CSetupOffsetDlg::OnOK()
{
    if (HoldClose([this] { OnOK(); }))
        return;
    try {
        if (CanExit())
            QDialog::done(QDialog::Accepted);
    } catch (...) {
        platform::debugOutput("CSetupOffsetDlg::OnOK: EXCEPTION THROWN: \n");
    }
}

void CSetupOffsetDlg::closeEvent(QCloseEvent *event)
{
    // The close box asks the pages about their edits, which Escape does not: a held one comes
    // back the same way.
    if (HoldClose([this] { close(); })) {
        event->ignore();
        return;
    }
    try {
        if (!CanExit()) {
            event->ignore();
            return;
        }
        IndicateWaiting(false);
        event->accept();
        // The close box ends with Rejected even when a page has just saved, whereas the Close
        // button gives Accepted.
        QDialog::done(QDialog::Rejected);
    } catch (...) {
        platform::debugOutput("CSetupOffsetDlg::OnClose: EXCEPTION THROWN: \n");
    }
}

void CSetupOffsetDlg::reject()
{
    if (HoldClose([this] { reject(); }))
        return;
    // The pages are not asked, but nothing is relayed to a closed dialog either.
    ClosePages();
    IndicateWaiting(false);
    QDialog::done(QDialog::Rejected);
}
