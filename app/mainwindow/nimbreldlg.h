#pragma once

#include "app/common/helddialog.h"
#include "app/common/utilitystatus.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/comms/setupinterface.h"
#include "app/mainwindow/alarmdlg.h"
#include "app/mainwindow/measurementrecords.h"
#include "app/mainwindow/simulatorstate.h"
#include "app/mainwindow/stationlink.h"
#include "app/mainwindow/wxifguirelay.h"
#include "app/setup/setupdlg.h"
#include "platform/heldclose.h"
#include "platform/messages.h"
#include "platform/thread.h"
#include "stationif/wxifcallbacks.h"

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class CInterfaceDlg;
class CPictureEx;
class CPushButton;
class CScreenModel;
class QEventLoop;
class CWxRegistry;

// The main window: a caption-less 1024 x 768 dialog at the top-left corner. It starts and cleans
// up the station interface, keeps a record of every measured quantity, shows them, and hands
// the sensors' replies on to an open setup sheet.
//
// Its WxIFCallbacks operations run on the GUI thread: the station interface calls a relay that
// copies each report and delivers it here.
class CNimbrelDlg : public QDialog, public WxIFCallbacks, public CWxData, public EnableTableTarget
{
public:
    explicit CNimbrelDlg(QWidget *parent = nullptr);
    ~CNimbrelDlg() override;

    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    // The read-outs' fonts (LoadFonts).
    static constexpr std::size_t kFontCount = 7;

    // The layout-3 digital read-outs (InvalidateDigital).
    enum DigitalItem : int {
        DgAirTemp = 0,
        DgAppWind = 1,
        DgBarometer = 2,
        DgDewPoint = 4,
        DgHeatIndex = 5,
        DgHumidity = 6,
        DgTrueWind = 8,
        DgWaterSpeed = 9,
        DgWaterWind = 10,
        DgWindChill = 11
    };
    // The text areas of the information boxes (InvalidateText).
    enum TextArea : int {
        TxModel = 1,
        TxSerial = 2,
        TxVersions = 3,
        TxPosition = 4,
        TxPitch = 5,
        TxRoll = 6,
        TxCourse = 7,
        TxSog = 8,
        TxRateOfTurn = 9,
        TxDepth = 10,
        TxWaterTemp = 11,
        TxGpsStatus = 12,
        TxGpsMode = 13,
        TxZAzore = 14
    };

    // Start-up and exit.
    void SetConnection(int connection) { m_connection = connection; }
    bool OnInitDialog();
    int Clean();
    void OnOK();
    // Initialises, shows the window and runs it until it ends.
    int RunModal();
    // "major,minor,patch" or "major.minor.patch" -> "%d.%03d" plus ".%02d" for a patch above 0;
    // false (text unchanged) without at least two numbers.
    static bool FormatModuleVersion(const std::string &productVersion, std::string &text);
    int GetModuleVersion(std::string &text);
    void ProcessCommandLine(const QStringList &arguments);
    bool SetWindowPropeties();

    // Frame buttons and session end.
    void OnClickFpbtnExit();
    void OnClickFpbtnMinimize();
    void OnClickFpbtnSetup();
    void OnClickFpbtnNextArrow();
    void OnClickFpbtnPrevarrow();
    bool OnQueryEndSession();
    void OnEndSession(bool ending);
    intptr_t OnBroadCastMsg(uintptr_t code, intptr_t lParam);
    // Where the setup sheet and the communications dialog send their broadcast codes.
    platform::MessageHandle Handle() const;

    // CWxData.
    int GetConnection() override { return m_connection; }
    const char *GetQZPath() override;
    T_WX0183_ENABLES *GetEnables0183() override { return &m_enables0183; }
    CInterfaceDlg *GetInterfaceDlg() override { return m_interfaceDlg.get(); }
    QWidget *GetMainWnd() override { return this; }
    const char *GetSavePath() override;
    const char *GetStartDirectory() override;
    int GetUnits(int type) override;
    CWxInterface *GetInterface() override;
    bool IsSimulating() override { return m_simulating; }
    void SetQZPath(const char *path) override;
    void SetSavePath(const char *path) override;

