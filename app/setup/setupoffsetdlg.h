#pragma once

#include "app/common/helddialog.h"
#include "app/setup/setupoffsetdepthdlg.h"
#include "app/setup/setupoffsettempdlg.h"
#include "app/setup/tabparent.h"
#include "platform/messages.h"

class CEnTabCtrl;
class CWxData;
class QPushButton;

// "Sensor Offsets": the depth and temperature offsets of the sheet's source sensor on two tabs.
// The sensor hardware page owns it, gives it the main window's data, runs it modally and relays
// the offset and measured-data replies to Window() while it is open; the dialog hands each on to
// its page. Window thread only.
class CSetupOffsetDlg : public CHeldDialog, public CTabParent
{
public:
    enum : int { IdClose = 1, IdTab = 1100 };
    static constexpr int kDepthTab = 1;
    static constexpr int kTemperatureTab = 2;

    explicit CSetupOffsetDlg(QWidget *parent = nullptr);
    ~CSetupOffsetDlg() override;

    void SetDataPtr(CWxData *data);
    void EnableClose(bool enable) override;
    int exec() override;

    platform::MessageHandle Window() const { return m_ownWindow; }

    intptr_t OnBroadCastMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnOffsetMsg(uintptr_t wParam, intptr_t lParam);
    void OnOK();

    CSetupOffsetDepthDlg &depthPage() { return m_depth; }
    CSetupOffsetTempDlg &temperaturePage() { return m_temperature; }
    CEnTabCtrl *tabControl() const { return m_tab; }
    bool waiting() const { return m_waiting; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape ends the dialog at once, without asking the pages.
    void reject() override;
    void accept() override { OnOK(); }

private:
    void OnInitDialog();
    bool CanExit();
    void RequestOffsets();
    void IndicateWaiting(bool on);
    void ClosePages();
    bool HasInterface() const;
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    CEnTabCtrl *m_tab = nullptr;
    QPushButton *m_close = nullptr;
    CSetupOffsetDepthDlg m_depth;
    CSetupOffsetTempDlg m_temperature;
    bool m_waiting = false;
    bool m_simulating = true;
    CWxData *m_data = nullptr;
    QWidget *m_parentWnd = nullptr;
    platform::MessageHandle m_ownWindow;
    bool m_initialised = false;
    platform::MessageTarget m_target;
};
