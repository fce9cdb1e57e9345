#pragma once

#include "app/setup/calcompassdlg.h"
#include "app/setup/calpaddledlg.h"
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setupoffsetdlg.h"
#include "app/setup/setupoptionsdlg.h"
#include "app/setup/setuporientationdlg.h"
#include "app/setup/setuppage.h"
#include "app/setup/setuppostdlg.h"
#include "station0183/wxrecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CWxInterface;
class QComboBox;
class QTimer;
struct ReplyIdentity;
struct ReplyModel;
struct ReplyVersion;

// The "Sensor Hardware" page of the setup sheet: what the selected sensor is, which role is
// addressed on NMEA 2000, its self-test status, and the buttons that open the sensor's setup and
// calibration dialogs. Replies come from the sheet and go on to the dialog that is open.
class CSetupHardwareDlg : public CSetupPage
{
public:
    static constexpr int RoleCount = 8;
    static constexpr int MaxPgns = 50;
    // One PGN transmission setting as the NMEA 2000 enable table reports it.
    struct PgnSetting
    {
        uint32_t pgn = 0;
        uint8_t subId = 255;
        uint8_t priority = 0; // low 4 bits current, high 4 bits default
        int32_t interval = 0;
        int32_t defaultInterval = 0;
        uint8_t access = 0; // bits 0-1 priority access, bits 4-5 interval access
        uint8_t modified = 0;
    };
    enum SentenceKind { KindFactory = 1, KindUser = 2, KindPC = 3 };
    // Feature bits from the self-test record.
    enum Feature : uint32_t {
        FeatAirTemp = 1u << 0,
        FeatAttitude = 1u << 1,
        FeatPressure = 1u << 2,
        FeatCompass = 1u << 3,
        FeatGPS = 1u << 4,
        FeatHumidity = 1u << 5,
        FeatRateGyro = 1u << 6,
        FeatWaterTemp = 1u << 7,
        FeatWind = 1u << 8,
    };

    explicit CSetupHardwareDlg(QWidget *parent = nullptr);
    ~CSetupHardwareDlg() override;

    void SetDataPtr(CWxData *data) override;
    void RequestData(int what);

    // Identity replies (null: no record).
    void ProcessModel(const ReplyModel *record);
    void ProcessVersionMsg(const ReplyVersion *record);
    void ProcessNumberMsg(const ReplyIdentity *record);
    void ProcessPOSTMsg(const uint8_t *results);
    void ProcessPOSTReceived();
    void ProcessHardwareVersion(int type);
    void CheckMinRequirements();
    // A model reply that no request of the page asked for tells that the sensor restarted,
    // unless the sentence set the sensor sends asks for the model sentence.
    void VerifyReboot();
    // The model code of a model text (0 when no row of the table fits).
    static int ModelCode(const std::string &model);

    void InitializeSensor();
    void ClearSensorInfo();
    void SetupSensorControl();
    int GetSelectedSensor();
    void OnCbnSelchangeHWDevice();
    void EnableWindows(bool enable);

    bool RequestSentences(int request, int seconds);
    bool RequestPgns(int role, int seconds);
    void ProcessSentences(const T_WX0183_ENABLES *table);
    void ProcessPgns(const void *table);
    // Send the edited tables; false when they did not go out (nothing of them is the sensor's).
    bool SaveSentences();
    bool SavePGNs();
    void ResendSentences();
    // Sends the program's own sentence set (the main window's table) to the sensor unless the
    // page knows that it has it; true when it has it.
    bool SendOwnSentences();
    void RequestCompassData();

    void OnBnClickedFunction();
    void OnBnClickedDefaults();
    void OnBnClickedRetest();
    void OnBnClickedPOST();
    void OnBnClickedNmea2000Settings();
    void OnBnClickedCompass();
    void OnBnClickedPaddle();
    void OnBnClickedOffsets();
    void OnBnClickedOptions();
    void OnBnClickedOrientation();

    // Read-outs for the tests and the other pages.
    int SelectedRole() const { return m_role; }
    int ModelCodeValue() const { return m_modelCode; }
    int HardwareType() const { return m_hardwareType; }
    int WaasAvailability() const { return m_waas; }
    int FirmwareVersion(int entry) const { return m_firmware[entry]; }
    uint32_t Features() const { return m_features; }
    bool FunctionsSupported() const { return m_functionsSupported; }
    bool CompassDataReceived() const { return m_compassData; }
    bool VersionReceived() const { return m_versionReceived; }
    bool FunctionDataGathered() const { return m_functionData; }
    int RequestCounter() const { return m_requestCounter; }
    const std::array<PgnSetting, MaxPgns> &PgnList(int role) const { return m_pgns[role]; }
    bool PgnListReceived(int role) const { return m_pgnReceived[role]; }
    const T_WX0183_ENABLES &SentenceTable(int kind) const { return m_sentences[kind - 1]; }
    CSetupPOSTDlg &POSTDlg() { return m_postDlg; }
    CSetupOrientationDlg &OrientationDlg() { return m_orientationDlg; }

    // Template ids.
    enum Id : int {
        IdModel = 1129,
        IdPart = 1133,
        IdSerial = 1439,
        IdOEM = 1135,
        IdHardware = 1105,
        IdOptionText = 1127,
        IdFirmware1 = 1442,
        IdFirmware2Label = 1114,
        IdFirmware2 = 1138,
        IdFirmware3Label = 1542,
        IdFirmware3 = 1139,
        IdFirmware4Label = 1118,
        IdFirmware4 = 1140,
        IdGPSLabel = 1119,
        IdGPS = 1141,
        IdCompassLabel = 1131,
        IdCompass = 1142,
        IdPOSTLabel = 1107,
        IdPOSTStatus = 1108,
        IdDetails = 1109,
        IdRetest = 1120,
        IdFunction = 1110,
        IdOrientation = 1106,
        IdOptions = 1130,
        IdOffsets = 1132,
        IdCalCompass = 1111,
        IdCalPaddle = 1121,
        IdNmea2000 = 1116,
        IdDefaults = 1392,
        IdSourceLabel = 1390,
        IdSource = 1391,
    };