    // WxIFCallbacks, on the GUI thread.
    void NotifyAirTempC(double celsius) override;
    void NotifyAttPitchD(double degrees) override;
    void NotifyAttRollD(double degrees) override;
    void NotifyBarometricPressureIn(double inchesHg) override;
    void NotifyBarometricPressureBars(double millibars) override;
    void NotifyBootLoaderDone(int result) override;
    void NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info) override;
    void NotifyBootLoaderProgram(double percent, int result) override;
    void NotifyCompassCal(const T_N2KCOMPASSCAL *cal) override;
    void NotifyDewpointC(double celsius) override;
    void NotifyFormatCodeApp(int code) override;
    void NotifyFormatCodeEE(int code) override;
    void NotifyGPSCog(double trueDegrees, double magneticDegrees) override;
    void NotifyGPSMode(int mode) override;
    void NotifyGPSNumSatsInView(int count) override;
    void NotifyGPSNumSatsUsed(int count) override;
    void NotifyGPSPosition(double latitude, double longitude, int method) override;
    void NotifyGPSSogKts(double knots) override;
    void NotifyHeading(double magneticDegrees, double trueDegrees) override;
    void NotifyHeatIndexC(double celsius) override;
    void NotifyHeater(int first, int second, bool on) override;
    void NotifyHumidityRel(double percent) override;
    void NotifyInfoModel() override;
    void NotifyInfoNumber() override;
    void NotifyInfoVersion() override;
    void NotifyMagneticVar(double degrees) override;
    void NotifyOffsetAttitude(const T_N2KOFFSETS *offsets) override;
    void NotifyOffsetTemperature(const T_N2KOFFSETS *offsets) override;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length,
        const uint8_t *data) override;
    void NotifyPOSTResult(const T_N2KPOSTRESULT *results) override;
    void NotifyRain(const T_WXIFRAINDATA *rain) override;
    void NotifyRateOfTurnD(double degreesPerMinute) override;
    void NotifyRSense(const uint8_t *states) override;
    void NotifySettingsAltitude(int altitude, int use2d, int pressureSetting) override;
    // Reads the table as the kind of the bus now; the relay hands its copies over typed.
    void NotifySettingsEnable(const void *enables) override;
    void NotifySettingsEnable2000(const T_N2KPGNENABLES &table) override;
    void NotifySettingsEnable0183(const T_WX0183_ENABLES &table) override;
    void NotifySettingsOption(const T_N2KOPTIONS *options) override;
    void NotifyWaterDepth(const T_N2KWATERDEPTH *depth) override;
    void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal) override;
    void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) override;
    void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse) override;
    void NotifyWaterTempC(double celsius) override;
    void NotifyWindChillAppC(double celsius) override;
    void NotifyWindChillTrueC(double celsius) override;
    void NotifyWindDirAppTBow(double degrees) override;
    void NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees) override;
    void NotifyWindDirSpeedTrueTBow(double degrees, double knots) override;
    void NotifyWindSpeedAppKts(double knots) override;
    void NotifyWindSpeedTrueKts(double knots) override;
    void NotifyLogNotWritten() override;

    // Every record back to its start state and the gauges without data.
    void ResetRecords();

    // What the records and flags hold now (read by the display and by tests).
    const MeasurementRecords &Records() const { return m_records; }
    const ScreenGroups &Groups() const { return m_groups; }
    bool IsGaugeEnabled(Gauge gauge) const { return m_gaugeEnabled[static_cast<int>(gauge)]; }
    int ScreenLayout() const { return m_screenLayout; }
    int ButtonCountdown() const { return m_buttonCountdown; }
    static constexpr uint32_t IDT_CLOCK = 1000;
    bool IsFlashRunning() const { return m_flashRunning; }
    const std::string &VersionText() const { return m_versionText; }
    // The skin of the layout and the screen groups: 1; 2 or 3; 4 to 6.
    int SkinVariant() const;
    CSetupDlg &SetupDlg() { return m_setupDlg; }

    // The relay the station interface calls; null before start-up and after clean-up.
    CWxIFGuiRelay *Relay() const { return m_relay.get(); }
    // The station interface link is made by this factory (the program's by default).
    void SetStationLinkFactory(std::function<std::unique_ptr<StationLink>()> factory)
    {
        m_linkFactory = std::move(factory);
    }
    StationLink *Station() const { return m_station.get(); }
    // The open setup sheet's handle; empty when none is open.
    platform::MessageHandle &SetupWindow() { return m_setupWindow; }
    // Whether the sensor's identity reply carried its second item; the NMEA 0183 sentence tables
    // passed on to the setup sheet are marked with it.
    void SetSensorItem2Reported(bool reported) { m_sensorItem2Reported = reported; }

    // Interface start-up, data-store naming and sentence enabling (nimbreldlg_interface.cpp).
    // The messages are what the start-up communications page shows.
    bool InitiateComms0183(std::string &message);
    bool InitInterface2000(std::string &message);
    bool InitInterface2000Sensor(
        int device, int role, const char *roleName, bool &searched, std::string &message);
    // The gateway's filter mode, through the station link.
    void DefineMode(int mode);
    // Tells the person that the NMEA 2000 gateway's connection or set-up was given up and how
    // to have it done.
    void TellGatewayNotSetUp();
    static constexpr std::array<const char *, 8> kRoleNames { "Attitude", "Compass", "GPS",
        "Water Depth", "Water Speed", "Water Temp", "Weather", "Wind" };

    // Preferences (nimbreldlg_preferences.cpp): each writes only when the stored value cannot be
    // read or differs; numbers keep their stored value while the simulator runs, and a text that
    // differs only in letter case is not written.
    void UpdatePreference(
        std::string_view subKey, std::string_view name, int32_t number, int connection);
    void UpdatePreference(
        std::string_view subKey, std::string_view name, uint16_t number, int connection);
    void UpdatePreference(
        std::string_view subKey, std::string_view name, std::string_view text, int connection);
    void UpdatePreference(
        std::string_view subKey, std::string_view name, const char *text, int connection)
    {
        UpdatePreference(subKey, name, std::string_view(text ? text : ""), connection);
    }
    // Forgets the user's name of a sensor whose entry holds no name and that has no data folder.
    void RemoveSerialNumber(const std::string &serial);
    uint32_t SimulatorBits() const { return m_simulatorOptions; }
    bool DebugOutputOn() const { return m_debug; }
    int GaugeCount() const { return m_gaugeCount; }

    // Moving the settings of older releases from the machine hive to the user's
    // (nimbreldlg_oldsettings.cpp). Each result is 0 when everything moved, else a sum of -1 (not
    // written) and -2 (written, not deleted from the machine hive).
    void MovePreferences();
    int MovePreference(std::string_view newSubKey, std::string_view newName,
        std::string_view oldSubKey, std::string_view oldName, int32_t number, int connection);
    int MovePreference(std::string_view newSubKey, std::string_view newName,
        std::string_view oldSubKey, std::string_view oldName, uint16_t number, int connection);
    int MovePreference(std::string_view newSubKey, std::string_view newName,
        std::string_view oldSubKey, std::string_view oldName, std::string_view text,
        int connection);
    int MoveInstancePreferences(int connection);
    int MoveAlarmPreferences(int connection);
    int MoveAlarmPreference(std::string_view key, std::string_view level, int connection);
    int Move0183Preferences(int connection);
    int Move2000Preferences(int connection);
    int MoveDevicePreferences(int connection);
    int MoveSensorPreferences(std::string_view subKey, int connection);
    int MoveIDPreferences();

    static constexpr const char *kProductName = "Nimbrel";
    static constexpr const char *kTitle = "TOLVEK Nimbrel";

