/*
 * Declares the adapter through which code that knows only StationCommands2000 reaches a
 * Cn2kWxStationData. The caller makes the station first, passes it to the constructor and then
 * uses the interface; each method hands its call to that same object. Besides the pointer the
 * adapter has no state of its own, so two adapters on one station act on the same modes, filters
 * and connections. The methods that return void give their caller no sign of failure.
 */
#pragma once

#include "stationif/stationcommands2000.h"

// A forward declaration is enough because only a pointer is stored here. Users of this header are
// thus spared the station library's own header, which the source file includes.
class Cn2kWxStationData;

// The NMEA 2000 station object behind StationCommands2000. The station library does not run
// firmware jobs yet: until it does, the boot-loader operations do nothing but say so on the
// diagnostic output.
class BriselCommands final : public StationCommands2000
{
public:
    // Explicit, so that a bare station pointer does not turn into an adapter unnoticed. The
    // adapter does not take ownership: the caller keeps the station alive and destroys it.
    explicit BriselCommands(Cn2kWxStationData *station);

    int GetChannels() override;
    void GetChannelProp(int channel, int property, void *out, int size) override;
    bool Connect(int channel) override;
    bool Disconnect(int channel) override;
    bool GetCommStatus() override;
    int GetMode() override;
    bool DefineMode(int mode) override;
    bool SetUpGivenUp() override;
    void ReinitializeDevice(int channel) override;
    bool TakeTrafficLogRefusal() override;
    void FlushBuffers() override;
    void WaitTransmit(int milliseconds) override;

    // The sensor pointers of this class are handed on without a null check, here and in the
    // filter, offset and compass calls. Only the three boot-loader calls that take a sensor test
    // it first.
    void SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role) override;
    bool GetNextSensorInfo(T_TOLPRODUCT_INFO *out) override;
    void FilterCommonPGNs(bool on) override;
    void FilterSensorAdd(int channel, const T_ADDRESSCLAIM_DATA *sensor) override;
    void FilterSensorClear() override;
    void EnablePassthru(bool on) override;
    void EnablePgnNotification(bool on) override;
    bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool full) override;
    void ClearOffsetInfo(int kind) override;
    void ClearOptions() override;

    void QueryAddresses() override;
    void QueryBootStates() override;
    void QueryConfigInfo(uint32_t address) override;
    void QueryProductInfo(uint32_t address) override;
    void QueryPgn(uint32_t address, uint32_t pgn) override;
    void QueryPgns(uint32_t address, bool useGroupFunction) override;
    void RequestPgn(uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset) override;
    void QueryPOST(uint32_t address, int kind) override;
    void QueryOffsetInfo(const T_ADDRESSCLAIM_DATA *sensor, uint32_t kind, uint32_t value) override;
    void QueryOption(uint32_t address, int option) override;
    void QueryPgnSettings(uint32_t address) override;
    void QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *sensor) override;
    void QueryFixedAltitude(uint32_t address) override;
    // The override makes the compiler compare each signature with the interface, so a changed
    // parameter type has to be changed in both classes together.
    void RequestProprietaryPgn(uint32_t address, uint32_t pgn, int nParams, int length,
        uint8_t *params, uint32_t interval, uint16_t offset) override;

    void SetFixedAltitude(uint32_t address, int altitude, int use2d, int pressure) override;
    void SetOffsetTemperature(const T_ADDRESSCLAIM_DATA *sensor, int instance, int offset) override;
    void SetOffsetAttitude(
        const T_ADDRESSCLAIM_DATA *sensor, int azimuth, int pitch, int roll) override;
    void SetOffsetDepth(const T_ADDRESSCLAIM_DATA *sensor, int millimetres) override;
    void SetOption(uint32_t address, int option, int value) override;
    void SetSensorConfigInfo(uint32_t address, const char *text1, const char *text2) override;
    void ResetEE(int kind, const T_ADDRESSCLAIM_DATA *sensor, int accessLevel) override;
    void SetPaddleSpeed(int first, int second, uint32_t *values, const T_ADDRESSCLAIM_DATA *sensor,
        int accessLevel) override;
    void SetPgnPriority(
        uint32_t address, uint32_t pgn, uint8_t priority, int windReference) override;
    void SetPgnRate(uint32_t address, uint32_t pgn, uint32_t interval, int windReference,
        uint16_t offset) override;
    bool SetSensorDeviceInstance(uint32_t address, uint8_t instance) override;

    bool CompassCalCommand(const T_ADDRESSCLAIM_DATA *sensor, int command, int level) override;
    bool CompassCalDampPitchRoll(
        const T_ADDRESSCLAIM_DATA *sensor, uint32_t damping, int level) override;
    bool CompassCalDampRateGyro(const T_ADDRESSCLAIM_DATA *sensor, int damping, int level) override;
    bool CompassCalSetAll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2,
        uint32_t gain3, int linear1, int linear2, int linear3, uint32_t angular,
        int level) override;
    bool CompassCalSetAngular(
        const T_ADDRESSCLAIM_DATA *sensor, uint32_t angular, int level) override;
    bool CompassCalSetGain(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2,
        uint32_t gain3, int level) override;
    bool CompassCalSetLinear(const T_ADDRESSCLAIM_DATA *sensor, int linear1, int linear2,
        int linear3, int level) override;

    // The flag is called allowLoader in the definition, and it is passed to the station without
    // being looked at here.
    void BootLoaderProgram(
        const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool flag) override;
    // regionMask is called regions in the definition; it goes to the station as given.
    void BootLoaderQueryVersion(
        int regionMask, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool flag) override;
    void BootLoaderVerify(
        const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection) override;
    void BootLoaderStop() override;

private:
    // Not owned and never deleted here. The null initializer has no effect in practice, since the
    // only constructor declared sets the pointer.
    Cn2kWxStationData *m_station = nullptr;
};
