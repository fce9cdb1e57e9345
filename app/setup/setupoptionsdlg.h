#pragma once

#include "app/common/helddialog.h"
#include "platform/messages.h"
#include "station0183/wxrecords.h"

#include <QCursor>

#include <memory>

class CEnTabCtrl;
class CSetupAltitudeDlg;
class CSetupDampingDlg;
class CSetupGPSDlg;
class CSetupTrueWindDlg;
class CWxData;
class CWxInterface;
class QPushButton;

// The sensor options sheet: four pages (fixed altitude, GPS, true wind, damping) in a tab
// control. The sensor hardware page owns it, runs it with exec() and, while Handle() is set,
// sends it the sensor's option, altitude and compass-calibration replies (WM_INFO_MSG 5, 6, 7),
// which the sheet hands on at once to the pages that need them: each record is valid only during
// the call.
class CSetupOptionsDlg : public CHeldDialog
{
public:
    explicit CSetupOptionsDlg(QWidget *parent = nullptr);
    ~CSetupOptionsDlg() override;

    void SetDataPtr(CWxData *data);
    void SetWAASAvailability(int availability);
    void SetRateGyroAvailability(bool available);

    // The sheet's own window: set from initialisation until the sheet may close.
    platform::MessageHandle Handle() const;

    // Initialisation, also run by exec(); public so that it can be driven without a modal loop.
    bool OnInitDialog();
    // Close: the pages' exit checks first; the sheet stays open when one refuses.
    void OnOK();

    CEnTabCtrl *tabCtrl() const { return m_tabs; }
    QPushButton *closeButton() const { return m_close; }
    CSetupAltitudeDlg *altitudePage() const { return m_altitude; }
    CSetupGPSDlg *gpsPage() const { return m_gps; }
    CSetupTrueWindDlg *trueWindPage() const { return m_trueWind; }
    CSetupDampingDlg *dampingPage() const { return m_damping; }
    bool isWaiting() const { return m_waiting; }

protected:
    void OnOpening() override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    intptr_t OnBroadCastMsg(uintptr_t code, intptr_t lParam);
    intptr_t OnInfoMsg(uintptr_t code, intptr_t lParam);
    void RequestOptions();
    void SimulateOptions();
    void IndicateWaiting(bool on);
    bool CanExit();
    void DestroyTabDialogs();
    void selectTab(int index);

    CEnTabCtrl *m_tabs = nullptr;
    QPushButton *m_close = nullptr;
    bool m_waiting = false;
    bool m_cursorOverridden = false;
    int m_waasAvailability = 0;
    CSetupAltitudeDlg *m_altitude = nullptr;
    CSetupGPSDlg *m_gps = nullptr;
    CSetupTrueWindDlg *m_trueWind = nullptr;
    CSetupDampingDlg *m_damping = nullptr;
    bool m_rateGyroAvailable = false;
    int m_altitudePageNo = 0;
    int m_gpsPageNo = 0;
    int m_trueWindPageNo = 0;
    int m_dampingPageNo = 0;
    int m_tabDrawStyle = 0;
    std::unique_ptr<platform::MessageTarget> m_ownWindow;
    CWxData *m_data = nullptr;
    T_WX0183_OPTIONS m_simulated;
};