protected:
    // The display: drawing, enabling and invalidating what shows the records, over the screen
    // model (nimbreldlg_display.cpp).
    virtual void InitTextRects();
    virtual void SetScreenColors();
    virtual void ConfigureGauges(bool initial);
    virtual void ConfigureIndicators();
    virtual void LayoutScreen();
    virtual void InitCenterGauge();
    virtual void DisableAllGauges();
    virtual void ShowGaugeEnabled(Gauge gauge, bool enabled);
    virtual void DrawGauge(Gauge gauge);
    virtual void InvalidateGaugeRect(Gauge gauge);
    virtual void InvalidateText(int area, bool changed);
    virtual void InvalidateDigital(int item);
    virtual void AnimateTemperature();
    virtual void AnimateSatellite();
    virtual void AnimateWindsock();
    virtual void RedrawCenterGauge();
    virtual void AssignCenterGaugeFonts();
    virtual void EnableCenterGauge(bool enable);
    virtual void DrawHeaterArea();
    virtual void PaintScreen(QPainter &painter);
    virtual bool LoadAllSkins();
    virtual void InitAnimationControls();
    virtual void CleanAnimationControls();
    // What start-up, clean-up and the handlers call of the preferences, the clock and data
    // time-outs, the alarms, the simulator, interface start-up and sensor identity (each in its
    // nimbreldlg_*.cpp).
    virtual bool LoadPreferences();
    virtual bool SavePreferences();
    virtual void RemoveSerialNumber();
    virtual bool StartClock();
    virtual void StopClock();
    virtual void OnTimer(uint32_t id);
    virtual void InitHeartBeats();
    virtual void UpdateHeartBeat(HeartBeat &beat);
    virtual bool IsRedrawDue(HeartBeat &beat);
    virtual void StartAlarmThread();
    virtual void StopAlarmThread();
    virtual void ActivateAlarms(bool on);
    virtual void EvaluateAlarm(int alarm);
    virtual void ReloadAlarms();
    virtual void SimulatorInitialize();
    virtual void InitInterface(int connection);
    virtual void InitWxStation();
    virtual void EnableDataSentences();
    // One round of EnableDataSentences; false when nothing was to be sent or it failed.
    bool SendSentenceEnables();
    virtual void ClearSensorInfo();
    virtual void OnSensorInfo(int kind);
    virtual void OnPOSTResult(const T_N2KPOSTRESULT &results);
    virtual void OnTurnKnobHeater();
    virtual void SetSensorTitle();

    // Heading and wind directions (nimbreldlg_winds.cpp): the missing heading from the other and
    // the variation; the winds' derived directions after a heading change.
    void UpdateHeading();
    void UpdateAppWindDir();
    void UpdateTrueWindDir();
    void HeadingChanged();
    // Apparent wind, heading and true wind have all timed out: the centre gauge has nothing.
    bool CentreDataTimedOut() const;

    bool LoadFonts();
    // The quantities with extremes and trend that one routine updates (nimbreldlg_values.cpp).
    enum class ValueQuantity : int {
        AirTemp,
        Pressure,
        DewPoint,
        Humidity,
        WaterSpeed,
        AppWindSpeed,
        TrueWindSpeed,
        WaterWindSpeed,
        Pitch,
        Roll,
        Count
    };
    struct ValueRow;
    static const ValueRow &RowOf(ValueQuantity quantity);
    void NotifyValue(ValueQuantity quantity, double value, int detail = 0);
    void AirTempChanged(double value);
    void AttitudeChanged(const ValueRecord &record, double &reply, int what, int area);
    void WaterWindJoinsWaterGroup();
    void SetWindChill(double airTemp);
    // Heat-index mode (nimbreldlg_heatindexmode.cpp). The sensor's heat index turns it on and its
    // wind chill off, each only while the other stays away; while both arrive, or neither, the
    // air temperature decides. A heat index that brings the weather group turns it on as well.
    // A turn asks for the skin change; true when the mode turned.
    void HeatIndexModeFromAir(double airTemp);
    bool HeatIndexModeFromHeatIndex(bool bringsWeatherGroup);
    bool HeatIndexModeFromWindChill();
    bool SwitchHeatIndexMode(bool on);
    bool SensorWindChillArrived(double value);
    // `first`: the quantity's first value (since start or reset).
    void JoinGroup(bool &group, Gauge gauge, bool first);
    void EnableGauge(Gauge gauge);
    void SetGaugeEnabled(Gauge gauge, bool enabled);
    // Centre-gauge requests: 1 redraw, 2 re-assign its fonts, 4 blank it. Any thread, but a
    // blank only on the window's thread: it marks the gauge disabled at once.
    void RequestCenterGauge(uint32_t bits);
    void ServiceCenterGauge();
    intptr_t SendToSetup(uint32_t message, uintptr_t wParam, intptr_t lParam);
    template <class Record>
    void SendRecordToSetup(uint32_t message, uintptr_t wParam, Record &keep, const Record &value);

    // What a repaint of the window asked for before it is painted: a new layout, the gauges'
    // skins after a heat-index turn, a full redraw.
    void ApplyPendingLayout();
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    // Hidden, by its close or otherwise, the window ends its loop, as a dialog's exec would.
    void setVisible(bool visible) override;

    // Records and screen state.
    MeasurementRecords m_records;
    ScreenGroups m_groups;
    std::array<bool, kGaugeCount> m_gaugeEnabled {};
    bool m_waterWindRelayoutDone = false;
    int m_screenLayout = 1;
    int m_gaugeCount = 6;
    bool m_relayout = false;
    bool m_fullRedraw = false;
    bool m_skinChange = false;
    bool m_painting = false;

    // Preferences as the construction sets them, until LoadPreferences reads the stored ones.
    int m_speedUnits = 0;
    int m_distanceUnits = 0;
    int m_temperatureUnits = 1;
    int m_pressureUnits = 0;
    int m_chartHours = 24;
    int m_gmtOffset = -4;
    int m_courseSetting = 1;
    bool m_simulating = false;
    uint32_t m_softwareMode = 0;
    bool m_debug = true;

    // The display's state (gauges, skins), a child object made at its first use
    // (nimbreldlg_display.cpp); kept here so that each value need not look it up by name.
    QObject *m_screenHolder = nullptr;

    // Start-up state.
    int m_connection = 1;
    std::string m_startDirectory;
    std::string m_versionText = "--";
    std::array<std::string, 4> m_applicationInfo { "0000", "--", "--",
        "TOLVEK Marine Instruments, support@tolvek.example" };
    std::array<int, 8> m_ownAddressClaim { 1, 36383, 1211, 160, 160, 80, 1, 4 };
    int m_buttonCountdown = 0;
    bool m_flashRunning = false;
    bool m_commChanges = false;
    bool m_sensorIdentityValid = false;
    std::string m_sensorSerial;
    std::string m_clockText = "00:00";
    int m_dataStoreMinutes = 60;
    bool m_cleaned = false;

    // CWxData texts.
    std::string m_qzPath;
    std::string m_savePath;
    std::array<char, 270> m_qzPathOut {};
    std::array<char, 270> m_savePathOut {};
    std::array<char, 261> m_startDirectoryOut {};
    T_WX0183_ENABLES m_enables0183 {};
    T_WX0183_ENABLES m_enables0183Sent {};

    // The newest copy of each reply kind handed to the setup sheet.
    struct ReplyCopies
    {
        double pitch = 0, roll = 0, depth = 0, waterTemp = 0, sog = 0;
        ReplyAttitudeOffsets attitudeOffsets;
        int32_t depthOffset = 0;
        ReplyTemperatureOffsets temperatureOffsets;
        ReplyWaterSpeed waterSpeed;
        T_N2KSPEEDCAL speedCal {};
        T_N2KSPEEDPULSE speedPulse {};
        ReplyVersion version;
        ReplyModel model;
        ReplyIdentity identity;
        T_N2KPOSTRESULT post {};
        T_N2KOPTIONS options {};
        ReplyAltitude altitude;
        T_N2KCOMPASSCAL compassCal {};
        T_N2KPGNENABLES pgnEnables {};
        T_WX0183_ENABLES sentenceEnables {};
        ReplyProgress progress;
        int32_t bootDone = 0;
        ReplyBootInfo bootInfo;
    } m_replies;
    bool m_sensorItem2Reported = false;

    // Fonts of the read-outs: large and medium digits, text, small text, bold, larger bold, and
    // medium letters in the digits' look.
    std::array<QFont, kFontCount> m_fonts;

    // Owned parts.
    std::function<std::unique_ptr<StationLink>()> m_linkFactory = CreateWxInterfaceLink;
    // The relay outlives the station interface, whose threads call it until they are stopped.
    std::unique_ptr<CWxIFGuiRelay> m_relay;
    std::unique_ptr<StationLink> m_station;
    std::unique_ptr<CWxRegistry> m_registry;
    std::unique_ptr<CInterfaceDlg> m_interfaceDlg;
    CSetupDlg m_setupDlg;
    CSetupInterface m_setupInterface;
    platform::MessageHandle m_setupWindow;
    std::atomic<uint32_t> m_centerGaugeRequest = 0;
    std::atomic<bool> m_centerGaugePosted = false;

    // Frame buttons: exit (two), minimise, next and previous layout, setup, the second button.
    enum ButtonId : int {
        IdExit = 1030,
        IdExit2 = 1055,
        IdMinimize = 1056,
        IdNext = 1036,
        IdPrevious = 1049,
        IdSetup = 1058,
        IdSecond = 1057
    };
    CPushButton *Button(int id) const;
    void EnableFrameButtons(bool enable);
    std::array<CPushButton *, 7> m_buttons {};

    platform::MessageTarget m_self;
    // A close (Escape, the close box, Exit, the session's end) that comes while the window's code
    // waits on the station interface is carried out after that code has finished.
    platform::HeldClose m_heldClose;
    // The window's own loop while RunModal runs it.
    QEventLoop *m_loop = nullptr;
    // Shut-down pumps while the line drains; a close handled meanwhile does not start it again.
    bool m_cleaning = false;
    // Sentence enabling pumps too: a request meanwhile is carried out after it, not inside it.
    bool m_enablingSentences = false;
    bool m_enableSentencesAgain = false;

    // Interface start-up, preferences and the moving of old settings.
    // Sets a knob of the screen (by control id) to a value through the given property.
    virtual void SetKnobValue(int knobId, double value, int property);
    std::array<int, 256> m_ports {};
    int m_portCount = 0;
    std::array<int, 30> m_bauds {};
    int m_baudCount = 0;
    int m_dataStoreKind = -1;
    CUtilityStatus m_status;

    // Read-outs, control events and animated indicators (nimbreldlg_readouts.cpp,
    // nimbreldlg_events.cpp, nimbreldlg_indicators.cpp).
