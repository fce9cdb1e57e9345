#pragma once

// The NMEA 2000 station library: decodes the messages a gateway driver delivers into weather and
// navigation values and hands each to its client through n2kCallback, on a notify thread of its
// own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "station2000/n2kaddressclaim.h"
#include "station2000/n2kcallback.h"
#include "station2000/n2krecords.h"

namespace platform {
class Event;
}
class Cn2kGateway;
class Cn2kWxBootLoader;
class Cn2kWxStationDataPrivate;
class Cn2kWxStationDataTestAccess;

class __attribute__((visibility("default"))) Cn2kWxStationData : public n2kCallback
{
public:
    Cn2kWxStationData();
    virtual ~Cn2kWxStationData();
    Cn2kWxStationData(const Cn2kWxStationData &) = delete;
    Cn2kWxStationData &operator=(const Cn2kWxStationData &) = delete;

    // Registers the client, keeps the start directory (the folder of the error log), loads the
    // gateway drivers and, unless noNotifyThread, starts the notify thread. False when the
    // station cannot deliver (its events could not be made) or something threw.
    bool Init(void *window, int connection, n2kCallback *callback, const char *directory,
        bool noNotifyThread);
    // A null callback leaves the registered one in place.
    bool SetCallbackServer(n2kCallback *callback);
    // Releases the gateway drivers and forgets the client; no callback runs after it returns.
    void CleanUp();

    // Dispatches waiting messages of the calling thread: one, or all when all is set.
    void ProcessEvents(bool all);
    // Keeps the calling thread's messages flowing for the given number of seconds.
    void DelaySeconds(unsigned seconds);
    // Replaces each of * / : < > ? \ | with an underscore, in place.
    void ConvertStrToValidFileName(char *text);
    // 0 attitude offsets, 1 the depth offset, 2 temperature offsets.
    void ClearOffsetInfo(int which);
    void ClearOptions();

    void ClearSensorDblData(T_N2KDDATA *record);
    void ClearSensorIntData(T_N2KIDATA *record);
    void ClearSensorDSoloData(T_N2KDSOLODATA *record);
    void ClearSensorISoloData(T_N2KISOLODATA *record);
    void ClearSensorHeatData(T_N2KHEATERDATA *record);

