#pragma once

#include "station0183/wxnotifycallback.h"
#include "station2000/n2kaddressclaim.h"
#include "station2000/n2kcallback.h"
#include "stationif/atomicpointer.h"
#include "stationif/wxifcallbacks.h"
#include "stationif/wxifrecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CWxRegistry;
class CWxIFCallbackServer;
class CWxIFUtility;
class CWxStationData;
class Cn2kWxStationData;
class StationLogSwitch;
class StationCommands0183;
class StationCommands2000;
namespace platform {
class Event;
class MessageTarget;
class NamedLock;
class RegistryKey;
class Thread;
}

// Buses.
inline constexpr int WxBusNone = 0;
inline constexpr int WxBus0183 = 1;
inline constexpr int WxBus2000 = 2;
// Kinds of data log.
inline constexpr int WxLogRaw = 0;
inline constexpr int WxLogData = 1;
// Sensor roles 0..7: attitude, compass, GPS, water depth, water speed, water temperature,
// weather, wind. Any other value is no role.
inline constexpr int WxRoleCount = WXIF_ROLE_COUNT;
enum WxSensorRole : uint32_t {
    WxRoleAttitude = 0,
    WxRoleCompass,
    WxRoleGPS,
    WxRoleWaterDepth,
    WxRoleWaterSpeed,
    WxRoleWaterTemp,
    WxRoleWeather,
    WxRoleWind,
    WxRoleNone,
};

// One data-log setting as the interface keeps it.
struct WxLogSettings
{
    bool on = false;
    std::string path;
    bool operator==(const WxLogSettings &) const = default;
};

// A data log switched on whose file cannot be written.
struct WxLogNotWritten
{
    int kind = WxLogRaw;
    std::string path;
    bool operator==(const WxLogNotWritten &) const = default;
};