public:
    // 16-point name of a whole-degree direction; the cardinal points spelt out unless short.
    static QString GetCompassPointName(int degrees, bool shortName);
    // The screen the display hooks drive, with the window's current choices handed to it.
    CScreenModel &Screen();
    // Indicator states: windsock band 0..9, satellite 1 connected / 0 not, freezing point 0 shown
    // / 1 not; -1 until decided.
    int WindsockState() const { return m_windsockState; }
    int SatelliteState() const { return m_satelliteState; }
    int FreezingState() const { return m_freezingState; }
    CPictureEx *WindsockPicture() const { return m_windsock; }
    CPictureEx *SatellitePicture() const { return m_satellite; }
    CPictureEx *FreezingPicture() const { return m_freezing; }

protected:
    void DrawBlackBoxes(QPainter &painter);
    QRect TextRect(int item);
    void DrawBlackBox0(QPainter &painter);
    void DrawBlackBox1(QPainter &painter);
    void DrawBlackBox2(QPainter &painter);
    void DrawBlackBox3(QPainter &painter);
    void DrawBlackBox5(QPainter &painter);
    int DrawTradeMark(QPainter &painter, int x, int y);
    void DrawDigitalAirTemp(QPainter &painter);
    void DrawDigitalAppWind(QPainter &painter);
    void DrawDigitalBarometer(QPainter &painter);
    void DrawDigitalDewpoint(QPainter &painter);
    void DrawDigitalHeatIndex(QPainter &painter);
    void DrawDigitalWindChill(QPainter &painter);
    void DrawDigitalHumidity(QPainter &painter);
    void DrawDigitalTrueWind(QPainter &painter);
    void DrawDigitalWaterSpeed(QPainter &painter);
    void DrawDigitalWaterWind(QPainter &painter);
    void DrawDigitalTime(QPainter &painter);
    void DrawDigitalHeater(QPainter &painter);
    void DrawDigitalReadouts(QPainter &painter);
    void InvalidateHeater();
    int CalculateTextBottom(int top, const QString &text, const QFont &font) const;
    int CalculateTextTop(int bottom, const QString &text, const QFont &font) const;
    // One of the fonts at the size it is drawn with (the faces we ship stand in for others).
    const QFont &ShownFont(int index) const;
    // The read-out rectangle of a digital kind in the current groups; empty for none.
    QRect DigitalRect(int kind) const;
    void AlignSatellite(QPainter &painter);
    void AnimateSatellite(bool force);

    // Control events: gauges to strip charts and back, the barometer's reference needle, knobs.
    void ConnectControlEvents();
    // Loads what is missing of one theme's skins (index 0..2).
    bool LoadThemeSkins(int index);
    void OnClickAirTempGauge();
    void OnClickAppWindGauge();
    void OnClickDewpointGauge();
    void OnClickGPSGauge();
    void OnClickHeatIndexGauge();
    void OnClickHumidityGauge();
    void OnClickTrueWindGauge();
    void OnClickWaterSpeedGauge();
    void OnClickWaterWindGauge();
    void OnClickWindchillGauge();
    void OnClickBarometerGauge();
    void OnChangeBarometerGauge();
    void OnTurnBarometerGauge();
    void OnDblClickBarometerGauge();
    // The strip chart of a gauge clicked: the gauge comes back.
    void OnClickStripChart(int dial);
    void OnTurnKnobBarometerUnits();
    void OnTurnKnobOrientation();
    void OnTurnKnobCompassHeading();
    void OnTurnKnobDistanceUnits();
    void OnTurnKnobHistoricalDataLog();
    void OnTurnKnobSpeedUnits();
    void OnTurnKnobTempUnits();
    void OnTurnKnobTheme();
    void OnTurnKnobTimeZone();
    void OnTurnKnobWindchill();
    // The knob's value, truncated to a whole number.
    int KnobValue(int knob) const;
    // Redrawn in gauge view, its strip chart reloaded in strip view.
    void RedrawOrReload(int dial);

    // Display preferences that the knobs set besides the units above.
    int m_theme = 1;
    int m_compassUnits = 1;
    int m_windChillSetting = 0;
    int m_heatLampSelection = 1;

    // Information-box line rectangles measured at first use; the heater marker's rectangle.
    std::array<QRect, 15> m_textRects {};
    // What the paint under way redraws (the whole window outside a paint event).
    QRegion m_paintRegion;
    QRect m_heaterRect;

    // The animated indicators and their states.
    void SwitchPicture(CPictureEx *picture, bool &loaded, const char *file);
    CPictureEx *m_windsock = nullptr;
    CPictureEx *m_satellite = nullptr;
    CPictureEx *m_freezing = nullptr;
    bool m_windsockLoaded = false;
    bool m_satelliteLoaded = false;
    bool m_freezingLoaded = false;
    int m_windsockState = -1;
    int m_satelliteState = -1;
    int m_freezingState = -1;

    // Sensor identity, window title and self-test results (nimbreldlg_identity.cpp).
