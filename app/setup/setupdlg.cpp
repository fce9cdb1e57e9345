/*
 * Runs the setup sheet from opening to close and stands between the incoming replies and the
 * pages. OnInitDialog borrows the communications dialog, creates the pages, loads the tabs,
 * publishes the sheet's handle in m_slot and only then asks for data or starts the simulation.
 * Replies and notices reach OnMessage through m_target and go on through RelayToPage, with a
 * separate copy of a record for each page, or through PostToMain. A close goes through done, which
 * holds it while the sheet is busy and then lets CanExit hand the dialog back and destroy the
 * pages.
 */
#include "app/setup/setupdlg.h"

#include "app/common/helddialog.h"
#include "app/common/utility.h"
#include "app/common/wxdata.h"
#include "app/comms/interfacedlg.h"
#include "platform/debugoutput.h"
#include "platform/waitcancel.h"
#include "stationif/wxinterface.h"

#include <QApplication>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>

// Closes a try block by logging the method and swallowing the exception, so control falls through
// to the return that follows the macro, if there is one. The name must be a string literal because
// it is joined to its neighbours at compile time.
#define SHEET_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupDlg::" name "\n");                          \
    }

CSetupDlg::CSetupDlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_hardware(this)
    , m_alarms(this)
    , m_flash(this)
    , m_names(this)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // m_target is declared last in the class, so it is built after the pages and destroyed
        // before them; OnMessage relies on the pages being there.
        return OnMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Advanced Setup"));
    // The pages' area holds the tallest page whole: the communications dialog with its Apply
    // and Cancel buttons at the bottom.
    setFixedSize(665, 537);
    m_tabs = new CEnTabCtrl(this);
    // The object name carries the control's number, here "control1100", and "control1" for the
    // Close button.
    m_tabs->setObjectName(QStringLiteral("control%1").arg(IdTabs));
    m_tabs->setGeometry(5, 5, 655, 490);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("control%1").arg(IdClose));
    m_close->setGeometry(560, 503, 95, 28);
    // QDialog::accept ends in the overridden done, so the button takes the same path as Escape:
    // held while the sheet is busy, then subject to CanExit.
    QObject::connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    for (CSetupPage *page :
        std::initializer_list<CSetupPage *> { &m_hardware, &m_alarms, &m_flash, &m_names }) {
        // The pages report to the sheet rather than to the main window, and share m_copies, where
        // RelayToPage puts the records it posts to them.
        page->SetSheet(m_target.handle());
        page->SetReplyCopies(&m_copies);
    }
}

CSetupDlg::~CSetupDlg()
{
    // The slot belongs to the main window and is cleared only while it still names this sheet, so
    // a handle stored there by another sheet survives.
    if (m_slot && *m_slot == m_target.handle())
        *m_slot = {};
}

// Serves a plain show(). After exec, OnOpening has already set m_open and the body is skipped.
// Spontaneous events come from the window system, for example when a minimised window is restored,
// and must not initialise the pages again.
void CSetupDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shown without exec: its handlers run at the depth it was shown from.
    if (!m_open && !event->spontaneous()) {
        Held().setLevel(platform::pumpDepth());
        Held().drop();
        m_open = true;
        OnInitDialog();
    }
}

// A non-empty target redirects the dialog's broadcasts after saving the present target; an empty
// one puts the saved target back. The calls must come in pairs, since a second redirect overwrites
// what was saved.
void CSetupDlg::SetInterfaceDlgTarget(CInterfaceDlg *dlg, platform::MessageHandle target)
{
    if (!dlg)
        return;
    if (target) {
        m_interfaceTarget = dlg->BroadcastTarget();
        dlg->SetParentDlg(target);
    } else if (m_interfaceTarget) {
        dlg->SetParentDlg(m_interfaceTarget);
    }
}

// Gives 1 when the dialog declined to revert its settings and 0 otherwise, which includes having
// no dialog.
int CSetupDlg::RestoreInterfaceSettings(CInterfaceDlg *dlg)
{
    // False: the user chose to apply the changes, which the dialog now does.
    return dlg && !dlg->RestoreIFSettings(true) ? 1 : 0;
}

