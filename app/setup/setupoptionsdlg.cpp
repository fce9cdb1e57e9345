/*
 * Runs a tabbed sheet whose four pages share one message window, one data pointer and one way out.
 * Opening gives the pages their start values, loads the tabs, creates the window and only then
 * asks for the sensor's options, or posts a built-in record when simulating. Replies reach the
 * window and are passed on to the page windows that exist. Close, Escape and the window's close
 * event all go through CanExit(), which asks the pages in turn and on success takes the tabs and
 * the window down. After that the window pointer is null, which the closing methods read as
 * nothing left to ask.
 */
#include "app/setup/setupoptionsdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/optionsdialogunits_p.h"
#include "app/setup/setupaltitudedlg.h"
#include "app/setup/setupdampingdlg.h"
#include "app/setup/setupgpsdlg.h"
#include "app/setup/setuptruewinddlg.h"

#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>
#include <QPushButton>

#include <functional>
#include <string>

using namespace optionsdlu;

namespace {
// Runs the body and turns any exception into a debug line, so none reaches the Qt event loop. The
// rest of the body is skipped but the caller carries on, so a result must be set up beforehand:
// CanExit() starts from false and therefore keeps the sheet open after a throw.
void sheetGuarded(const char *operation, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutput(
            std::string("CSetupOptionsDlg::") + operation + ": EXCEPTION THROWN\n");
    }
}

constexpr int kTabStyle = 36;
}

CSetupOptionsDlg::CSetupOptionsDlg(QWidget *parent)
    : CHeldDialog(parent)
{
    setWindowTitle(QStringLiteral("Senosr Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(dx(443), dy(319));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setGeometry(drect(196, 300, 50, 14));
    m_close->setDefault(true);
    m_tabs = new CEnTabCtrl(this);
    m_tabs->setGeometry(drect(4, 1, 435, 295));
    m_altitude = new CSetupAltitudeDlg(this);
    m_gps = new CSetupGPSDlg(this);
    m_trueWind = new CSetupTrueWindDlg(this);
    m_damping = new CSetupDampingDlg(this);
    // Qt shows child widgets along with their parent unless they were hidden explicitly, so
    // without this the four pages would all appear when the sheet opens. The casts give the braced
    // list a single element type.
    for (QWidget *page : { static_cast<QWidget *>(m_altitude), static_cast<QWidget *>(m_gps),
             static_cast<QWidget *>(m_trueWind), static_cast<QWidget *>(m_damping) })
        page->hide();
    QObject::connect(m_close, &QPushButton::clicked, this, [this] { OnOK(); });
}

CSetupOptionsDlg::~CSetupOptionsDlg()
{
    // Override cursors form an application-wide stack. One left behind by this sheet would keep
    // the wait cursor on for the whole program.
    if (m_cursorOverridden)
        QApplication::restoreOverrideCursor();
}

void CSetupOptionsDlg::SetDataPtr(CWxData *data)
{
    sheetGuarded("SetDataPtr", [&] {
        m_data = data;
        // The other pages get the pointer in OnInitDialog(), which hands it to all four.
        m_trueWind->SetDataPtr(data);
    });
}

void CSetupOptionsDlg::SetWAASAvailability(int availability)
{
    sheetGuarded("RequestOptions", [&] {
        // Kept as well as passed on, because OnInitDialog() and RequestOptions() give the stored
        // value to the GPS page again.
        m_waasAvailability = availability;
        m_gps->SetWAASAvailability(availability);
    });
}

void CSetupOptionsDlg::SetRateGyroAvailability(bool available)
{
    sheetGuarded("SetRateGyroAvailability", [&] {
        m_rateGyroAvailable = available;
        m_damping->SetRateGyroAvailability(available);
    });
}

platform::MessageHandle CSetupOptionsDlg::Handle() const
{
    return m_ownWindow ? m_ownWindow->handle() : platform::MessageHandle {};
}

void CSetupOptionsDlg::OnOpening()
{
    OnInitDialog();
}

bool CSetupOptionsDlg::OnInitDialog()
{
    sheetGuarded("OnInitDialog", [&] {
        m_tabDrawStyle = 0;
        m_waiting = false;
        IndicateWaiting(true);
        // A missing data object counts as simulating, so the sheet still opens with the built-in
        // record. With real data but no interface, neither branch further down runs and nothing is
        // requested.
        const bool simulating = !m_data || m_data->IsSimulating();
        CWxInterface *wx = m_data ? m_data->GetInterface() : nullptr;

        // Windows left from an earlier opening go first, before the pages are initialised again.
        for (COptionsPage *page :
            { static_cast<COptionsPage *>(m_trueWind), static_cast<COptionsPage *>(m_altitude),
                static_cast<COptionsPage *>(m_gps), static_cast<COptionsPage *>(m_damping) })
            page->ClearOwnWindow();
        // Start values first, so that what the pages show is what they hold.
        m_altitude->InitializeValues();
        m_trueWind->InitializeValues();
        m_gps->InitializeValues();
        m_damping->InitializeValues();
        m_trueWind->OnInitDialog();
        m_altitude->OnInitDialog();
        m_gps->OnInitDialog();
        m_damping->OnInitDialog();

        m_tabs->LoadTabs(1,
            { { m_altitude, QStringLiteral("Altitude") }, { m_gps, QStringLiteral("GPS") },
                { m_trueWind, QStringLiteral("TrueWind") },
                { m_damping, QStringLiteral("Damping") } });
        // These numbers count from 1 in the order of the LoadTabs() list, and 0 means not loaded.
        // CanExit() derives the tab index from them, so reordering the tabs means changing both
        // places.
        m_altitudePageNo = 1;
        m_gpsPageNo = 2;
        m_trueWindPageNo = 3;
        m_dampingPageNo = 4;

        for (COptionsPage *page :
            { static_cast<COptionsPage *>(m_altitude), static_cast<COptionsPage *>(m_gps),
                static_cast<COptionsPage *>(m_trueWind), static_cast<COptionsPage *>(m_damping) }) {
            page->SetDataPtr(m_data);
            page->SetTabCtrl(m_tabs);
        }
        m_gps->SetWAASAvailability(m_waasAvailability);
        m_damping->SetRateGyroAvailability(m_rateGyroAvailable);

        m_tabDrawStyle = kTabStyle;
        m_tabs->SetBkgndColor(palette().color(QPalette::Button));
        m_tabs->SetDrawMode(1);
        CEnTabCtrl::SetDrawStyle(true, kTabStyle);
        m_tabs->setCurrentIndex(0);
        m_tabs->EnableAllTabs();
        m_tabs->ShowSelectedTab();
        platform::pumpOneMessage();

        // Created before the request below, because Handle() is empty until now and a reply would
        // have nowhere to go.
        m_ownWindow = std::make_unique<platform::MessageTarget>(
            [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
                return onMessage(message, wParam, lParam);
            });

        if (simulating) {
            SimulateOptions();
        } else if (wx) {
            wx->EnableTransmission(false);
            RequestOptions();
            // RequestOptions() normally turns transmission back on itself. If it throws midway,
            // its guard swallows the exception and skips that step, and this call still restores
            // transmission.
            wx->EnableTransmission(true);
        }
        IndicateWaiting(false);
    });
    return true;
}

intptr_t CSetupOptionsDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_BROADCAST_MSG)
        return OnBroadCastMsg(wParam, lParam);
    if (message == WM_INFO_MSG)
        return OnInfoMsg(wParam, lParam);
    return 0;
}