// The station interface: the program's one object between it and the two station libraries.
// It listens to both libraries (on their threads), keeps the newest value of every quantity and
// hands each to the program's WxIFCallbacks on a notify thread of its own, only while the
// reporting library's bus is selected and only from the sensor chosen for the quantity's role.
// Reports that come faster than the program takes them collapse into one call with the newest
// value. Everything else is used from the program's window thread.
class __attribute__((visibility("default"))) CWxInterface : public n2kCallback,
                                                            public IWxNotifyCallback
{
public:
    CWxInterface();
    ~CWxInterface() override;
    CWxInterface(const CWxInterface &) = delete;
    CWxInterface &operator=(const CWxInterface &) = delete;

    // Creates the helpers and both station objects and initialises each with this object as its
    // listener; unless noThreads, starts the notify thread. A null callbacks pointer installs
    // nothing (a later Init may). Objects that exist are kept; a second Init clears the tables
    // and starts only what does not run. True unless something threw; a station library whose
    // own Init failed is reported on the diagnostic output and by StationInitialized.
    // dataStore (with threads): the value history is kept on disk by two threads of its own.
    bool Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks, int connection,
        bool noThreads, bool dataStore, const char *productKeyName);
    // Stops both station libraries first (no report comes after), then the interface's own
    // threads, and releases the libraries and the helpers; bus none. Init may follow.
    void Clean();
    // The state of the last Init of the library of bus WxBus0183 or WxBus2000.
    bool StationInitialized(int bus) const;
    // The program's own NAME on the NMEA 2000 bus, kept and passed to the station library.
    void InitAddressInfo(int preferredAddress, int uniqueNumber, int manufacturerCode,
        int deviceInstance, int deviceFunction, int deviceClass, int systemInstance,
        int industryGroup);
    // The program's product and configuration texts (at most 259 characters each), answered to
    // other NMEA 2000 nodes that ask.
    void InitApplicationInfo(const char *softwareVersion, const char *serialCode,
        const char *config1, const char *config2, const char *config3);

    // The value records' arithmetic. Save: value = v, time = now; a bound that is unset
    // (magnitude exactly 999999) or passed by v takes v. Null records are ignored.
    static void ClearSensorDblData(T_WXIFDDATA *record);
    static void ClearSensorIntData(T_WXIFIDATA *record);
    static void ClearSensorDSoloData(T_WXIFDSOLODATA *record);
    static void ClearSensorISoloData(T_WXIFISOLODATA *record);
    static void ClearSensorHeatData(T_WXIFHEATERDATA *record);
    static void SaveSensorDblData(T_WXIFDDATA *record, double v);
    static void SaveSensorIntData(T_WXIFIDATA *record, int v);
    static void SaveSensorDSoloData(T_WXIFDSOLODATA *record, double v);
    static void SaveSensorISoloData(T_WXIFISOLODATA *record, int v);
    // A consistent copy of every cached value.
    WxIFValueCache CopyValueCache() const;
    // Kind 0: attitude offsets; 1: the depth record's transducer offset (values kept); 2: the
    // temperature-offset mask. Then the library of the selected bus is told.
    void ClearOffsetInfo(int kind);
    void ClearOptions();

    // Bus selection: WxBus0183, WxBus2000; anything else selects none. A change of bus switches
    // both logs off in the library of the old bus, keeping their settings; then both are switched
    // as stored in the library of the selected bus, and the logs switched on that it cannot write
    // are given back (their settings stay stored).
    int CommBus() const { return m_commBus; }
    std::vector<WxLogNotWritten> SetCommBus(int bus);
    // The log switched on that a gateway's driver refused at a connect nobody waited on (after a
    // device search or a bus error), given once after the notification NotifyLogNotWritten; none
    // once the log has been switched since (who switched it was told). On the window thread.
    std::vector<WxLogNotWritten> TakeLogsNotWritten();
    bool IsValidWxAPI() const;
    // Brings the selected bus up: on NMEA 0183 asks a streaming instrument for its information and
    // switches its transmission on; on NMEA 2000 finds and connects the selected gateway device,
    // chooses the source role (Weather, else the first role with a node) and asks its node for
    // its product information, PGN lists and configuration.
    void InitWxStation();

    // Commands, on the program's window thread. On NMEA 0183 they go to the instrument; on NMEA
    // 2000 to the source role's node (its address or its claim), with the gateway in normal mode
    // for the command. Without a library, a bus, a source role or its node nothing is sent and a
    // bool result is false. A command's bool result also says whether it could go out: false when
    // the instrument's port is gone (NMEA 0183) or no gateway is connected (NMEA 2000); on NMEA
    // 2000 the compass commands give their library's answer. The bool is the one way the
    // interface tells it; the NMEA 0183 library's LastCommandSent is what it is taken from.
    void BootLoaderProgram(const char *file, int baud, int connection, bool flag);
    void BootLoaderQueryVersion(int regionMask, int connection, bool flag);
    void BootLoaderVerify(const char *file, int baud, int connection);
    void BootLoaderStop();
    bool CompassCalCommand(int command, int accessLevel);
    bool CompassCalDampPitchRoll(uint32_t damping, int accessLevel);
    bool CompassCalDampRateGyro(int damping, int accessLevel);
    bool CompassCalSetAll(uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1, int linear2,
        int linear3, uint32_t angular, int accessLevel);
    bool CompassCalSetAngular(uint32_t angular, int accessLevel);
    bool CompassCalSetGain(uint32_t gain1, uint32_t gain2, uint32_t gain3, int accessLevel);
    bool CompassCalSetLinear(int linear1, int linear2, int linear3, int accessLevel);
    bool GetCommStatus() const;
    // -1 unless on NMEA 0183.
    int GetCommBaud() const;
    void WaitTransmit(int milliseconds);
    bool DisableAllWxData();
    bool EnableAutoHeatLamp(bool on);
    bool EnableTransmission(bool on);
    bool EnableSentence(const EN_SENTENCE_T *sentence);
    bool LoadEnables(int set);
    bool QueryFormatCode();
    bool QueryNumberInfo();
    bool ResetRain(const char *which);
    bool SendCommand(const char *text);
    bool UpdateEEFormat(int format, bool versionKnown, int connection);
    bool SaveTxInfo();
    void QueryHeater(bool flag);
    bool QueryConfigInfo();
    bool QueryFixedAltitude();
    bool SetFixedAltitude(int altitude, int use2d, int pressureSetting);
    bool SetOffsetTemperature(int instance, int offset);
    bool QueryInfo();
    // NMEA 0183 answers kind 0 only.
    bool QueryOffsetInfo(uint32_t kind, uint32_t value);
    bool QueryOptionInfo(int option);
    bool QueryPOSTInfo(int kind);
    bool QueryTxInfo();
    bool QueryVersionInfo();
    bool QueryWaterSpeedCal();
    bool SetOffsetAttitude(int azimuth, int pitch, int roll);
    bool SetOffsetDepth(int millimetres);
    bool SetOption(int option, int value);
    bool SetSensorConfigInfo(const char *text1, const char *text2);
    // To the node of the given role (0..7), not the source role.
    void RequestProprietaryPgn(int role, uint32_t pgn, int nParams, int length, uint8_t *params,
        uint32_t interval, uint16_t offset);
    bool ResetEE(int kind, int accessLevel);
    bool SetPaddleSpeed(int first, int second, uint32_t *values, int accessLevel);
    bool SetPgnPriority(uint32_t pgn, uint8_t priority, int windReference);
    bool SetPgnRate(uint32_t pgn, uint32_t interval, int windReference, uint16_t offset);
    // Changes the source node's device instance in the tables too; the old one comes back when
    // the node refuses.
    bool SetSensorDeviceInstance(uint8_t instance);
    // Set while a firmware job call runs.
    bool BootLoaderCallActive() const { return m_bootLoaderCall.load(); }

    // NMEA 0183 data stream. Start opens the port through the library (count + 1 tries, 11 for
    // a negative count) and, when data is requested, asks the instrument until its stream is seen
    // (max(attempts, 1) rounds of 3 to 4 s). Results: 0 started (or opened when no data was
    // requested), -1 not opened, N2KERR_PORT_IN_USE (-798, the gateway's code) not opened because
    // another program holds the port, -2 no stream seen, -4 invalid data on the port, -99 no
    // library. Restart does the same with the stored port and baud rate (-99 when either is
    // below 1).
    int StartWxDataStream(int port, int baud, bool requestData, int attempts);
    int RestartWxDataStream(int attempts);
    // inUse, when given, tells whether the last try failed because another program holds the port.
    bool OpenDataStream(int port, int baud, int count, bool *inUse = nullptr);
    // Waits up to seconds + 1 (whole wall seconds) for the stream or invalid data.
    void WaitForDataStream(int seconds);
    void StopWxDataStream();
    bool DataStreamInitiated() const;
    bool CombinerStreamInitiated() const;
    long CommDataTime() const;
    // The library's answer on NMEA 0183; false on the other buses.
    bool TransmissionEnabled() const;
    // The port whose stream was opened, or seen started, by the last start or restart.
    bool IsPortOpen(int port) const;
    bool IsPortStarted(int port) const;

    // Sensor information per role 0..7: copies text `item` of the role's record (at most size
    // characters and a terminating zero) and returns whether it is valid. False and nothing
    // written for a role of 8 or more, a null buffer, a size below 1, or on NMEA 2000 a role
    // without a node; an item outside the table gives an empty text and false.
    bool GetSensorInfo(uint32_t role, uint32_t item, char *buffer, int size) const;
    // The name of the role's folder in the data store (its sensor's serial code as a file name).
    std::string SensorDataStoreName(uint32_t role) const;

    // NMEA 2000 gateway devices, one per channel of the station library. GetDevices reads them
    // again and copies at most max records (N2KERR_PORT_IN_USE instead of 0 when another program
    // holds a gateway's port); Connect puts the channel's gateway on the bus.
    static constexpr int MaxDevices = 50;
    static constexpr int MaxSensors = 50;
    int GetDevices(T_IFN2KDEVICE *devices, int max);
    // The device with these texts (letter case ignored), else the last one with the same model,
    // part and serial (moved to another port), else -1; N2KERR_PORT_IN_USE when it had to search
    // and found no device because another program holds a gateway's port.
    int FindCommDevice(
        const char *location, const char *model, const char *part, const char *serial);
    bool Connect(int channel);
    // Every device for a negative channel; true when none in range is left connected.
    bool Disconnect(int channel);
    // A negative channel: whether any device is connected.
    bool IsConnected(int channel) const;
    bool DefineMode(int mode);
    // The gateway's set-up ran with its waits given up: whether it did all it should is not
    // known until a mode change inside a scope the person may give up does it again.
    bool GatewaySetUpGivenUp();
    void EnablePassthru(bool on);
    void FilterSensor(int channel, const T_ADDRESSCLAIM_DATA *claim);
    bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool full);
    // Searches the bus of the channel; asks the gateway to start again when nobody answers.
    int FindSensors(int channel);
    // The sensor with the claim's NAME (system instance not compared): its address (254 none) or
    // table index (-1 none). An empty table is searched for first.
    int FindSensorAddress(int channel, T_ADDRESSCLAIM_DATA claim, const char *model,
        const char *part, const char *serial);
    int FindSensorNum(int channel, T_ADDRESSCLAIM_DATA claim, const char *model, const char *part,
        const char *serial);
    // Works out which roles each sensor can serve; waits about 6 s for the bus.
    void GetSensorFunctions(int channel);
    void SaveDeviceAddressClaimInfo(const T_ADDRESSCLAIM_DATA *claim);
    void SetBusAck(uint8_t address, uint32_t pgn, uint8_t groupFunction, uint8_t control);
    void SetBusError(int channel);

    // The sensor table.
    int GetNumSensors() const;
    void GetSensor(int index, T_2000SENSOR_DEF *out) const;
    int GetSensors(int channel, T_IFN2KSENSOR *out, int max) const;
    int GetSensorNumFromAddress(uint8_t address) const;
    void GetPgnData(uint8_t address, uint32_t pgn, T_PGN *out);

    // NMEA 2000 sensor roles. A role's values are taken only from its sensor (address 254: none);
    // commands go to the source role's sensor (WxRoleNone until chosen).
    void SetSensor(uint32_t role, const T_IFN2KSENSOR &sensor);
    void SetSourceSensor(uint32_t role);
    // The source role on NMEA 2000; WxRoleWeather on the other buses.
    uint32_t GetSourceSensor() const;
    // The role's sensor address; 254 for an empty role or one outside 0..7.
    int GetSensorUsed(int role) const;
    // The role's sensor-table index; -1 for a role of 8 or more.
    int WxSensorNum(uint32_t role) const;
    // The first other role whose sensor has the same NAME; -1 when none.
    int RepeatSensor(int role) const;
    // The selected gateway device takes the device's connected flag and texts.
    void SetCommDevice(const T_IFN2KDEVICE &device);
    bool IsTolvekSensor(uint8_t address);
    bool IsStelvane(uint8_t address);
    bool IsSensorFunction(uint8_t address, int role);
    void InitNMEA2000Manufacturers() { }

    // Texts of a device class and function and of a manufacturer code: "unknown" when the tables
    // lack them; at most max characters (out holds max + 1).
    static void GetFunctionName(uint8_t deviceClass, uint8_t function, char *out, unsigned max);
    static void GetManufacturerName(uint16_t code, char *out, unsigned max);
    static const T_MANUFACTURERS m_ManufacturerIds[28];

    // Serial ports. The maker's USB devices among them are told apart by the FTDI device tree:
    // PortsInRegistry reads it again and gives the number of FTDI ports; the queries read it when
    // it is not read yet (or held no port). GetPorts lists the COM ports present except gateways,
    // ascending (at most MaxPorts), and has the next query read the tree again.
    static constexpr int MaxPorts = 256;
    enum PortFlag : int { PortCombiner = 1, PortConverter = 2, PortGateway = 4 };
    int PortsInRegistry();
    bool IsPortInRegistry(int port);
    bool IsCombinerPort(int port);
    bool IsConverterPort(int port);
    bool IsGatewayPort(int port);
    int GetPorts(int *ports);
    // The six baud rates; bauds must hold six entries.
    static int GetBauds(int *bauds, int capacity);

    // The value history on disk. Naming kind: -1 nothing stored (until set), 0 the files lie in
    // the start directory, 1 in a folder per role sensor (its data-store name), 2 in the folder of
    // the given name (at most 259 characters, made a valid file name; kind 2 needs a name).
    // Other kinds change nothing.
    void SetWxDataStoreIdType(int kind, const char *name);
    int WxDataStoreIdType() const;
    // Minutes between two stored records; more than 71582 is stored as 71582.
    void SetDataStoreInterval(uint32_t minutes);
    uint32_t GetDataStoreInterval() const { return m_storeInterval.load(); }
    // The window of the highs and lows read back from the files, in minutes (initially 1440).
    void SetHighAndLowValueTimeLength(int minutes) { m_highLowMinutes = minutes; }
    int GetHighAndLowValueTimeLength() const { return m_highLowMinutes.load(); }
    // High and low of stored quantity 1..15; 999999 for any other number.
    double GetdHighValue(int quantity) const;
    double GetdLowValue(int quantity) const;
    int GetiHighValue(int quantity) const;
    int GetiLowValue(int quantity) const;
    // The stored records of a quantity not older than cutoff, newest first, at most max; the
    // number written.
    int GetLogData(int quantity, LOGDATA *out, int32_t cutoff, int max);

    // NMEA 0183 port settings.
    int CommPort() const { return m_commPort; }
    void SetCommPort(int port) { m_commPort = port; }
    int CommBaud() const { return m_commBaud; }
    void SetCommBaud(int baud) { m_commBaud = baud; }
    int CommDetect() const { return m_commDetect; }
    // Keeps 1 and 2; anything else becomes 0.
    void SetCommDetect(int mode);

    // The selected gateway device.
    std::string CommDevLocation() const { return m_commDevice.location; }
    std::string CommDevModelId() const { return m_commDevice.model; }
    std::string CommDevPartNum() const { return m_commDevice.part; }
    std::string CommDevSerialNum() const { return m_commDevice.serial; }
    // The same texts copied into out (at most max characters; out holds max + 1) when out and
    // max are given; the result is the text's length.
    int CommDevLocation(char *out, int max) const;
    int CommDevModelId(char *out, int max) const;
    int CommDevPartNum(char *out, int max) const;
    int CommDevSerialNum(char *out, int max) const;

    // The node of each sensor role 0..7. WxSensorId copies the role's claim and tells whether it
    // holds a NAME; false for a role of 8 or more. The texts are empty for such a role.
    bool WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const;
    std::string WxModelId(uint32_t role) const;
    std::string WxPartNum(uint32_t role) const;
    std::string WxSerialNum(uint32_t role) const;
    int WxModelId(uint32_t role, char *out, int max) const;
    int WxPartNum(uint32_t role, char *out, int max) const;
    int WxSerialNum(uint32_t role, char *out, int max) const;

    // Preferences, under the key of connection n (1 or more), or under the program key (-1).
    // Loading checks every value: one out of range gives the value's default.
    void LoadCommPreferences(int n);
    // Writes only what changed, always into the user's settings; role 0..7 saves that role's
    // sensor, a negative role all eight, any other none.
    void SaveCommPreferences(int n, int role);
    void LoadLogPreferences(int n);
    void SaveLogPreferences(int n);

    // Stores the setting of kind WxLogRaw or WxLogData and passes all three arguments to the
    // station library of the selected bus (a null path as an empty one). False when that library
    // says the log asked for cannot be written.
    bool EnableLogging(int kind, bool on, const char *path);
    // Stores as EnableLogging does (a null path leaves the stored path) and passes nothing on.
    void SetLogSettings(int kind, bool on, const char *path);
    // Nothing for a kind other than WxLogRaw and WxLogData.
    std::optional<WxLogSettings> GetLogSettings(int kind) const;

    // n2kCallback: reports of the NMEA 2000 station library, on its notify thread.
    void NotifyAddressClaim(const void *claim) override;
    void NotifyAirTempC(uint8_t src, double v) override;
    void NotifyAttPitchD(uint8_t src, double v) override;
    void NotifyAttRollD(uint8_t src, double v) override;
    void NotifyAttYawD(uint8_t src, double v) override;
    void NotifyBarometricPressureIn(uint8_t src, double v) override;
    void NotifyBarometricPressureBars(uint8_t src, double v) override;
    void NotifyBootLoaderDone(uint8_t src, int result) override;
    void NotifyBootLoaderInfo(uint8_t src, int result, const void *info) override;
    void NotifyBootLoaderProgram(uint8_t src, double percent, int result) override;
    void NotifyBootState(uint8_t src, int state) override;
    void NotifyBusAck(const void *ack) override;
    void NotifyBusError(int channel, uint32_t errorBits) override;
    void NotifyCompassCal(uint8_t src, const void *cal) override;
    void NotifyDewPointC(uint8_t src, double v) override;
    void NotifyFormatCodeApp(uint8_t src, int code) override;
    void NotifyFormatCodeEE(uint8_t src, int code) override;
    void NotifyGPSCog(uint8_t src, double trueDegrees, double magneticDegrees) override;
    void NotifyGPSMode(uint8_t src, int mode) override;
    void NotifyGPSNumSatsUsed(uint8_t src, int count) override;
    void NotifyGPSNumSatsInView(uint8_t src, int count) override;
    void NotifyGPSPosition(uint8_t src, double latitude, double longitude, int method) override;
    void NotifyGPSSogKts(uint8_t src, double v) override;
    void NotifyHeadingMag(uint8_t src, double v) override;
    void NotifyHeadingTrue(uint8_t src, double v) override;
    void NotifyHeater(uint8_t src, int first, int second, bool on) override;
    void NotifyHeatIndexC(uint8_t src, double v) override;
    void NotifyHumidityRel(uint8_t src, double v) override;
    void NotifyInfoConfig(
        uint8_t src, const char *text1, const char *text2, const char *text3) override;
    void NotifyInfoModel(uint8_t src) override;
    void NotifyInfoNumber(uint8_t src) override;
    void NotifyInfoProduct(const void *product) override;
    void NotifyInfoVersion(uint8_t src) override;
    void NotifyMagneticVar(uint8_t src, double v) override;
    void NotifyOffsetAttitude(uint8_t src, const void *offsets) override;
    void NotifyOffsetTemperature(uint8_t src, const void *offsets) override;
    void NotifyPgnListRx(uint8_t src, const uint32_t *pgns) override;
    void NotifyPgnListTx(uint8_t src, const uint32_t *pgns) override;
    void NotifyPgnNotify(const void *flags) override;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length,
        const uint8_t *data) override;
    void NotifyPOSTResult(uint8_t src, const uint8_t *results) override;
    void NotifyRateOfTurnD(uint8_t src, double v) override;
    void NotifyRSense(uint8_t src, uint32_t sense) override;
    void NotifySettingsAltitude(uint8_t src, int altitude, int use2d, int pressure) override;
    void NotifySettingsEnable(uint8_t src, const void *enables) override;
    void NotifySettingsOption(uint8_t src, const void *options) override;
    void NotifyWaterDepth(uint8_t src, const void *depth) override;
    void NotifyWaterSpeedCal(uint8_t src, const void *cal) override;
    void NotifyWaterSpeedKts(uint8_t src, double knots, uint8_t sequenceId) override;
    void NotifyWaterSpeedPulse(uint8_t src, const void *pulse) override;
    void NotifyWaterTempC(uint8_t src, double v) override;
    void NotifyWindChillAppC(uint8_t src, double v) override;
    void NotifyWindChillTrueC(uint8_t src, double v) override;
    void NotifyWindDirAppTBow(uint8_t src, double v) override;
    void NotifyWindDirTrueTNorth(uint8_t src, double trueDegrees, double magneticDegrees) override;
    void NotifyWindDirSpeedTrueTBow(uint8_t src, double degrees, double knots) override;
    void NotifyWindSpeedAppKts(uint8_t src, double v) override;
    void NotifyWindSpeedTrueKts(uint8_t src, double v) override;
    // The NMEA 0183 yaw (its library reports none today).
    virtual void NotifyAttYawD(double v);

    // IWxNotifyCallback: reports of the NMEA 0183 station library, on its reader thread.
    void NotifyAirTempC(double v) override;
    void NotifyAttPitchD(double v) override;
    void NotifyAttRollD(double v) override;
    void NotifyBarometricPressureIn(double v) override;
    void NotifyBarometricPressureBars(double v) override;
    void NotifyBootLoaderDone(int result) override;
    void NotifyBootLoaderInfo(int result, const T_WX0183_BOOTINFO *info) override;
    void NotifyBootLoaderProgram(double percent, int result) override;
    void NotifyCompassCal(const T_WX0183_COMPASSCAL *cal) override;
    void NotifyDewPointC(double v) override;
    void NotifyFormatCodeApp(int code) override;
    void NotifyFormatCodeEE(int code) override;
    void NotifyGPSCog(double trueDegrees, double magneticDegrees) override;
    void NotifyGPSPosition(double latitude, double longitude, int method) override;
    void NotifyGPSNumSatsUsed(int satellites, int mode) override;
    void NotifyGPSNumSatsInView(int satellites) override;
    void NotifyGPSSogKts(double v) override;
    void NotifyHeading(double magneticDegrees, double trueDegrees) override;
    void NotifyHeater(int first, int second, bool on) override;
    void NotifyHeatIndexC(double v) override;
    void NotifyHumidityRel(double v) override;
    void NotifyInfoModel(const char *model) override;
    void NotifyInfoNumber(
        uint8_t mask, const char *first, const char *second, const char *third) override;
    void NotifyInfoVersion(const T_WX0183_VERSIONINFO *version) override;
    void NotifyMagneticVar(double v) override;
    void NotifyOffsetAttitude(const T_WX0183_OFFSETS *offsets) override;
    void NotifyPOSTResult(const uint8_t *results) override;
    void NotifyRain(const T_WX0183_RAIN *rain) override;
    void NotifyRateOfTurnD(double v) override;
    void NotifySettingsAltitude(int altitude, int use2d, int pressure) override;
    void NotifySettingsEnable(const T_WX0183_ENABLES *enables) override;
    void NotifySettingsOption(const T_WX0183_OPTIONS *options) override;
    void NotifyWaterDepth(const T_WX0183_WATERDEPTH *depth) override;
    void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) override;
    void NotifyWaterTempC(double v) override;
    void NotifyWindChillAppC(double v) override;
    void NotifyWindChillTrueC(double v) override;
    void NotifyWindDirAppTBow(double v) override;
    void NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees) override;
    void NotifyWindDirSpeedTrueTBow(double degrees, double knots) override;
    void NotifyWindSpeedAppKts(double v) override;
    void NotifyWindSpeedTrueKts(double v) override;

    // Notify events in delivery order: when several are pending, the lowest goes first.
    enum NotifyEvent : int {
        EvAirTemp = 1,
        EvPitch,
        EvRoll,
        EvPressureBars,
        EvPressureIn,
        EvBootDone,
        EvBootInfo,
        EvBootProgress,
        EvCompassCal,
        EvDewPoint,
        EvFormatApp,
        EvFormatEE,
        EvCog,
        EvGpsMode,
        EvPosition,
        EvSatsUsed,
        EvSatsInView,
        EvSog,
        EvHeading,
        EvHeater,
        EvHeatIndex,
        EvHumidity,
        EvInfoModel,
        EvInfoNumber,
        EvInfoVersion,
        EvMagneticVar,
        EvOffsetAttitude,
        EvOffsetTemperature,
        EvPassthru,
        EvPOST,
        EvRain,
        EvRateOfTurn,
        EvRSense,
        EvFixedAltitude,
        EvEnables0183,
        EvOptions,
        EvEnables2000,
        EvWaterDepth,
        EvSpeedCal,
        EvWaterSpeed,
        EvSpeedPulse,
        EvWaterTemp,
        EvWindChillApp,
        EvWindChillTrue,
        EvWindAngleApp,
        EvWindDirNorth,
        EvWindTrueBow,
        EvWindSpeedApp,
        EvWindSpeedTrue,
        EvLogNotWritten,
        NotifyEventEnd
    };
    static constexpr int NotifyEventCount = NotifyEventEnd - 1;