    // The sub-dialogs that this page opens, run modally.
    virtual int OpenSentenceSetup(int baud);
    virtual int OpenPgnSetup();
    virtual void OpenNmea2000Settings(int sensorIndex);
    virtual void OpenCompassWizard(int sensorIndex);
    virtual void OpenPaddleWizard(int sensorIndex);
    virtual void OpenOffsetsDialog();
    virtual void OpenOptionsSheet(int waasAvailability, bool rateGyro);
    virtual void OpenOrientationDialog();
    // Where the open sub-dialogs take the replies: set while each is open.
    enum SubDialog { SubOrientation, SubOffsets, SubPaddle, SubCompass, SubOptions, SubCount };

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    // Runs a sub-dialog button's handler `open` (the sensor may be asked before its dialog
    // opens); the button pressed again while it runs, handled inside that exchange, opens nothing.
    void OpenSubDialog(const char *handler, const std::function<void()> &open);
    intptr_t OnInfoMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnBroadCastMsg(uintptr_t code, intptr_t lParam);
    void RelayTo(SubDialog which, uint32_t message, uintptr_t wParam, intptr_t lParam, bool pump);
    void EnableTransmissions(bool on);
    void IndicateWaiting(bool on);
    void InitializeSentences();
    void ClearPgnLists();
    void ApplyButtonEnables();
    bool CanExit();
    CWxInterface *Interface() const;
    // The main window's NMEA 0183 enable table, or null once the page has no data.
    T_WX0183_ENABLES *MainEnables() const;
    bool Simulating() const;
    // Whether the sentence set the sensor was last given has it send its model sentence.
    bool ModelSentenceSent() const;
    bool WaitFor(const bool &flag, int seconds);
    // The box that tells a command of `what` could not reach the sensor.
    void TellSensorUnreachable(const char *what);
    // Whether `what`, a dialog that asks the sensor as it opens, may open: with the link down it
    // would wait for replies that cannot come and then blame the sensor, so the person is told
    // the sensor cannot be reached instead.
    bool SensorReachableFor(const char *what);
    // Once the link to the sensor is gone (the instrument's port, the NMEA 2000 gateway), what the
    // page shows of the sensor is no longer current and is cleared.
    void WatchLink();
    // Whether the link to the sensor is down, as the station interface, its owner, tells now.
    bool LinkDown() const;
    // Whether the page shows anything that the sensor told (identity, versions, self-test).
    bool ShowsSensor() const;
    // A reply read before the link went may be handled after: the sensor it tells of is gone,
    // and the reply handler `handler` shows nothing of it.
    bool ReplyOfAGoneSensor(const char *handler) const;
    void SetRowShown(int labelId, int valueId, bool shown);
    void ShowSourceCombo(bool shown);
    // The Sensor Orientation button, one rule on both buses: offered while the page is enabled,
    // unless the sensor's self-test told that it has neither attitude nor compass.
    void EnableOrientation();

    platform::MessageHandle SubWindow(SubDialog which) const;

    CSetupPOSTDlg m_postDlg;
    CCalCompassDlg m_compassDlg;
    CCalPaddleDlg m_paddleDlg;
    CSetupFunctionDlg m_sentenceDlg;
    CSetupFunction2kDlg m_pgnDlg;
    CSetupOffsetDlg m_offsetDlg;
    CSetup2000Dlg m_settings2000Dlg;
    CSetupOptionsDlg m_optionsDlg;
    CSetupOrientationDlg m_orientationDlg;
    QComboBox *m_source = nullptr;
    // Named "linkWatch", so that a test can follow its ticks.
    QTimer *m_linkWatch = nullptr;

    int m_role = 6;
    int m_awaitedRole = 6;
    int m_awaitedKind = KindPC;
    std::array<std::array<PgnSetting, MaxPgns>, RoleCount> m_pgns {};
    std::array<bool, RoleCount> m_pgnReceived {};
    std::array<T_WX0183_ENABLES, 3> m_sentences {};
    std::array<bool, 3> m_sentencesReceived {};

    std::string m_model, m_part, m_serial;
    int m_oem = -1;
    int m_modelCode = 0;
    int m_hardwareType = 0;
    int m_waas = 0;
    std::array<int, 4> m_firmware {};
    uint32_t m_features = 0;

    bool m_waiting = false;
    bool m_versionReceived = false;
    bool m_postReceived = false;
    bool m_retestPending = false;
    bool m_busy = false;
    bool m_nmea2000Chosen = false;
    bool m_nmea2000Addressed = false;
    bool m_compassData = false;
    bool m_functionsSupported = false;
    bool m_pageEnabled = true;
    bool m_mainEnabling = false;
    bool m_simulated0183 = true;
    bool m_functionData = false;
    // The page gave the sensor the program's own sentence set and has not switched it to its
    // user or factory set since: what it sends is the program's set. Not known when the page
    // opens (the sensor may send the set it powered up with).
    bool m_sensorHasOwnSet = false;
    // The set the sensor was last switched to: the program's own (as the program gives it at
    // start-up) until the page loads its user or factory set.
    int m_sensorSetKind = KindPC;
    bool m_combinerWarned = false;
    bool m_inFunction = false;
    // A button's dialog is being got ready or is open (OpenSubDialog).
    bool m_openingDialog = false;
    bool m_inSelChange = false;
    int m_requestCounter = 0;
    int64_t m_lastModelMs = 0;
};
