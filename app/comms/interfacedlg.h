#pragma once

#include "app/common/utilitystatus.h"
#include "app/common/windowmessages.h"
#include "app/comms/diag2kdlg.h"
#include "app/comms/setupgatewaydlg.h"
#include "platform/messages.h"
#include "stationif/wxifrecords.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CDropListComboBox;
class CSetupToolTip;
class CWxInterface;
class CommsLink;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

// The communications dialog: bus, NMEA 0183 port and baud rate (or automatic detection), gateway
// device and one source sensor per role, raw-data logging and the gateway's filter mode. A child
// without caption that the main window creates hidden at start-up and lends to the start-up page
// and the setup sheet; it tells its host what it does with WM_BROADCAST_MSG notices (lParam 4):
// 12 settings about to change (sent), 13 applied, 11 cancelled, 14/15 a search starts/ends, 16/17
// NMEA 2000/0183 chosen. It reaches the sensors only through the station interface.
class CInterfaceDlg : public QWidget
{
public:
    enum ControlId : int {
        IdApply = 1,
        IdCancel = 2,
        IdRadio2000 = 1001,
        IdRadio0183 = 1002,
        IdAuto = 1003,
        IdManual = 1004,
        IdPort = 1054,
        IdBaud = 1055,
        IdDevice = 1056,
        IdGroup0183 = 1256,
        IdGroupDevice = 1257,
        IdGroupSources = 1258,
        IdBaudLabel = 1259,
        IdPortLabel = 1260,
        IdGroupInterface = 1261,
        IdRefreshPorts = 1262,
        IdMessageLine = 1263,
        IdRefreshDevices = 1264,
        IdRefreshSensors = 1265,
        IdSelectRawPath = 1266,
        IdSelectDataPath = 1267,
        IdViewBus = 1277,
        IdViewDevice = 1278,
        IdLogRaw = 1378,
        IdLogData = 1379,
        IdRawPath = 1380,
        IdDataPath = 1381,
        IdFilterMode = 1543,
    };
    static constexpr int kLegacyFilterId = IdFilterMode;
    // Role combos and labels in role order (Attitude .. Wind).
    static constexpr std::array<int, 8> kRoleCombos { 1064, 1062, 1057, 1059, 1060, 1061, 1058,
        1063 };
    static constexpr std::array<int, 8> kRoleLabels { 1290, 1288, 1283, 1285, 1286, 1287, 1284,
        1289 };
    static constexpr int kRoles = 8;
    static constexpr int kMaxDevices = 50;
    static constexpr int kMaxSensors = 50;
    static constexpr int kMaxBauds = 30;
    static constexpr int kMaxPorts = 256;
    static constexpr int kTextMax = 39;
    static constexpr uintptr_t kNoticeParam = 4;
    static constexpr uintptr_t kSearchStarts = BcSearchStarts;
    static constexpr uintptr_t kSearchEnds = BcSearchEnds;
    static constexpr const char *kDiagViewText = "NMEA 2000® Diagnostic View";
    static constexpr const char *kHideBusText = "Hide NMEA 2000®";

    explicit CInterfaceDlg(QWidget *parent = nullptr);
    ~CInterfaceDlg() override;

    // Borrowing: where the notices go (an empty handle leaves it), and what it is now.
    void SetParentDlg(platform::MessageHandle target);
    platform::MessageHandle BroadcastTarget() const { return m_broadcast; }
    // Takes the station interface (null: none) and copies its applied settings into the dialog;
    // with display, builds the controls the first time.
    void InitializeIFSettings(CWxInterface *wxInterface, bool display);
    void InitializeIFSettings(CommsLink *link, bool display);
    void InitializeIFSettings(std::nullptr_t, bool display)
    {
        InitializeIFSettings(static_cast<CommsLink *>(nullptr), display);
    }
    CommsLink *Interface() const { return m_wxif; }
    // True: the program filters the PGNs itself ("Legacy/Hardware Filter Mode" clear).
    bool GetSoftwareMode() const;
    void SetSoftwareMode(bool mode);
    // Puts back the applied settings (asking first when ask is set); false when the user chose
    // to apply the changes instead (the caller stays open).
    bool RestoreIFSettings(bool ask);
    // True while Apply tries the chosen settings and asks what to do when nothing answered.
    bool Attempting() const { return m_attempting; }
    void SetConnection(int connection) { m_connection = connection; }
    int Connection() const { return m_connection; }
    // The program's debug flag: the bus view writes its extra trace lines only while it is set.
    void SetDebug(bool on);
    bool Debug() const { return m_debug; }