void CSetupDlg::OnOpening()
{
    // After 5000 ms the sheet opens even if the main window is still sending; OnInitDialog then
    // tells the hardware page that the enables are running.
    if (m_enablingBusy)
        platform::pumpUntil([this] { return !m_enablingBusy; }, kEnablingWaitMs);
    if (!m_open) {
        m_open = true;
        OnInitDialog();
    }
}

bool CSetupDlg::OnInitDialog()
{
    // Held for the whole function: it pumps messages several times, and a close handled in the
    // middle would destroy pages that are still being set up.
    platform::HeldClose::Busy opening(Held());
    try {
        // The indices are 0 alarms, 1 firmware, 2 hardware and 3 names, which is not the order of
        // the tabs. DestroyTabDialogs uses the same numbering.
        m_created.fill(false);
        IndicateWaiting(true);
        bool simulating = false;
        CWxInterface *wx = nullptr;
        m_interfaceDlg = nullptr;
        if (m_data) {
            simulating = m_data->IsSimulating();
            wx = m_data->GetInterface();
            m_interfaceDlg = m_data->GetInterfaceDlg();
        }
        for (CSetupPage *page :
            std::initializer_list<CSetupPage *> { &m_hardware, &m_alarms, &m_flash, &m_names })
            page->SetMainWindow(m_main);

        if (m_interfaceDlg) {
            platform::debugOutput("CSetupDlg::OnInitDialog: Modifying IFSettings Dialog\n");
            // The old parent has to be read before setParent replaces it; CanExit needs it to give
            // the dialog back.
            m_interfaceParent = m_interfaceDlg->parentWidget();
            m_interfaceDlg->setParent(this);
            // From here the dialog's broadcasts arrive at OnBroadCastMsg of this sheet.
            SetInterfaceDlgTarget(m_interfaceDlg, m_target.handle());
            m_interfaceDlg->InitializeIFSettings(wx, false);
            platform::debugOutput(
                "CSetupDlg::OnInitDialog: IFSettings Dialog modification complete\n");
        }

        m_created[0] = m_alarms.Create();
        m_created[1] = m_flash.Create();
        m_created[2] = m_hardware.Create();
        m_created[3] = m_names.Create();

        m_tabs->RemoveAllTabs();
        // Only what was created gets a tab, so positions shift: without the hardware page the
        // communications dialog becomes tab 0.
        std::vector<std::pair<QWidget *, QString>> tabs;
        if (m_created[2])
            tabs.push_back({ &m_hardware, QStringLiteral("Sensor Hardware") });
        if (m_interfaceDlg)
            tabs.push_back({ m_interfaceDlg, QStringLiteral("Communications/Diagnostics") });
        if (m_created[0])
            tabs.push_back({ &m_alarms, QStringLiteral("Alarms") });
        if (m_created[3])
            tabs.push_back({ &m_names, QStringLiteral("Names") });
        if (m_created[1])
            tabs.push_back({ &m_flash, QStringLiteral("Update Flash") });
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The first entry goes in through LoadTabs and the others are appended. With an empty
            // list neither call is made.
            if (i == 0)
                m_tabs->LoadTabs(1, { tabs[0] });
            else
                m_tabs->AppendTab(tabs[i].first, tabs[i].second);
        }
        m_tabs->SetBkgndColor(QColor()); // the style's button face
        CEnTabCtrl::SetDrawStyle(true, 36);
        m_tabs->SetDrawMode(1);

        for (CSetupPage *page :
            std::initializer_list<CSetupPage *> { &m_hardware, &m_flash, &m_alarms, &m_names }) {
            page->SetDataPtr(m_data);
            page->SetTabCtrl(m_tabs);
        }

        m_tabs->setCurrentIndex(0);
        m_tabs->EnableAllTabs();
        m_tabs->ShowSelectedTab();
        // Published before the first pump: whatever that pump runs already sees an open sheet.
        if (m_slot)
            *m_slot = m_target.handle();
        CUtility::PumpMessage();

        if (simulating) {
            // Must come after the slot is set, because SimulateMessages posts nothing while the
            // slot is empty.
            SimulateMessages();
        } else if (wx) {
            // The queue is pumped before and after a pause of 100 ms, so messages already under
            // way are handled before RequestData asks for new ones.
            wx->EnableTransmission(false);
            CUtility::PumpMessage();
            QThread::msleep(100);
            CUtility::PumpMessage();
            // exec waited for the main window already; it may still be sending the enables.
            if (m_enablingBusy && m_hardware.Exists()) {
                // Posted straight to the page: the value 1 is a plain number, so there is no
                // record to copy.
                m_hardware.Handle().post(WM_BROADCAST_MSG, BcEnablingBusy, 1);
                CUtility::PumpMessage();
            }
            m_hardware.RequestData(1);
        }
        IndicateWaiting(false);
        platform::debugOutput("CSetupDlg::OnInitDialog: leaving\n");
    }
    SHEET_CATCH("OnInitDialog")
    return true;
}

