#pragma once

#include "stationif/wxifrecords.h"

#include <cstdint>

// How the station interface hands every value and sensor reply to the program. Every operation
// is called on the interface's notify thread, one call at a time. Record pointers point at the
// notify thread's copy of the value and stay valid until the operation returns; a program that
// keeps a record copies it.
// Units: degrees Celsius, degrees, knots, percent, inches of mercury (...In) and millibars
// (...Bars); the rate of turn as the reporting station gives it (degrees per second).
class WxIFCallbacks
{
public:
    virtual ~WxIFCallbacks() = default;

    virtual void NotifyAirTempC(double celsius) = 0;
    virtual void NotifyAttPitchD(double degrees) = 0;
    virtual void NotifyAttRollD(double degrees) = 0;
    virtual void NotifyBarometricPressureIn(double inchesHg) = 0;
    virtual void NotifyBarometricPressureBars(double millibars) = 0;
    virtual void NotifyBootLoaderDone(int result) = 0;
    virtual void NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info) = 0;
    virtual void NotifyBootLoaderProgram(double percent, int result) = 0;
    virtual void NotifyCompassCal(const T_N2KCOMPASSCAL *cal) = 0;
    virtual void NotifyDewpointC(double celsius) = 0;
    virtual void NotifyFormatCodeApp(int code) = 0;
    virtual void NotifyFormatCodeEE(int code) = 0;
    virtual void NotifyGPSCog(double trueDegrees, double magneticDegrees) = 0;
    virtual void NotifyGPSMode(int mode) = 0;
    virtual void NotifyGPSNumSatsInView(int count) = 0;
    virtual void NotifyGPSNumSatsUsed(int count) = 0;
    // North and east positive; method: the position report's GNSS method code.
    virtual void NotifyGPSPosition(double latitude, double longitude, int method) = 0;
    virtual void NotifyGPSSogKts(double knots) = 0;
    virtual void NotifyHeading(double magneticDegrees, double trueDegrees) = 0;
    virtual void NotifyHeatIndexC(double celsius) = 0;
    virtual void NotifyHeater(int first, int second, bool on) = 0;
    virtual void NotifyHumidityRel(double percent) = 0;
    // The sensor information changed; CWxInterface::GetSensorInfo reads it.
    virtual void NotifyInfoModel() = 0;
    virtual void NotifyInfoNumber() = 0;
    virtual void NotifyInfoVersion() = 0;
    virtual void NotifyMagneticVar(double degrees) = 0;
    virtual void NotifyOffsetAttitude(const T_N2KOFFSETS *offsets) = 0;
    virtual void NotifyOffsetTemperature(const T_N2KOFFSETS *offsets) = 0;
    // id: the message identifier word (its low 8 bits are the sender's address).
    virtual void NotifyPgnPassthru(
        uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length, const uint8_t *data)
        = 0;
    virtual void NotifyPOSTResult(const T_N2KPOSTRESULT *results) = 0;
    virtual void NotifyRain(const T_WXIFRAINDATA *rain) = 0;
    virtual void NotifyRateOfTurnD(double degreesPerSecond) = 0;
    // One byte per sensor role.
    virtual void NotifyRSense(const uint8_t *states) = 0;
    virtual void NotifySettingsAltitude(int altitude, int use2d, int pressureSetting) = 0;
    // The enable table of the reporting bus: T_WX0183_ENABLES on NMEA 0183, T_N2KPGNENABLES on
    // NMEA 2000.
    virtual void NotifySettingsEnable(const void *enables) = 0;
    virtual void NotifySettingsOption(const T_N2KOPTIONS *options) = 0;
    virtual void NotifyWaterDepth(const T_N2KWATERDEPTH *depth) = 0;
    virtual void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal) = 0;
    virtual void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) = 0;
    virtual void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse) = 0;
    virtual void NotifyWaterTempC(double celsius) = 0;
    virtual void NotifyWindChillAppC(double celsius) = 0;
    virtual void NotifyWindChillTrueC(double celsius) = 0;
    virtual void NotifyWindDirAppTBow(double degrees) = 0;
    virtual void NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees) = 0;
    virtual void NotifyWindDirSpeedTrueTBow(double degrees, double knots) = 0;
    virtual void NotifyWindSpeedAppKts(double knots) = 0;
    virtual void NotifyWindSpeedTrueKts(double knots) = 0;
    // A log switched on was refused by a gateway connected without anyone waiting on it (after a
    // device search or a bus error); CWxInterface::TakeLogsNotWritten gives which, on the window
    // thread. A listener that tells nobody leaves it as it is.
    virtual void NotifyLogNotWritten() { }
};