public:
    virtual void NotifyInfoModel(const char *model);
    virtual void NotifyInfoNumber(
        int flags, const char *item4, const char *serial, const char *item2);
    virtual void NotifyInfoVersion(const ReplyVersion &version);
    static constexpr const char *kSensorTitle = "TOLVEK SENSOR %s";

protected:
    // The model, identity and version records back to their cleared texts ("----").
    void ClearSensorTexts();
    // The sensor's name under "Identifiers", by its serial number; empty when none is stored.
    std::string ReadSensorUserName(const std::string &serial);
    // The data-store folder naming after a sensor or the minute count changed.
    virtual int SetDataStore();

    // Heartbeats, data time-outs and timers (nimbreldlg_timers.cpp).
public:
    static constexpr uint32_t IDT_TICK = 1001;
    static constexpr uint32_t IDT_SIMULATOR = 1002;
    static constexpr uint32_t IDT_DATATIMEOUT = 1003;
    // Waits n tenths of a second (at most n x 10 s) while handling messages; at once when the
    // tick timer does not run.
    void DelayTenthSeconds(int n);
    // Seconds of silence allowed on NMEA 0183 after the first enabled sentence of the rows (table
    // positions ended by -1 or a position outside the table); the default otherwise.
    int CalculateDataTimeOut(int defaultSeconds, const int *rows);
    const std::string &ClockText() const { return m_clockText; }