// Qt keeps override cursors on a stack, with one restore needed for each set. m_cursorSaved keeps
// them paired: a second call with the same value changes no cursor.
void CSetupDlg::IndicateWaiting(bool on)
{
    try {
        m_waiting = on;
        if (on && !m_cursorSaved) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorSaved = true;
        } else if (!on && m_cursorSaved) {
            QApplication::restoreOverrideCursor();
            m_cursorSaved = false;
        }
    }
    SHEET_CATCH("IndicateWaiting")
}

// Returns true once the sheet has been taken down. False means that it stays open, either because
// the user keeps the settings or because an exception was caught. The question comes first, so
// that a refusal leaves the pages and tabs untouched.
bool CSetupDlg::CanExit()
{
    try {
        if (m_interfaceDlg) {
            // 1: the user chose to keep the changes; they are being applied and the sheet stays.
            if (RestoreInterfaceSettings(m_interfaceDlg) == 1)
                return false;
            m_interfaceDlg->hide();
            // A Qt parent deletes its children, so the borrowed dialog must leave the sheet before
            // the sheet is destroyed.
            m_interfaceDlg->setParent(m_interfaceParent);
            SetInterfaceDlgTarget(m_interfaceDlg, {});
            m_interfaceDlg = nullptr;
        }
        IndicateWaiting(true);
        DestroyTabDialogs();
        if (m_slot && *m_slot == m_target.handle())
            *m_slot = {};
        IndicateWaiting(false);
        return true;
    }
    SHEET_CATCH("CanExit")
    return false;
}

// Empties the tab control before destroying the pages, so that it holds no page that is gone.
// Calling it again is harmless for pages already destroyed, since each is tested first.
void CSetupDlg::DestroyTabDialogs()
{
    try {
        m_tabs->RemoveAllTabs();
        std::array<CSetupPage *, 4> pages { &m_hardware, &m_alarms, &m_flash, &m_names };
        // Maps the page order of the line above to the indices of m_created: hardware is 2, alarms
        // 0, firmware 1 and names 3.
        std::array<int, 4> created { 2, 0, 1, 3 };
        for (int i = 0; i < 4; ++i) {
            // Either sign is enough, so a page that exists without its flag set is destroyed as
            // well.
            if (m_created[created[i]] || pages[i]->Exists()) {
                pages[i]->Destroy();
                pages[i]->SetDataPtr(nullptr);
                m_created[created[i]] = false;
            }
        }
        // Replies posted to pages that are gone are never read.
        m_copies.Clear();
    }
    SHEET_CATCH("DestroyTabDialogs")
}