intptr_t CSetupOptionsDlg::OnBroadCastMsg(uintptr_t code, intptr_t lParam)
{
    sheetGuarded("OnBroadCastMsg", [&] {
        // Only the low 16 bits carry the on/off state: 1 enables, while 0x10000 counts as off.
        const bool enable = (lParam & 0xFFFF) != 0;
        if (code == 1) {
            m_close->setEnabled(enable);
            if (enable)
                m_tabs->EnableAllTabs();
            else
                m_tabs->DisableAllTabs();
            m_tabs->update();
        } else if (code == 6) {
            // Code 6 affects the Close button alone; the tabs stay as they are, unlike with code
            // 1.
            m_close->setEnabled(enable);
        }
        platform::pumpOneMessage();
    });
    return 0;
}

intptr_t CSetupOptionsDlg::OnInfoMsg(uintptr_t code, intptr_t lParam)
{
    sheetGuarded("OnInfoMsg", [&] {
        // At once: lParam is the sender's copy, which need not outlive this call.
        auto relay = [&](COptionsPage *page) {
            // A page without a window of its own has an empty handle and is passed over.
            if (const platform::MessageHandle handle = page->Handle())
                handle.send(WM_INFO_MSG, code, lParam);
        };
        switch (code) {
        // One options record serves two pages, so both receive it; the other two codes have one
        // receiver each.
        case InOptions:
            relay(m_gps);
            relay(m_trueWind);
            break;
        case InAltitude:
            relay(m_altitude);
            break;
        case InCompassCal:
            relay(m_damping);
            break;
        default:
            break;
        }
    });
    return 0;
}

void CSetupOptionsDlg::RequestOptions()
{
    sheetGuarded("RequestOptions", [&] {
        const bool simulating = !m_data || m_data->IsSimulating();
        CWxInterface *wx = m_data ? m_data->GetInterface() : nullptr;
        if (!simulating && wx) {
            // Transmission is held off and one pending message handled before the old options are
            // cleared, and it comes back on only after all four pages have made their requests.
            wx->EnableTransmission(false);
            platform::pumpOneMessage();
            wx->ClearOptions();
        }
        m_trueWind->RequestOptions(false);
        m_altitude->RequestOptions(false);
        m_gps->SetWAASAvailability(m_waasAvailability);
        m_gps->RequestOptions(false);
        m_damping->RequestDamping(false);
        if (!simulating && wx)
            wx->EnableTransmission(true);
    });
}

