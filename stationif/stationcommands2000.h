#pragma once

#include "station2000/n2kaddressclaim.h"
#include "station2000/n2krecords.h"

#include <cstdint>

// What the station interface asks of the NMEA 2000 station library: gateway channels, filters,
// sensor information, and the requests and commands addressed to sensors. The interface holds
// one while the library object exists; tests put a fake in its place. Addresses are node
// addresses; a claim pointer names the node by its NAME and address.
class StationCommands2000
{
public:
    virtual ~StationCommands2000() = default;

    // Gateway channels and modes.
    virtual int GetChannels() = 0;
    virtual void GetChannelProp(int channel, int property, void *out, int size) = 0;
    virtual bool Connect(int channel) = 0;
    virtual bool Disconnect(int channel) = 0;
    virtual bool GetCommStatus() = 0;
    virtual int GetMode() = 0;
    virtual bool DefineMode(int mode) = 0;
    // The connected gateway's set-up was given up and is done again at the next mode change.
    virtual bool SetUpGivenUp() { return false; }
    virtual void ReinitializeDevice(int channel) = 0;
    // True once for a traffic log that a connect found its gateway's driver refusing anew.
    virtual bool TakeTrafficLogRefusal() = 0;
    virtual void FlushBuffers() = 0;
    virtual void WaitTransmit(int milliseconds) = 0;

    // Roles, filters, notifications.
    virtual void SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role) = 0;
    virtual bool GetNextSensorInfo(T_TOLPRODUCT_INFO *out) = 0;
    virtual void FilterCommonPGNs(bool on) = 0;
    virtual void FilterSensorAdd(int channel, const T_ADDRESSCLAIM_DATA *sensor) = 0;
    virtual void FilterSensorClear() = 0;
    virtual void EnablePassthru(bool on) = 0;
    virtual void EnablePgnNotification(bool on) = 0;
    virtual bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool full) = 0;
    virtual void ClearOffsetInfo(int kind) = 0;
    virtual void ClearOptions() = 0;

    // Requests.
    virtual void QueryAddresses() = 0;
    virtual void QueryBootStates() = 0;
    virtual void QueryConfigInfo(uint32_t address) = 0;
    virtual void QueryProductInfo(uint32_t address) = 0;
    virtual void QueryPgn(uint32_t address, uint32_t pgn) = 0;
    virtual void QueryPgns(uint32_t address, bool useGroupFunction) = 0;
    virtual void RequestPgn(uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset) = 0;
    virtual void QueryPOST(uint32_t address, int kind) = 0;
    virtual void QueryOffsetInfo(const T_ADDRESSCLAIM_DATA *sensor, uint32_t kind, uint32_t value)
        = 0;
    virtual void QueryOption(uint32_t address, int option) = 0;
    virtual void QueryPgnSettings(uint32_t address) = 0;
    virtual void QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *sensor) = 0;
    virtual void QueryFixedAltitude(uint32_t address) = 0;
    virtual void RequestProprietaryPgn(uint32_t address, uint32_t pgn, int nParams, int length,
        uint8_t *params, uint32_t interval, uint16_t offset)
        = 0;

    // Settings.
    virtual void SetFixedAltitude(uint32_t address, int altitude, int use2d, int pressure) = 0;
    virtual void SetOffsetTemperature(const T_ADDRESSCLAIM_DATA *sensor, int instance, int offset)
        = 0;
    virtual void SetOffsetAttitude(
        const T_ADDRESSCLAIM_DATA *sensor, int azimuth, int pitch, int roll)
        = 0;
    virtual void SetOffsetDepth(const T_ADDRESSCLAIM_DATA *sensor, int millimetres) = 0;
    virtual void SetOption(uint32_t address, int option, int value) = 0;
    virtual void SetSensorConfigInfo(uint32_t address, const char *text1, const char *text2) = 0;
    virtual void ResetEE(int kind, const T_ADDRESSCLAIM_DATA *sensor, int accessLevel) = 0;
    virtual void SetPaddleSpeed(
        int first, int second, uint32_t *values, const T_ADDRESSCLAIM_DATA *sensor, int accessLevel)
        = 0;
    virtual void SetPgnPriority(uint32_t address, uint32_t pgn, uint8_t priority, int windReference)
        = 0;
    virtual void SetPgnRate(
        uint32_t address, uint32_t pgn, uint32_t interval, int windReference, uint16_t offset)
        = 0;
    virtual bool SetSensorDeviceInstance(uint32_t address, uint8_t instance) = 0;

    // Compass calibration, at an access level.
    virtual bool CompassCalCommand(const T_ADDRESSCLAIM_DATA *sensor, int command, int level) = 0;
    virtual bool CompassCalDampPitchRoll(
        const T_ADDRESSCLAIM_DATA *sensor, uint32_t damping, int level)
        = 0;
    virtual bool CompassCalDampRateGyro(const T_ADDRESSCLAIM_DATA *sensor, int damping, int level)
        = 0;
    virtual bool CompassCalSetAll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2,
        uint32_t gain3, int linear1, int linear2, int linear3, uint32_t angular, int level)
        = 0;
    virtual bool CompassCalSetAngular(
        const T_ADDRESSCLAIM_DATA *sensor, uint32_t angular, int level)
        = 0;
    virtual bool CompassCalSetGain(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1,
        uint32_t gain2, uint32_t gain3, int level)
        = 0;
    virtual bool CompassCalSetLinear(
        const T_ADDRESSCLAIM_DATA *sensor, int linear1, int linear2, int linear3, int level)
        = 0;

    // Firmware jobs.
    virtual void BootLoaderProgram(
        const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool flag)
        = 0;
    virtual void BootLoaderQueryVersion(
        int regionMask, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool flag)
        = 0;
    virtual void BootLoaderVerify(
        const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection)
        = 0;
    virtual void BootLoaderStop() = 0;
};