void CSetupDlg::done(int result)
{
    // The opening, the pages' exchanges with the sensor and the communications page's Apply pump
    // messages; a close that arrives meanwhile gives up their waits and is carried out once they
    // have returned (after Apply's question, whatever its answer), so that nothing they use is
    // taken down under them. Inside Apply but outside any wait there is nothing to hold it
    // across: Apply's question decides.
    const bool applying = m_interfaceDlg && m_interfaceDlg->Attempting();
    if (applying)
        platform::cancelWaits();
    // HoldClose receives this same call to repeat later. When it reports the close as held,
    // nothing may be torn down now.
    if (HoldClose([this, result] { done(result); }) || applying)
        return;
    if (m_open) {
        bool canExit = false;
        {
            // The pages take their leave of the sensor, which takes a while; Escape pressed
            // meanwhile was typed ahead for the window below, and a click is void.
            platform::HeldClose::Closing closing(Held());
            canExit = CanExit();
        }
        if (!canExit) {
            // The sheet stays open; keys typed ahead for the window below are void.
            Held().takeKeysAhead();
            return;
        }
        // Cleared only after CanExit succeeded, so a refused close leaves the sheet open and done
        // asks again next time.
        m_open = false;
    }
    // Also covers a sheet that never opened, for which CanExit is not called.
    if (m_slot && *m_slot == m_target.handle())
        *m_slot = {};
    CHeldDialog::done(result);
}

void CSetupDlg::PostToMain(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (m_main)
        m_main.post(message, wParam, lParam);
}

// Posts a message to a page that exists. Where lParam points to a record, the page gets its own
// copy, because a posted message is read after the sender's record may have changed or gone, and
// because one reply can go to two pages. With pump set the queue is run before returning.
void CSetupDlg::RelayToPage(
    CSetupPage &page, uint32_t message, uintptr_t wParam, intptr_t lParam, bool pump)
{
    if (!page.Exists())
        return;
    CWxInterface *wx = m_data ? m_data->GetInterface() : nullptr;
    const bool bus2000 = !m_sendingSimulatedTable && wx && wx->CommBus() == WxBus2000;
    // A size of 0 means that lParam is a plain value, passed on unchanged. The size of a record
    // can depend on the bus; the simulated table has the NMEA 0183 form, so it is sized that way
    // whatever interface is present.
    const size_t size = CReplyCopies::RecordSize(message, wParam, bus2000);
    const intptr_t copy
        = size ? m_copies.Copy(reinterpret_cast<const void *>(lParam), size) : lParam;
    // A copy whose post failed has no reader and would otherwise stay in m_copies until the sheet
    // closes.
    if (!page.Handle().post(message, wParam, copy) && size)
        m_copies.Release(copy);
    if (pump)
        CUtility::PumpMessage();
}

// Distributes what arrives at the sheet's handle. Messages it does not know are dropped, and the
// result is 0 in the cases handled here.
intptr_t CSetupDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_BROADCAST_MSG:
        return OnBroadCastMsg(wParam, lParam);
    case WM_ENABLE_MSG:
    case WM_OFFSET_MSG:
    case WM_SPEED_MSG:
        RelayToPage(m_hardware, message, wParam, lParam, false);
        RelayToPage(m_flash, message, wParam, lParam, false);
        return 0;
    case WM_INFO_MSG:
        return OnInfoMsg(wParam, lParam);
    case WM_MEASUREDDATA_MSG:
        RelayToPage(m_hardware, message, wParam, lParam, false);
        return 0;
    case WM_PROGRAM_MSG:
        RelayToPage(m_flash, message, wParam, lParam, false);
        return 0;
    case WM_SIMULATE_MSG:
        // Only the low 16 bits count: 0x10002 selects kind 2, while 0x10000 gives 0 and is
        // ignored.
        if (wParam == 1 && (lParam & 0xFFFF) >= 1 && (lParam & 0xFFFF) <= 3)
            SimulateNMEA0183Functionality(int(lParam & 0xFFFF));
        return 0;
    }
    return 0;
}