    // Where the main window posts WM_PASSTHRU_MSG for the bus view.
    platform::MessageHandle Handle() const { return m_target.handle(); }
    int PassthruNotices() const { return m_passthruNotices.load(); }
    intptr_t LastPassthru() const { return m_lastPassthru.load(); }
    CDiag2kDlg *BusView() const { return m_busView; }
    CSetupGatewayDlg &DeviceInfoDlg() { return m_deviceDlg; }
    CSetupToolTip *ToolTip() const { return m_toolTip.get(); }
    QWidget *Control(int id) const;

    // Handlers of the controls.
    void OnBnClickedIf2000Radio();
    void OnBnClickedIf0183Radio();
    void OnBnClickedAutoRadio();
    void OnBnClickedManualRadio();
    void OnCbnSelChangePort();
    void OnCbnSelChangeBaudrate();
    void OnCbnSelChangeDevice();
    void SetSelectedSensor(int role);
    void OnBnClickedRefreshPorts();
    void OnBnClickedRefreshDevices();
    void OnBnClickedRefreshSensors();
    void OnBnClickedViewBus();
    void OnBnClickedViewDevice();
    void OnBnClickedFilterMode();
    void OnBnClickedLogRaw();
    void OnBnClickedSelectRawPath();
    void OnOK();
    void OnCancel();