void CSetupOptionsDlg::SimulateOptions()
{
    sheetGuarded("SimulateOptions", [&] {
        m_simulated.validBits = 1;
        m_simulated.value[0] = 0;
        m_simulated.value[1] = 1;
        m_simulated.value[2] = 3;
        m_simulated.value[3] = 1;
        m_simulated.value[4] = 2;
        // A posted message is handled after this method has returned, so the record is a member; a
        // local one would be gone by the time its address is used.
        if (m_ownWindow)
            m_ownWindow->post(WM_INFO_MSG, InOptions, reinterpret_cast<intptr_t>(&m_simulated));
    });
}

void CSetupOptionsDlg::IndicateWaiting(bool on)
{
    sheetGuarded("IndicateWaiting", [&] {
        m_waiting = on;
        // The flag allows one override per sheet. A second call with true changes nothing, so a
        // single call with false is enough to restore the cursor.
        if (on && !m_cursorOverridden) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorOverridden = true;
        } else if (!on && m_cursorOverridden) {
            QApplication::restoreOverrideCursor();
            m_cursorOverridden = false;
        }
    });
}

bool CSetupOptionsDlg::CanExit()
{
    bool result = false;
    sheetGuarded("CanExit", [&] {
        COptionsPage *refused = nullptr;
        int refusedNo = 0;
        // The chain stops at the first page that refuses, so later pages are not asked until the
        // next attempt. If GPS refuses, true wind and damping are left alone.
        if (!m_altitude->RestoreOptions(true))
            refused = m_altitude, refusedNo = m_altitudePageNo;
        else if (!m_gps->RestoreOptions(true))
            refused = m_gps, refusedNo = m_gpsPageNo;
        else if (!m_trueWind->RestoreOptions(true))
            refused = m_trueWind, refusedNo = m_trueWindPageNo;
        else if (!m_damping->RestoreDamping(true))
            refused = m_damping, refusedNo = m_dampingPageNo;
        if (!refused) {
            IndicateWaiting(true);
            // Reached only when every page agreed. Dropping the window afterwards empties
            // Handle(), so senders that check it stop sending to a closing sheet.
            DestroyTabDialogs();
            m_ownWindow.reset();
            IndicateWaiting(false);
            result = true;
            return;
        }
        if (m_tabs && refusedNo > 0)
            selectTab(refusedNo - 1);
    });
    return result;
}

void CSetupOptionsDlg::selectTab(int index)
{
    m_tabs->setCurrentIndex(index);
    m_tabs->ShowSelectedTab();
}

void CSetupOptionsDlg::DestroyTabDialogs()
{
    try {
        m_tabs->RemoveAllTabs();
        struct Entry
        {
            COptionsPage *page;
            int *number;
        };
        for (const Entry &e :
            { Entry { m_altitude, &m_altitudePageNo }, Entry { m_gps, &m_gpsPageNo },
                Entry { m_trueWind, &m_trueWindPageNo }, Entry { m_damping, &m_dampingPageNo } }) {
            // Skips a page that has neither a number nor a window. The pages themselves are
            // children of the sheet and are not deleted here, so OnInitDialog() can set them up
            // again.
            if (*e.number || e.page->HasOwnWindow()) {
                e.page->ClearOwnWindow();
                e.page->hide();
                e.page->SetDataPtr(nullptr);
                *e.number = 0;
            }
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupOptionsDlg::DestroyTabDialogs\n");
    }
}

void CSetupOptionsDlg::OnOK()
{
    // While HoldClose() returns true nothing more happens here; it is given this same call as its
    // argument. The other two closing methods follow the same pattern with their own call.
    if (HoldClose([this] { OnOK(); }))
        return;
    if (CanExit())
        accept();
}

// Escape takes the same way out as Close, so the pages' questions are never skipped.
void CSetupOptionsDlg::reject()
{
    if (HoldClose([this] { reject(); }))
        return;
    // Without a window the sheet was never initialised or has already passed CanExit(), so the
    // pages have nothing to be asked and it closes directly.
    if (!m_ownWindow || CanExit())
        QDialog::reject();
}

void CSetupOptionsDlg::closeEvent(QCloseEvent *event)
{
    if (HoldClose([this] { close(); })) {
        event->ignore();
        return;
    }
    if (!m_ownWindow || CanExit()) {
        // CanExit() is skipped when there is no window, so a wait cursor could still be on at this
        // point.
        IndicateWaiting(false);
        event->accept();
        // On a visible dialog Qt's handler calls reject(). The window is gone by then, so the
        // pages are not asked a second time.
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}