protected:
    // The notify thread alone, for a caller that creates no station library. True when it runs.
    bool StartNotifyThread();
    // Asks the notify thread to end and waits for it; a delivery in progress is finished first.
    void StopNotifyThread();
    // Creates the callback holder when there is none and installs callbacks when not null.
    bool SetCallbackServer(WxIFCallbacks *callbacks);
    // Initialises the station object of the bus, created just before, with this object as its
    // listener; its result is the library's.
    virtual bool InitStationLibrary(int bus, int connection, bool noThreads);
    bool NotifyThreadRunning() const;
    // Takes a pending notify event without delivering it; false when it was not set.
    bool ConsumeNotifyEvent(int event);

    // The registry part of initialisation: creates the registry object when there is none and
    // gives it the product key name when that is not empty.
    bool InitRegistry(std::string_view productKeyName);
    // The station libraries' log switches, bound where the station objects are created; null
    // while a library object does not exist.
    void BindStationLogging(StationLogSwitch *nmea0183, StationLogSwitch *nmea2000);
    // What the interface asks of each station library; null while that library does not exist.
    // Init binds the libraries it creates; tests bind fakes.
    void BindStationCommands(StationCommands0183 *nmea0183, StationCommands2000 *nmea2000);
    // One pass over the window thread's waiting messages, and a pass that may block up to ms
    // while waiting for replies; tests replace them to move a fake clock and play replies.
    virtual void ProcessEvents();
    virtual void PumpWait(int ms);

    // The data store's files and the two threads' steps, for the tests to drive.
    static constexpr size_t StoredRoleCount = 5;
    struct DataStoreState
    {
        std::array<bool, StoredRoleCount> ready {};
        std::array<uint32_t, StoredRoleCount> lastUpdate {};
        uint32_t oldest = 0;
        bool someReady = false;
        bool stored = false;
        int cycles = 0;
        int kindSeen = -1;
        std::array<std::string, StoredRoleCount> namesSeen;
        std::string givenSeen;
    };
    bool StartDataStoreThreads();
    void StopDataStoreThreads();
    // One pause of the storing thread: up to ms on the stop event; true when that was set. Tests
    // replace it to move a fake clock instead of waiting.
    virtual bool DataStoreSleep(platform::Event &stop, int64_t ms);
    // One storing step (the caller holds the mutex).
    void DataStoreCycle(DataStoreState &state);
    // One pass of the high/low thread (the caller holds the mutex); false when the naming allows
    // none.
    bool HighLowPass();
    static std::string dataStorePath(
        const std::string &startDirectory, const std::string &folder, const std::string &name);
    void Store(const std::string &startDirectory, const std::string &folder,
        const std::string &name, float value, int32_t time, bool overwrite);
    void Read(const std::string &startDirectory, const std::string &folder, float &value,
        int32_t &time) const;
    bool GetLastTimeUpdated(
        const std::string &startDirectory, const std::string &folder, uint32_t &time);
    bool CompactFile(
        const std::string &startDirectory, const std::string &folder, const std::string &name);
    void GetHighLowDataValue(const std::string &folder, const std::string &name,
        const std::string &startDirectory, int minutes, double &high, double &low) const;
    void setStartDirectory(const std::string &directory);
    std::string storeStartDirectory() const;