protected:
    void ClearHeartBeats();
    void InitHeartBeat(HeartBeat &beat, int seconds);
    // Whether the sensor's heat index, or a wind chill of the sensor's own, arrived within the
    // data time-out of that quantity; the heartbeats' start counts as an arrival.
    bool HeatIndexArriving();
    bool SensorWindChillArriving();
    // The seconds a quantity may stay silent: on NMEA 0183 from its sentences' interval, on
    // NMEA 2000 its heartbeat's own.
    int DataTimeOut(
        const HeartBeat &beat, std::initializer_list<const char *> sentences, int defaultSeconds);
    void SetTickCountdown(int n);
    void ProcessClockTimer();
    void CheckCommTime();
    // Every quantity's data time-out, in the fixed order, then the Z-Azore states.
    void ProcessDataTimeOuts();
    template <class TimeOut, class Return, class After>
    void ProcessDataTimeOut(const char *name, HeartBeat &beat,
        std::initializer_list<const char *> sentences, int defaultSeconds, TimeOut &&onTimeOut,
        Return &&onReturn, After &&afterChange);
    void ProcessZAzoreTimeOut();
    // The clock gauge: hour needle on the 12-hour dial, minute and second needles, the caption.
    virtual void DrawClock(double hour, int minute, int second, const QString &caption);
    // Asks the sensor-hardware page of an open setup sheet to read its sensor again; false when
    // that page is not open.
    bool RequestHardwarePageData();
    uint32_t m_timerClock = 0;
    uint32_t m_timerTick = 0;
    uint32_t m_timerSimulator = 0;
    uint32_t m_timerDataTimeOut = 0;
    int m_tickCountdown = 0;
    bool m_tickDone = true;
    int32_t m_lastCommAttempt = 0;
    int m_lastClockMinute = -1;

    // Alarms and the alarm boxes (nimbreldlg_alarms.cpp).