    // Sensor roles: 0 attitude, 1 compass, 2 GPS, 3 water depth, 4 water speed, 5 water
    // temperature, 6 weather, 7 wind; a negative role is the current sensor (commands go there).
    // Values of a role are taken only from the node that holds it.
    void SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role);
    // The address of the node that holds the role; 254 when none does.
    uint8_t FindPgnSourceAddress(int role) const;

    // Hands out the next complete product record not yet reported; false when there is none.
    bool GetNextSensorInfo(T_TOLPRODUCT_INFO *out);
    bool IsValidProduct(uint32_t productCode) const;
    // Writes text into out (length + 1 characters), or "---" when it is empty or not available.
    void SaveVersionString(const char *text, char *out, unsigned length) const;

    // Receive filters.
    void FilterCommonPGNs(bool on);
    void FilterSensorAdd(int channel, const T_ADDRESSCLAIM_DATA *sensor);
    void FilterSensorDelete(int channel, const T_ADDRESSCLAIM_DATA *sensor);
    void FilterSensorClear();
    int FilterSensorFind(int channel, uint16_t address) const;

    // The help record of a PGN (and sub-id; 255 = none). Without a record: false, or with
    // useDefault a record that names the PGN and says no help is available. False for PGN 0 or
    // a null out.
    bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *out, bool useDefault);

    // Delivers a copy of every received message (NotifyPgnPassthru) while on.
    void EnablePassthru(bool on);

    // Marks which kinds of PGN each node sends (NotifyPgnNotify) while on.
    void EnablePgnNotification(bool on);

    // kind 0: the gateway's traffic log in folder path, a file of this name with the date in
    // front, on every gateway channel connected until it is switched off; kind 1: the
    // decoded-data log setting. False when the connected gateway's driver refuses a traffic log
    // asked for (its file cannot be written); without a connected gateway there is nothing to
    // refuse yet.
    static constexpr const char *TrafficLogName = "STELVANE_2000.LOG";
    bool EnableLogging(int kind, bool on, const char *path);
    // True once when a gateway connected since the traffic log was last switched found its
    // driver refusing the log that it wrote before (or that no channel had been handed yet): a
    // connect after a device search or a bus error, which nobody waits on to tell the person.
    bool TakeTrafficLogRefusal();

    // Gateway channels, numbered over all bound drivers: Pelorin's first, then Tamsel's, then
    // Virelo's. GetChannels re-reads them (dropping a connection) and gives their number, at
    // most 20; N2KERR_PORT_IN_USE when none is offered because another program holds a gateway's
    // port.
    int GetChannels();
    // Property 1 location, 2 manufacturer, 3 part, 4 serial, 5 model (texts of at most size - 1
    // characters), 6 the hardware block (T_DEVICE_PROPBLOCK; size at least 288). out is emptied
    // first; an unknown channel leaves it empty.
    void GetChannelProp(int channel, int property, void *out, int size);
    // One channel is connected at a time: connecting another disconnects the first. A Connect
    // started while one runs on the same thread (from a message it dispatches) is refused.
    bool Connect(int channel);
    bool Disconnect(int channel);
    bool GetCommStatus();
    // 0 normal, 1 spy, 2 monitor (only the role holders' messages).
    bool DefineMode(int mode);
    // Whether the connected gateway's set-up ran with its waits given up and has not been done
    // again since: the next mode change inside a scope the person may give up does it in full.
    bool SetUpGivenUp();
    // The connected channel's mode; -996 when none is connected.
    int GetMode();
    // The gateway's own claimed address; 254 when it cannot be read.
    int GetClaimedAddress();
    void RebootDevice(int channel);
    void ReinitializeDevice(int channel);
    // The software node that the gateway claims and describes for the station.
    void DefineAddressParams(uint8_t address, uint32_t uniqueNumber, uint16_t manufacturerCode,
        uint8_t deviceInstance, uint8_t function, uint8_t deviceClass, uint8_t systemInstance,
        uint8_t industryGroup);
    void DefineProductInfo(uint16_t databaseVersion, uint16_t productCode, const char *modelId,
        const char *softwareVersion, const char *modelVersion, const char *serialCode,
        uint8_t certificationLevel);
    void DefineConfigInfo(const char *text1, const char *text2, const char *text3);

    // Sends one message of the transmit list on the connected channel; other PGNs are not sent.
    // The outcome shows only in IsTransmitDone.
    void TransmitPgn(int pgn, int destination, int length, const unsigned char *data);
    bool IsTransmitDone() const;
    // Empties the connected channel's receive buffers.
    void FlushBuffers();

    // Requests and commands to sensors. Addresses of 253 and above become the broadcast address
    // for requests, 252 and above for commands; frames leave only while a channel is connected.
    // After sending, each lets one waiting message of the caller's thread through.
    void CommandPgn(uint32_t address, uint32_t pgn, int nParams, int length, const uint8_t *params);
    // Only proprietary PGNs; the maker's identity opens the parameter list.
    bool CommandProprietaryPgn(
        uint32_t address, uint32_t pgn, int nParams, int length, const uint8_t *params);
    void RequestPgn(uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset);
    void RequestProprietaryPgn(uint32_t address, uint32_t pgn, int nParams, int length,
        const uint8_t *params, uint32_t interval, uint16_t offset);
    void RequestMultiProprietaryPgn(uint32_t address, uint32_t pgn, uint32_t function);
    void QueryAddresses();
    void QueryBootStates();
    void QueryConfigInfo(uint32_t address);
    void QueryProductInfo(uint32_t address);
    void QueryPgn(uint32_t address, uint32_t pgn);
    // The sensor's transmit and receive PGN lists.
    void QueryPgns(uint32_t address, bool useGroupFunction);
    // windReference (0..7, negative: none) selects the wind data of PGN 130306.
    void SetPgnPriority(uint32_t address, uint32_t pgn, uint8_t priority, int windReference);
    void SetPgnRate(
        uint32_t address, uint32_t pgn, uint32_t interval, int windReference, uint16_t offset);
    // The two installation descriptions (at most 70 characters each; null: left alone).
    void SetSensorConfigInfo(uint32_t address, const char *text1, const char *text2);
    // Waits up to 5 s for the sensor's acknowledgement; true when it accepted the instance.
    bool SetSensorDeviceInstance(uint32_t address, uint8_t instance);
    void SetDebugLevel(uint32_t address, uint32_t level);
    // Keeps the caller's messages flowing until the last transmission is done or ms have passed.
    void WaitTransmit(int ms);

    // Sensor settings. Those behind an access level raise it first and send nothing when that
    // fails; level 5 runs the seed and key exchange, any other level the level-1 code.
    void SetFixedAltitude(uint32_t address, int altitude, int switch2D, int pressureSetting);
    void QueryFixedAltitude(uint32_t address);
    // Whole degrees.
    void SetOffsetAttitude(const T_ADDRESSCLAIM_DATA *sensor, int azimuth, int pitch, int roll);
    // Millimetres.
    void SetOffsetDepth(const T_ADDRESSCLAIM_DATA *sensor, int offset);
    // Option 1 true-wind option, 2 GNSS mode, 3 DGNSS mode.
    void SetOption(uint32_t address, int option, int value);
    void QueryOption(uint32_t address, int option);
    void QueryPgnSettings(uint32_t address);
    void QueryPOST(uint32_t address, int mode);
    // Thousandths of a degree Celsius, behind access level 5.
    void SetOffsetTemperature(const T_ADDRESSCLAIM_DATA *sensor, int instance, int offset);
    // which: 0 attitude offsets, 1 depth offset, 2 temperature offset of the instance.
    void QueryOffsetInfo(const T_ADDRESSCLAIM_DATA *sensor, uint32_t which, uint32_t instance);
    void QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *sensor);
    // values: count pairs of frequency and speed, alternately (at most 26 pairs are sent).
    void SetPaddleSpeed(
        int level, int count, const uint32_t *values, const T_ADDRESSCLAIM_DATA *sensor, int);
    void ResetEE(int level, const T_ADDRESSCLAIM_DATA *sensor, int);
    // Compass calibration: false for a refused value (checked before any frame) or when the
    // access level cannot be set.
    bool CompassCalCommand(
        const T_ADDRESSCLAIM_DATA *sensor, T_ENUM_COMPASSCALCMDS command, int level);
    bool CompassCalDampPitchRoll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t damping, int level);
    bool CompassCalDampRateGyro(const T_ADDRESSCLAIM_DATA *sensor, int damping, int level);
    bool CompassCalSetAngular(const T_ADDRESSCLAIM_DATA *sensor, uint32_t angular, int level);
    bool CompassCalSetGain(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2,
        uint32_t gain3, int level);
    bool CompassCalSetLinear(
        const T_ADDRESSCLAIM_DATA *sensor, int linear1, int linear2, int linear3, int level);
    bool CompassCalSetAll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2,
        uint32_t gain3, int linear1, int linear2, int linear3, uint32_t angular, int level);

    // Access level of a sensor: 0 needs nothing, 2 is never granted, 1 sends the level-1 code,
    // 5 runs the seed and key exchange. Each waits for the sensor, keeping messages flowing.
    bool SetAccessLevel0(const T_ADDRESSCLAIM_DATA *sensor);
    bool SetAccessLevel1(const T_ADDRESSCLAIM_DATA *sensor);
    bool SetAccessLevel2(const T_ADDRESSCLAIM_DATA *sensor);
    bool SetAccessLevel5(const T_ADDRESSCLAIM_DATA *sensor);
    // Replaces the code of a level (0..5).
    void UseAccessLevelKey(uint32_t level, uint32_t code);

    // Splits text at delimiter into at most max pieces appended to pieces; empty pieces between
    // two delimiters count, an empty last piece does not. Returns the number appended.
    int ParseString(const std::string &text, const std::string &delimiter,
        std::vector<std::string> &pieces, int max) const;

    // Firmware jobs on the sensor, one at a time: each runs on the calling thread, keeps its
    // messages flowing and returns when the job has ended. Progress, versions and the end arrive
    // as NotifyBootLoaderProgram, NotifyBootLoaderInfo and NotifyBootLoaderDone. regions: bit 0
    // region 1 .. bit 3 region 4. A call while a job runs does nothing.
    void BootLoaderProgram(
        const char *file, T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader);
    void BootLoaderVerify(const char *file, T_ADDRESSCLAIM_DATA *sensor, int connection);
    void BootLoaderQueryVersion(
        int regions, T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader);
    // Asks the running job to end; from a message that the job's waits dispatch, or any thread.
    void BootLoaderStop();

    // Gateway notifications of a channel handle, run by the gateway thread.
    void RxNotify(int handle);
    void TxNotify(int handle);
    void ErrorNotify(int handle);
    void StatusNotify(int handle);
    void AddressNotify(int handle);
    void LogNotify(int handle);
    void n2kErrorNotify(int handle, int error);

    // n2kCallback: the station itself listens to nothing.
    void NotifyAddressClaim(const void *) override { }
    void NotifyAirTempC(uint8_t, double) override { }
    void NotifyAttPitchD(uint8_t, double) override { }
    void NotifyAttRollD(uint8_t, double) override { }
    void NotifyAttYawD(uint8_t, double) override { }
    void NotifyBarometricPressureIn(uint8_t, double) override { }
    void NotifyBarometricPressureBars(uint8_t, double) override { }
    void NotifyBootLoaderDone(uint8_t, int) override { }
    void NotifyBootLoaderInfo(uint8_t, int, const void *) override { }
    void NotifyBootLoaderProgram(uint8_t, double, int) override { }
    void NotifyBootState(uint8_t, int) override { }
    void NotifyBusAck(const void *) override { }
    void NotifyBusError(int, uint32_t) override { }
    void NotifyCompassCal(uint8_t, const void *) override { }
    void NotifyDewPointC(uint8_t, double) override { }
    void NotifyFormatCodeApp(uint8_t, int) override { }
    void NotifyFormatCodeEE(uint8_t, int) override { }
    void NotifyGPSCog(uint8_t, double, double) override { }
    void NotifyGPSMode(uint8_t, int) override { }
    void NotifyGPSNumSatsUsed(uint8_t, int) override { }
    void NotifyGPSNumSatsInView(uint8_t, int) override { }
    void NotifyGPSPosition(uint8_t, double, double, int) override { }
    void NotifyGPSSogKts(uint8_t, double) override { }
    void NotifyHeadingMag(uint8_t, double) override { }
    void NotifyHeadingTrue(uint8_t, double) override { }
    void NotifyHeater(uint8_t, int, int, bool) override { }
    void NotifyHeatIndexC(uint8_t, double) override { }
    void NotifyHumidityRel(uint8_t, double) override { }
    void NotifyInfoConfig(uint8_t, const char *, const char *, const char *) override { }
    void NotifyInfoModel(uint8_t) override { }
    void NotifyInfoNumber(uint8_t) override { }
    void NotifyInfoProduct(const void *) override { }
    void NotifyInfoVersion(uint8_t) override { }
    void NotifyMagneticVar(uint8_t, double) override { }
    void NotifyOffsetAttitude(uint8_t, const void *) override { }
    void NotifyOffsetTemperature(uint8_t, const void *) override { }
    void NotifyPgnListRx(uint8_t, const uint32_t *) override { }
    void NotifyPgnListTx(uint8_t, const uint32_t *) override { }
    void NotifyPgnNotify(const void *) override { }
    void NotifyPgnPassthru(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *) override { }
    void NotifyPOSTResult(uint8_t, const uint8_t *) override { }
    void NotifyRateOfTurnD(uint8_t, double) override { }
    void NotifyRSense(uint8_t, uint32_t) override { }
    void NotifySettingsAltitude(uint8_t, int, int, int) override { }
    void NotifySettingsEnable(uint8_t, const void *) override { }
    void NotifySettingsOption(uint8_t, const void *) override { }
    void NotifyWaterDepth(uint8_t, const void *) override { }
    void NotifyWaterSpeedCal(uint8_t, const void *) override { }
    void NotifyWaterSpeedKts(uint8_t, double, uint8_t) override { }
    void NotifyWaterSpeedPulse(uint8_t, const void *) override { }
    void NotifyWaterTempC(uint8_t, double) override { }
    void NotifyWindChillAppC(uint8_t, double) override { }
    void NotifyWindChillTrueC(uint8_t, double) override { }
    void NotifyWindDirAppTBow(uint8_t, double) override { }
    void NotifyWindDirTrueTNorth(uint8_t, double, double) override { }
    void NotifyWindDirSpeedTrueTBow(uint8_t, double, double) override { }
    void NotifyWindSpeedAppKts(uint8_t, double) override { }
    void NotifyWindSpeedTrueKts(uint8_t, double) override { }