// Chooses the pages by the kind of information; codes not listed are dropped. Most replies are
// pumped through at once, while options and altitude are left in the queue.
intptr_t CSetupDlg::OnInfoMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        switch (wParam) {
        case InVersion:
            platform::debugOutput("CSetupDlg::OnInfoMsg: Version\n");
            platform::debugOutput("CSetupDlg::OnInfoMsg: Version posting to hardware\n");
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, true);
            RelayToPage(m_flash, WM_INFO_MSG, wParam, lParam, true);
            break;
        case InModel:
            platform::debugOutput("CSetupDlg::OnInfoMsg: Model posting to hardware\n");
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, true);
            break;
        case InIdentity:
            platform::debugOutput("CSetupDlg::OnInfoMsg: Number posting to hardware\n");
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, true);
            break;
        case InPOST:
            platform::debugOutput("CSetupDlg::OnInfoMsg: POST posting to hardware\n");
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, true);
            break;
        case InOptions:
        case InAltitude:
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, false);
            // The firmware page keeps them across the factory reset that follows a programming.
            RelayToPage(m_flash, WM_INFO_MSG, wParam, lParam, false);
            break;
        case InCompassCal:
            RelayToPage(m_hardware, WM_INFO_MSG, wParam, lParam, true);
            RelayToPage(m_flash, WM_INFO_MSG, wParam, lParam, true);
            break;
        case InFormatApp:
        case InFormatEE:
            RelayToPage(m_flash, WM_INFO_MSG, wParam, lParam, true);
            break;
        }
    }
    SHEET_CATCH("OnInfoMsg")
    return 0;
}

intptr_t CSetupDlg::OnBroadCastMsg(uintptr_t code, intptr_t lParam)
{
    try {
        switch (code) {
        case BcEnableSentences: {
            // Only the low 16 bits decide, as with the simulation message.
            const bool enable = (lParam & 0xFFFF) != 0;
            m_close->setEnabled(enable);
            if (enable)
                m_tabs->EnableAllTabs();
            else
                m_tabs->DisableAllTabs();
            m_tabs->update();
            break;
        }
        case 3:
            if (m_hardware.Exists())
                m_hardware.RequestData(1);
            break;
        case 4:
        case 5:
        case BcAbortFlash:
            RelayToPage(m_flash, WM_BROADCAST_MSG, code, lParam, false);
            break;
        case BcEnablingBusy:
            RelayToPage(m_hardware, WM_BROADCAST_MSG, code, lParam, false);
            break;
        case BcFlashStarted:
        case BcFlashDone:
            // The firmware page reports the start and end of its jobs to the sheet, and the main
            // window learns of them only through this post.
            PostToMain(WM_BROADCAST_MSG, code, lParam);
            break;
        case BcApplyingChanges:
        case BcResetRecords:
            PostToMain(WM_BROADCAST_MSG, code, lParam);
            // Lets the main window's post be handled before the pages are told, as they are next.
            CUtility::PumpMessage();
            RelayToPage(m_hardware, WM_BROADCAST_MSG, code, lParam, true);
            RelayToPage(m_flash, WM_BROADCAST_MSG, code, lParam, true);
            // Close is off while changes are being applied and comes back with the reset of the
            // records.
            m_close->setEnabled(code == BcResetRecords);
            break;
        case BcConnectionRestored:
            // Nothing was applied: the main window keeps its records, the page asks the sensor.
            RelayToPage(m_hardware, WM_BROADCAST_MSG, code, lParam, true);
            m_close->setEnabled(true);
            break;
        case BcSearchStarts:
        case BcSearchEnds:
        case BcNmea2000Chosen:
        case BcNmea0183Chosen:
            RelayToPage(m_hardware, WM_BROADCAST_MSG, code, lParam, true);
            if (code == BcSearchStarts)
                m_close->setEnabled(false);
            else if (code == BcSearchEnds)
                m_close->setEnabled(true);
            break;
        }
        // Runs after unknown codes too. Handlers can therefore run inside this call, and members
        // may have changed when it returns.
        CUtility::PumpMessage();
    }
    SHEET_CATCH("OnBroadCastMsg")
    return 0;
}

#undef SHEET_CATCH