public:
    static constexpr int kAlarmCount = 4;
    const AlarmRecord &Alarm(int index) const { return m_alarms.at(index); }
    CAlarmDlg *AlarmBox(int index) const { return m_alarmBoxes.at(index).get(); }
    int CheckAlarm(AlarmRecord &record);
    void CheckAllAlarms();
    // Full: the boxes go and every alarm is idle. Always: the settings are cleared.
    void ResetAlarms(bool full);
    void LoadAlarmPreferences();
    // The value in the alarm's unit; 888888 for a unit outside its table or a value without data.
    static double AlarmUnits(int index, const AlarmRecord *settings, double value, int valueUnit);
    static void AlarmUnitText(int index, const AlarmRecord *settings, char *buffer, int length);
    // Once a second: acknowledged and silenced alarms count down, the others flash.
    void AlarmTick();

protected:
    void DisplayAlarm(AlarmRecord &record, bool activate);
    void DeactivateAlarmDisplay(int index);
    void DeleteAlarmDisplay(int index);
    void DeleteAlarmDisplays();
    void CheckAlarmResponse(int index);
    void CheckAlarmResponses();
    void LoadAlarmPreference(AlarmRecord &settings, const char *key, const char *levelText);
    void AlarmThread(platform::Event &stop);
    double AlarmWatchedValue(int index) const;
    std::array<AlarmRecord, kAlarmCount> m_alarms { AlarmRecord::ForIndex(0),
        AlarmRecord::ForIndex(1), AlarmRecord::ForIndex(2), AlarmRecord::ForIndex(3) };
    std::array<std::unique_ptr<CAlarmDlg>, kAlarmCount> m_alarmBoxes;
    bool m_alarmsActive = false;
    std::unique_ptr<platform::Event> m_alarmExitEvent;
    std::unique_ptr<platform::Event> m_alarmResponseEvent;
    std::unique_ptr<platform::Thread> m_alarmThread;
    // The alarm thread hands the boxes' answers to the window's thread, which owns the boxes.
    platform::MessageTarget m_alarmTarget { [this](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        CheckAlarmResponses();
        return 0;
    } };

    // Simulator (nimbreldlg_simulator.cpp).