private:
    friend class Cn2kWxStationDataPrivate;
    friend class Cn2kWxStationDataTestAccess;

    // Receives one message from the gateway: pass-through copy, receive filters, decoder.
    void ParsePgn(uint32_t id, int length, const uint8_t *data);
    // The receive filters' verdict on a message of the PGN (destination dropped) from source.
    bool AcceptPgn(uint32_t pgn, uint8_t source) const;
    // Hands one received message to the decoder of its PGN (after the destination byte of an
    // addressed PGN was dropped). False when no decoder takes the PGN.
    bool DecodePgn(uint32_t pgn, uint8_t source, const uint8_t *data, int length);

    // Appends a line about an invalid frame to the error log.
    void LogError(const char *text, int length, const uint8_t *data);

    // Filled by the gateway binding: loading the drivers, and the traffic log of the connected
    // channel.
    void InitializeGateway();
    void CleanGateway();
    // Filled by the gateway thread: started by the constructor, stopped and joined by the
    // destructor.
    void InitializeGatewayThread();
    void CleanGatewayThread();
    // Keeps the traffic log asked for and hands it to the connected channel's driver; false when
    // that driver refuses it.
    bool EnableGatewayLogging(bool on, const char *fileName);
    // Hands the traffic log kept to the connected channel's driver (under the binding's lock);
    // false when the driver refuses a log switched on.
    bool PassTrafficLog();

    // Firmware jobs.
    Cn2kWxBootLoader *BootLoaderPrep(T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader);
    void BootLoaderClean(uint8_t address, Cn2kWxBootLoader *job);
    // Stops a running job that talks through this driver before its channel or the driver goes.
    void StopBootLoaderOn(const Cn2kGateway *gateway);
    // Takes the connected channel off the bus, defines the boot loader's receive list (or, with
    // normal set, the station's lists) and puts it back, unless the gateway is Pelorin.
    void SetBootLoaderPgns(bool normal);

    // Gateway binding.
    void InitializeKind(int kind);
    void CleanKind(int kind);
    // The driver kind of a global channel and the first global number of its range; -1 when
    // none.
    int KindOfChannel(int channel, int *start) const;
    // inUse is set when a channel is left out because another program holds its port.
    int GetDeviceChannels(Cn2kGateway *gateway, T_DEVICE_PROP *records, bool &inUse);
    int GetDeviceChannelData(
        Cn2kGateway *gateway, int channel, int item, T_DEVICE_PROP &record, bool strict);
    enum class ConnectResult { Connected, OpenFailed, NotifyFailed, NotOnBus };
    ConnectResult ConnectDevice(Cn2kGateway *gateway, int index, int kind);
    bool DisconnectDevice();
    bool DefineDevicePgns(Cn2kGateway *gateway);
    int DefineDeviceRxPgns(Cn2kGateway *gateway);
    int DefineDeviceTxPgns(Cn2kGateway *gateway);
    bool DefineDeviceBLPgns(Cn2kGateway *gateway);
    bool DefineDeviceMode(Cn2kGateway *gateway, int mode);
    int GetMonitorAddresses(T_ADDRESSCLAIM_DATA *list) const;
    void UpdateMonitorAddresses();
    void SetDeviceOffBus(Cn2kGateway *gateway);
    bool SetDeviceOnBus(Cn2kGateway *gateway);
    bool SetGatewayNotify(Cn2kGateway *gateway, int kind);
    void SetSoftwareAddressParams(Cn2kGateway *gateway);
    void SetSoftwareProductInfo(Cn2kGateway *gateway);
    void SetSoftwareConfigInfo(Cn2kGateway *gateway);
    void CommandDevice(int channel, int command);
    void ResetConnection();
    // Hands the connected channel to the gateway thread; withdrawing it waits until that thread
    // has left the driver. Call with the binding's lock held.
    void PublishReadView();
    void WithdrawReadView();

    // Gateway thread.
    void GatewayThread(platform::Event &quit);
    void ProcessGatewayEvents();
    void ReadDevice(Cn2kGateway *gateway, int handle);
    void ReadDeviceStatus(Cn2kGateway *gateway, int handle);
    void TransmitToDevice(
        int pgn, int destination, int priority, int length, const unsigned char *data);
    // Whether the connected gateway belongs to a bound driver whose range holds the connected
    // channel. Call with the binding's lock held.
    bool ConnectedToBoundDriver() const;

    // Decoders: sender, data length, data.
    void ParsePgn_059392(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_060928(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065281(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065285(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065287(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065409(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065410(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126208(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126464(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_032(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_033(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_034(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_041(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_042(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_045(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720_048(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126992(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126996(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126998(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_127250(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_127251(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_127257(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_127258(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_128259(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_128267(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129025(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129026(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129029(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129033(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129538(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129539(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129540(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_129541(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130306(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130310(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130311(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130312(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130313(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130314(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130323(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130880(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130880_01(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130881(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130944(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_130945(uint8_t source, int length, const uint8_t *data);

    // Raises the access level of the sensor for a command: 5 by the seed exchange, any other
    // level by the level-1 code.
    bool RaiseAccessLevel(const T_ADDRESSCLAIM_DATA *sensor, int level);
    // Binds the access level to the connected channel.
    void BindAccessLevel();
    void LoadAccessCodes();

    std::unique_ptr<Cn2kWxStationDataPrivate> d;
};