private:
    bool LoadN2KPreferences(int n);
    bool LoadN2KSensorPreference(std::string_view key, int n, T_ADDRESSCLAIM_DATA *claim,
        char *model, size_t modelLength, char *part, size_t partLength, char *serial,
        size_t serialLength);
    void SaveN2KSensorPreference(std::string_view key, int n, const T_ADDRESSCLAIM_DATA *claim,
        const char *model, const char *part, const char *serial);
    void UpdatePreference(std::string_view subKey, std::string_view name, int32_t number, int n);
    void UpdatePreference(
        std::string_view subKey, std::string_view name, std::string_view text, int n);
    void storeLogSetting(int kind, bool on, const char *path);
    // Switches a log in the library of the selected bus without storing the setting; false when
    // that library says the log asked for cannot be written.
    bool passLogging(int kind, bool on, const char *path);
    // After a gateway connect: a traffic log that its driver refused anew is handed to the
    // program through the notify thread, which nobody else tells.
    void handOnLogRefusal();
    int SetMode(StationCommands2000 *station, int mode);
    // The steps around an NMEA 2000 command: the gateway in normal mode, a pause with one pass
    // over the waiting messages, or the pass alone.
    enum RouteStep : unsigned { RouteSwitch = 1, RouteWait = 2, RoutePump = 4 };
    enum class RouteTarget { Node, Role };
    // Runs call(address, claim) for the source role's node; false when nothing was sent.
    template <class Call> bool route2000(RouteTarget target, unsigned steps, Call &&call);
    void DataStoreIntervalThread(platform::Event &stop);
    void HighLowThread(platform::Event &stop);
    std::string storeFolder(int kind, uint32_t role) const;
    // Sensor information.
    void SaveSensorInfo(uint32_t role, const T_TOLPRODUCT_INFO *info);
    void clearSensorInfo();
    void collectSensorInfo(bool sourceOnly, bool updateTable);
    void infoReported(const char *handler, bool sourceOnly, bool updateTable);
    // The sensor table; callers hold m_tableMutex.
    void ClearSensor(int index);
    void ClearSensors();
    int LocateSensor(uint8_t address, const T_ADDRESSCLAIM_DATA *claim);
    int LocatePgnData(int index, uint32_t pgn);
    int LocatePgnList(int index, uint32_t pgn, uint32_t *list);
    int LocateDevice(int channel) const;
    void UpdateSensorModelId(uint8_t address, const char *model);
    void UpdateSensorNumbers(
        uint8_t address, uint32_t productCode, const char *part, const char *serial);
    void UpdateSensorProduct(uint8_t address, uint16_t productCode, const char *modelId,
        const char *softwareVersion, const char *modelVersion, const char *serialCode,
        uint32_t databaseVersion, uint16_t certificationLevel, uint16_t loadEquivalency);
    void UpdateSensorVersions(const T_TOLPRODUCT_VALID &valid, uint8_t address,
        uint32_t databaseVersion, const char *softwareVersion, const char *modelVersion,
        const char *modelWord2, const char *modelWord3, const char *softwareWordA,
        const char *softwareWordB, const T_TOLPRODUCT_FIRMWARE_VERSION *firmware);
    void UpdateSensorConfig(
        uint8_t address, const char *text1, const char *text2, const char *text3);
    void UpdateSensorInfo(uint8_t address, uint16_t certificationLevel, uint16_t loadEquivalency);
    void UpdateSensorPgnList(uint8_t address, char kind, const uint32_t *list);
    void UpdateSensorPassthru(uint8_t address, uint32_t id, uint32_t pgn, uint32_t ticks,
        uint32_t length, const uint8_t *data);
    void UpdateSensorAbility(uint8_t address, uint32_t ability);
    void UpdateSensorBootState(uint8_t address, int state);
    // Discovery.
    void ClearDevices();
    // The number of devices found, or the library's N2KERR_PORT_IN_USE when none was.
    int IdentifyDevices();
    void IdentifySensors(int channel);
    void RequestSensorInfo(int channel, int index);
    int findSensor(const char *caller, int channel, const T_ADDRESSCLAIM_DATA &claim,
        const char *model, const char *part, const char *serial, bool search);
    // Pumps until done() or the wall clock reaches deadline (whole seconds).
    template <class Done> void pumpUntilSeconds(uint32_t deadline, Done &&done);
    bool deviceBusError(int channel) const;
    void EnumerateFTDIKey(const platform::RegistryKey &parent, const std::string &name);
    void AddRegistryPort(int port);
    int requestDataStream(int port, int loops, bool restart);
    bool portHasFlag(int port, int flag);
    void requestLateSensorInfo(int index);
    // FindCommDevice of the selected device's identity.
    int findSelectedDevice();
    static constexpr uint32_t LateSensorMessage = 0x8000 + 0x51;
    bool sourceRoleValid() const { return m_sourceRole.load() < uint32_t(WxRoleCount); }
    // The device, sensor and role tables, the selected gateway device, the NMEA 0183 port
    // settings, the FTDI port table and the device search's flags, all empty.
    void clearTables();
    void publishRoleAddresses();
    // Gives the station library every role's node as this table holds it.
    void giveStationRoles();
    void notifyLoop(platform::Event &stop);
    void deliver(int event, WxIFCallbacks &callbacks, const WxIFValueCache &values);
    void signal(int event, const char *handler);
    // Writes the cache under its lock, then signals the event (none for 0).
    template <class Write> void store(int event, const char *handler, Write &&write);
    bool onBus(int bus) const { return m_commBus.load() == bus; }
    bool fromRole(uint32_t role, uint8_t src) const;
    bool fromSourceRole(uint8_t src) const;
    bool fromAnyRole(uint8_t src) const;
    void saveHeading(bool magnetic, double v);
    static void applyOffsets(T_N2KOFFSETS &cached, uint32_t validBits, const int32_t *values);

    // The station libraries and the helpers, created by Init and freed by Clean.
    std::unique_ptr<CWxIFCallbackServer> m_callbackServer;
    std::unique_ptr<CWxIFUtility> m_utility;
    std::unique_ptr<CWxStationData> m_nmea0183;
    std::unique_ptr<Cn2kWxStationData> m_nmea2000;
    std::unique_ptr<StationLogSwitch> m_nmea0183Switch;
    std::unique_ptr<StationLogSwitch> m_nmea2000Switch;
    std::unique_ptr<StationCommands0183> m_station0183Binding;
    std::unique_ptr<StationCommands2000> m_station2000Binding;
    // Read on the libraries' threads too (their handlers send follow-up requests).
    AtomicPointer<StationCommands0183> m_station0183;
    AtomicPointer<StationCommands2000> m_station2000;
    std::atomic<bool> m_bootLoaderCall = false;
    bool m_nmea0183Ready = false;
    bool m_nmea2000Ready = false;
    bool m_cleaned = false;
    void *m_window = nullptr;
    std::string m_startDirectory; // under m_storeSettingsMutex once the store threads run
    std::array<std::string, 5> m_applicationInfo;
    T_ADDRESSCLAIM_DATA m_ownName { 0xFF, 0xFF, 0xFFFFFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

    // The cache; handlers write it on the libraries' threads, the notify thread copies it.
    mutable std::mutex m_cacheMutex;
    WxIFValueCache m_cache;

    // Notify events (index 0 is unused: position 0 is the thread's stop event) and the thread.
    std::array<std::unique_ptr<platform::Event>, NotifyEventEnd> m_events;
    std::unique_ptr<platform::Thread> m_notifyThread;
    // Each Init starts a new life of the interface: an event signalled in an earlier life (its
    // value belongs to the bus and callbacks of then) is dropped, never handed to the callbacks
    // a later Init installs. Each event carries the life it was signalled in.
    std::atomic<unsigned> m_notifyLife = 0;
    std::array<std::atomic<unsigned>, NotifyEventEnd> m_eventLife {};

    // Gateway devices and the sensor table: written by the station library's handlers and read
    // by the window thread, under m_tableMutex (never held while waiting for the bus).
    mutable std::recursive_mutex m_tableMutex;
    std::array<T_IFN2KDEVICE, MaxDevices> m_devices {};
    int m_deviceCount = 0;
    struct SensorEntry
    {
        T_2000SENSOR_DEF def;
        int pgnCount = 0;
        std::array<T_PGN, WXIF_SENSOR_PGNS> pgns {};
    };
    std::vector<SensorEntry> m_sensors = std::vector<SensorEntry>(MaxSensors);
    int m_sensorCount = 0;
    // The request whose acknowledgement the discovery waits for.
    struct PendingRequest
    {
        uint8_t address = NO_ADDRESS;
        uint32_t pgn = 0;
        uint8_t groupFunction = 255;
        uint8_t refusal = 0;
    };
    PendingRequest m_pending;
    std::atomic<bool> m_identifying = false;
    std::atomic<bool> m_addressClaimed = false;
    std::atomic<bool> m_connecting = false;
    // Receives work for the window thread (the thread that created the interface).
    std::unique_ptr<platform::MessageTarget> m_windowTarget;

    // Sensor information per role, filled by both libraries' information handlers.
    std::array<T_TOLPRODUCT_INFO, WxRoleCount> m_sensorInfo {};
    std::array<std::array<char, 40>, WxRoleCount> m_dataStoreNames {};

    // The role nodes as the handlers see them; mirrors m_sensorRoles.
    std::array<std::atomic<uint8_t>, WxRoleCount> m_roleAddress;
    std::atomic<uint32_t> m_sourceRole = WxRoleNone;

    // Selected bus and the NMEA 0183 and NMEA 2000 settings.
    std::atomic<int> m_commBus = WxBusNone;
    std::atomic<int> m_openPort = 0;
    std::atomic<int> m_startedPort = 0;
    int m_commPort = 0;
    int m_commBaud = 0;
    int m_commDetect = 0;
    T_IFN2KDEVICE m_commDevice;

    std::array<T_IFN2KSENSOR, WxRoleCount> m_sensorRoles {};

    std::unique_ptr<CWxRegistry> m_registry;

    // The data store's settings and threads.
    static constexpr int DataStoreJoinMs = 4000;
    std::atomic<int> m_storeKind = -1;
    mutable std::mutex m_storeSettingsMutex;
    std::string m_storeName;
    std::atomic<uint32_t> m_storeInterval = 1;
    std::atomic<int> m_highLowMinutes = 1440;
    std::atomic<bool> m_dataStoreStarted = false;
    std::unique_ptr<platform::Thread> m_storeThread;
    std::unique_ptr<platform::Thread> m_highLowThread;

    // The FTDI ports found in the device tree.
    struct FtdiPort
    {
        int port = 0;
        int flags = 0;
    };
    std::array<FtdiPort, MaxPorts> m_ftdiPorts {};
    int m_ftdiPortCount = 0;
    bool m_pendingGateway = false;
    bool m_pendingConverter = false;
    bool m_pendingCombiner = false;

protected:
    // Where the FTDI device tree is read; tests point it at keys of their own.
    std::string m_ftdiRootKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

private:
    // Logging.
    bool m_logRawFlag = false;
    bool m_logDataFlag = false;
    std::string m_logRawPath;
    std::string m_logDataPath;
    // Set on the thread of a connect (the notify thread's after a bus error), taken on the window
    // thread.
    std::atomic<bool> m_trafficLogRefusalUntold = false;
    StationLogSwitch *m_nmea0183Logging = nullptr;
    StationLogSwitch *m_nmea2000Logging = nullptr;
};