public:
    enum SimulatorOption : uint32_t {
        SimRun = 0x01,
        SimWeather = 0x02, // humidity, dew point and heat index
        SimCold = 0x04, // air temperature -5 to 20 degrees, with wind chill
        SimWater = 0x08, // water speed, depth, temperature and wind relative to the water
        SimHeater = 0x80
    };
    // The "Simulator" preference: its groups, weather and heater apply only with bit 0 set.
    void ApplySimulatorOptions(uint32_t bits);
    void OnSimulatorTimer();
    const SimulatorState &Simulator() const { return m_sim; }

protected:
    void SimulateCenterGaugeData();
    void SimulateAirTemp(double now, double w);
    void SimulateAppWind(double now, double w);
    void SimulateTrueWind(double now, double w);
    void SimulateHumidity(double now, double w);
    void SimulateWindChill(double now, double w);
    void SimulateGPS(double now, double w);
    void SimulateDewpoint(double now, double w);
    void SimulateWaterSpeed(double now, double w);
    void SimulateWaterDepthTemp();
    void SimulateWaterWind(double now, double w);
    void SimulateBarometer(double now, double w);
    void SimulatePitchRoll();
    void SimulateRateOfTurn();
    // A strip time steps on; while it has not passed now the quantity's strip chart gets a point.
    void BackFillStrip(double &stripTime, double now, Gauge gauge, double y);
    // Day number of a 32-bit time in the window's time zone, as the strip charts count time.
    virtual double TimeValue(uint32_t time);
    virtual void AddStripPoint(Gauge gauge, double x, double y);
    uint32_t m_simulatorOptions = 0;
    SimulatorState m_sim;
};

// The reply is kept as the newest of its kind, and the sheet gets a copy of its own for the
// time it handles the message: a page that pumps messages meanwhile may see the next reply of
// the same kind arrive without its record changing under it.
template <class Record>
inline void CNimbrelDlg::SendRecordToSetup(
    uint32_t message, uintptr_t wParam, Record &keep, const Record &value)
{
    keep = value;
    if (!m_setupWindow)
        return;
    auto copy = std::make_unique<Record>(value);
    SendToSetup(message, wParam, reinterpret_cast<intptr_t>(copy.get()));
}