    // What the dialog holds now.
    int Bus() const { return m_bus; }
    int DetectMode() const { return m_detectMode; }
    int Port() const { return m_port; }
    int Baud() const { return m_baud; }
    const T_IFN2KDEVICE &SelectedDevice() const { return m_selectedDevice; }
    const T_IFN2KSENSOR &RoleRecord(int role) const { return m_roles.at(size_t(role)); }
    int DeviceCount() const { return m_deviceCount; }
    int SensorCount() const { return m_sensorCount; }
    QString RawLogPath() const { return m_rawLogPath; }
    bool RawLogFlag() const { return m_rawLogFlag; }
    QString FolderDisplayName() const { return m_folderDisplayName; }
    bool ControlsDisplayed() const { return m_controlsDisplayed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Construction and control groups.
    void createControls();
    void OnInitDialog();
    void InitializeFont();
    void InitializeTips();
    void Show0183Controls(bool show);
    void Enable0183Controls(bool enable);
    void Show2000Controls(bool show);
    void Enable2000Controls(bool enable);
    void EnableSensorControls(bool enable);
    void EnableBusControls(bool enable);
    void ShowQ710Controls(bool show);
    void EnableQ710Controls(bool enable);
    void GetQ710ControlStatus(bool &deviceView, bool &filter) const;
    void ShowLogControls(bool show);
    void SetDetectCtrls();
    void SetBusCtrls();
    void DisplayControls();
    void Display0183Controls();

    // Lists.
    void AddBaseInstructions(QComboBox *combo, bool sensors);
    void AddNoneAvailable(QComboBox *combo);
    int addItem(QComboBox *combo, const QString &text, int data);
    int PopulatePortCtrl();
    int PopulateBaudCtrl();
    int PopulateDeviceCtrl();
    int PopulateSensorCtrls();
    void PopulateLogCtrls();
    void ClearSelections();
    bool SelectPort(int port);
    bool SelectBaud(int baud);
    bool SelectDevice(const T_IFN2KDEVICE &device);
    bool SelectSensor(QComboBox *combo, const T_IFN2KSENSOR &record);
    void GetSelectedSensor(QComboBox *combo, T_IFN2KSENSOR &record);
    bool IsSensorSelected() const;
    void GetSelections();
    static QString DeviceText(const T_IFN2KDEVICE &device);
    static QString SensorText(const char *model, const char *part, const char *serial);
    bool isQ710(int deviceIndex) const;

    // Applying and cancelling.
    bool CompareBusSelection();
    bool CompareDeviceSelection();
    bool CompareSensorSelection(int role, const T_IFN2KSENSOR &record);
    bool CompareSensorSelections();
    bool Compare0183Selections();
    bool CompareLogSelections();
    bool CompareSelections();
    bool InitiateComms();
    bool InitiateComms2000();
    bool InitiateComms0183();
    void StopComms0183();
    void StopComms2000();
    // Opens the applied NMEA 0183 port again; the stream start's outcome (0 started,
    // kPortNotOpened, N2KERR_PORT_IN_USE), or kNotRestarted when there was nothing to open.
    int RestoreCommPort();
    static constexpr int kNotRestarted = 1;
    static constexpr int kPortNotOpened = -1;
    void Clean();
    void readAppliedSettings();
    void readAppliedDevice();
    void readAppliedRoles();
    void refreshClaim(T_IFN2KSENSOR &record);

    // Notices to the host: sent (sync) or posted, then one message pumped.
    void notify(uintptr_t code, bool sync = false);
    // A search's start and end notices, paired on every path (searchnotices_p.h).
    class SearchNotices;
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Control access.
    QAbstractButton *button(int id) const;
    QComboBox *combo(int id) const;
    void showCtl(int id, bool show);
    void enableCtl(int id, bool enable);
    bool isEnabled(int id) const;
    bool isChecked(int id) const;
    void setCheck(int id, bool checked);
    QComboBox *roleCombo(int role) const;
    static int selectedData(const QComboBox *combo);

    std::map<int, QWidget *> m_controls;
    CDropListComboBox *m_portCombo = nullptr;
    QComboBox *m_baudCombo = nullptr;
    CDropListComboBox *m_deviceCombo = nullptr;
    std::array<CDropListComboBox *, kRoles> m_roleCombos {};
    QButtonGroup *m_busGroup = nullptr;
    QButtonGroup *m_detectGroup = nullptr;
    QLineEdit *m_rawPathEdit = nullptr;
    QLineEdit *m_dataPathEdit = nullptr;

    platform::MessageHandle m_broadcast;
    // Where each search still running sent its opening notice, the innermost last.
    std::vector<platform::MessageHandle> m_searchTargets;
    CommsLink *m_wxif = nullptr;
    std::unique_ptr<CommsLink> m_ownedLink;
    std::unique_ptr<CSetupToolTip> m_toolTip;
    int m_toolId = -1;
    QRect m_filterRect;
    bool m_controlsDisplayed = false;
    CUtilityStatus m_statusBox;
    int m_bus = 0;
    int m_detectMode = 1;
    int m_port = -1;
    int m_baud = -1;
    std::array<int, kMaxBauds> m_baudList {};
    std::array<int, kMaxPorts> m_portList {};
    std::array<T_IFN2KDEVICE, kMaxDevices> m_devices {};
    std::array<T_IFN2KSENSOR, kMaxSensors> m_sensors {};
    T_IFN2KDEVICE m_selectedDevice;
    std::array<T_IFN2KSENSOR, kRoles> m_roles {};
    int m_deviceCount = 0;
    int m_sensorCount = 0;
    int m_portCount = 0;
    int m_baudCount = 0;
    QFont m_font;
    int m_registeredPorts = 0;
    QString m_rawLogPath;
    QString m_dataLogPath;
    QString m_folderDisplayName;
    bool m_rawLogFlag = false;
    bool m_dataLogFlag = false;
    bool m_filterMode = false;
    bool m_checkGuard = false;
    CDiag2kDlg *m_busView = nullptr;
    CSetupGatewayDlg m_deviceDlg;
    int m_connection = 1;
    bool m_debug = true;
    bool m_attempting = false;
    // How many settings changes (an Apply, a Cancel, a port restart) run, one inside another: only
    // the outermost tells the host that it begins and ends.
    int m_changeDepth = 0;
    // The last NMEA 0183 attempt failed because another program holds the chosen port.
    bool m_portInUse = false;

    std::atomic<int> m_passthruNotices = 0;
    std::atomic<intptr_t> m_lastPassthru = 0;
    platform::MessageTarget m_target;
};
