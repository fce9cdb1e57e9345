#pragma once

#include "app/common/entabctrl.h"
#include "app/common/helddialog.h"
#include "app/common/windowmessages.h"
#include "app/setup/replycopies.h"
#include "app/setup/setupalarmdlg.h"
#include "app/setup/setupflashdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "app/setup/setupnamesdlg.h"
#include "platform/messages.h"
#include "station2000/n2krecords.h"

#include <atomic>
#include <cstdint>
#include <optional>

class CInterfaceDlg;
class CWxData;
class CWxInterface;
class QPushButton;

// The modal "Advanced Setup" sheet that the main window's setup button runs: the sensor hardware,
// alarms, names and firmware pages, with the main window's communications dialog borrowed as a
// further tab. While it is open the main window's setup-window handle names it; the sensors'
// replies come to it and it passes each on, as a copy of its own, to the pages that need it.
class CSetupDlg : public CHeldDialog
{
public:
    explicit CSetupDlg(QWidget *parent = nullptr);
    ~CSetupDlg() override;

    void SetDataPtr(CWxData *data) { m_data = data; }
    void SetWxData(CWxData *data) { SetDataPtr(data); }
    CWxData *WxData() const { return m_data; }
    // The main window's setup-window handle: set to this sheet once it is initialised, cleared
    // on its way out.
    void SetSetupWindowSlot(platform::MessageHandle *slot) { m_slot = slot; }
    // Where the sheet and its pages send their notices for the main window.
    void SetMainWindowHandle(platform::MessageHandle main) { m_main = main; }
    platform::MessageHandle Handle() const { return m_target.handle(); }

    // Set by the main window while it sends the NMEA 0183 sentence enables; the sheet waits for
    // it up to kEnablingWaitMs when it opens.
    std::atomic<bool> m_enablingBusy = false;
    static constexpr int kEnablingWaitMs = 5000;

    CSetupHardwareDlg &HardwarePage() { return m_hardware; }
    CSetupAlarmDlg &AlarmPage() { return m_alarms; }
    CSetupFlashDlg &FlashPage() { return m_flash; }
    CSetupNamesDlg &NamesPage() { return m_names; }
    CEnTabCtrl &TabCtrl() { return *m_tabs; }
    QPushButton *CloseButton() const { return m_close; }
    const CReplyCopies &ReplyCopies() const { return m_copies; }
    bool IsOpen() const { return m_open; }

    bool CanExit();
    void IndicateWaiting(bool on);
    void DestroyTabDialogs();
    void SimulateMessages();
    void SimulateNMEA0183Functionality(int kind);

    void done(int result) override;

    enum Id : int { IdClose = 1, IdTabs = 1100 };

protected:
    // Waits (up to kEnablingWaitMs) for the main window's sentence enables and sets the pages up
    // before the sheet shows; a close meanwhile ends it as soon as its loop runs.
    void OnOpening() override;
    void showEvent(QShowEvent *event) override;
    bool OnInitDialog();

    // The communications dialog's side of the borrowing: its broadcast target while the sheet
    // holds it, and whether its settings were changed (0 unchanged, 1 the user keeps the sheet
    // open to apply them, 2 reverted). They do nothing until the dialog offers them.
    virtual void SetInterfaceDlgTarget(CInterfaceDlg *dlg, platform::MessageHandle target);
    virtual int RestoreInterfaceSettings(CInterfaceDlg *dlg);

private:
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    intptr_t OnInfoMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnBroadCastMsg(uintptr_t code, intptr_t lParam);
    void RelayToPage(
        CSetupPage &page, uint32_t message, uintptr_t wParam, intptr_t lParam, bool pump);
    void PostToMain(uint32_t message, uintptr_t wParam, intptr_t lParam);

    CEnTabCtrl *m_tabs = nullptr;
    QPushButton *m_close = nullptr;
    bool m_waiting = false;
    bool m_cursorSaved = false;

    // Simulated replies; they live as long as the sheet.
    ReplyVersion m_simVersion;
    ReplyIdentity m_simNumber;
    T_N2KPOSTRESULT m_simPOST {};
    ReplyModel m_simModel;
    bool m_sendingSimulatedTable = false;

    QWidget *m_interfaceParent = nullptr;
    platform::MessageHandle m_interfaceTarget;
    std::array<bool, 4> m_created {};
    CWxData *m_data = nullptr;
    bool m_open = false;
    CSetupHardwareDlg m_hardware;
    CSetupAlarmDlg m_alarms;
    CSetupFlashDlg m_flash;
    CInterfaceDlg *m_interfaceDlg = nullptr;
    CSetupNamesDlg m_names;

    CReplyCopies m_copies;
    platform::MessageHandle *m_slot = nullptr;
    platform::MessageHandle m_main;
    platform::MessageTarget m_target;
};
