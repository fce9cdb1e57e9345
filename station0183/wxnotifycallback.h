/*
 * Abstract interface through which decoded weather, navigation and water values, settings reports
 * and firmware job results reach a client. CWxStationData implements it as well: the sentence
 * reader reports into that object, which passes the call to the decoded log, if one is open, and
 * then to the client's own implementation. A receiver that wants to keep a record or text has to
 * copy it before returning.
 */
#pragma once

#include "station0183/wxrecords.h"

#include <cstdint>

// What the NMEA 0183 station library reports. Every operation is called on the library's reader
// thread; pointers (texts and records) stay valid only for the duration of the call.
// Units: degrees Celsius, degrees, knots, percent, inches of mercury, millibars (the operations
// ending in Bars), degrees per second for the rate of turn.
class IWxNotifyCallback
{
public:
    virtual ~IWxNotifyCallback() = default;

    virtual void NotifyAirTempC(double celsius) = 0;
    virtual void NotifyAttPitchD(double degrees) = 0;
    virtual void NotifyAttRollD(double degrees) = 0;
    virtual void NotifyBarometricPressureIn(double inchesHg) = 0;
    virtual void NotifyBarometricPressureBars(double millibars) = 0;
    // Ends a firmware job. CWxStationData also calls this itself when a sentence of the job could
    // not be sent, and then it runs on the thread that gave the command or on the job thread, not
    // on the reader thread.
    virtual void NotifyBootLoaderDone(int result) = 0;
    virtual void NotifyBootLoaderInfo(int result, const T_WX0183_BOOTINFO *info) = 0;
    virtual void NotifyBootLoaderProgram(double percent, int result) = 0;
    virtual void NotifyCompassCal(const T_WX0183_COMPASSCAL *cal) = 0;
    virtual void NotifyDewPointC(double celsius) = 0;
    virtual void NotifyFormatCodeApp(int code) = 0;
    virtual void NotifyFormatCodeEE(int code) = 0;
    virtual void NotifyGPSCog(double trueDegrees, double magneticDegrees) = 0;
    virtual void NotifyGPSPosition(double latitude, double longitude, int method) = 0;
    virtual void NotifyGPSNumSatsUsed(int satellites, int mode) = 0;
    virtual void NotifyGPSNumSatsInView(int satellites) = 0;
    virtual void NotifyGPSSogKts(double knots) = 0;
    // Magnetic comes first here, while NotifyGPSCog and NotifyWindDirTrueTNorth take the true
    // angle first. Both arguments are doubles, so a swapped pair still compiles.
    virtual void NotifyHeading(double magneticDegrees, double trueDegrees) = 0;
    virtual void NotifyHeater(int automatic, int powerPercent, bool on) = 0;
    virtual void NotifyHeatIndexC(double celsius) = 0;
    virtual void NotifyHumidityRel(double percent) = 0;
    virtual void NotifyInfoModel(const char *model) = 0;
    virtual void NotifyInfoNumber(uint8_t validMask, const char *partNumber,
        const char *serialNumber, const char *thirdNumber)
        = 0;
    virtual void NotifyInfoVersion(const T_WX0183_VERSIONINFO *version) = 0;
    virtual void NotifyMagneticVar(double degreesEast) = 0;
    virtual void NotifyOffsetAttitude(const T_WX0183_OFFSETS *offsets) = 0;
    virtual void NotifyPOSTResult(const uint8_t *results) = 0; // POST_RESULT_SIZE_0183 bytes
    // The record carries four items with their own times; an item still at NO_DATA_VALUE_0183 has
    // to be skipped, not shown as an amount.
    virtual void NotifyRain(const T_WX0183_RAIN *rain) = 0;
    virtual void NotifyRateOfTurnD(double degreesPerSecond) = 0;
    // The altitude is a whole number of tenths of a metre: 125 means 12.5 m.
    virtual void NotifySettingsAltitude(int altitudeDecimetres, int use2d, int pressureSetting) = 0;
    virtual void NotifySettingsEnable(const T_WX0183_ENABLES *enables) = 0;
    virtual void NotifySettingsOption(const T_WX0183_OPTIONS *options) = 0;
    virtual void NotifyWaterDepth(const T_WX0183_WATERDEPTH *depth) = 0;
    virtual void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) = 0;
    virtual void NotifyWaterTempC(double celsius) = 0;
    virtual void NotifyWindChillAppC(double celsius) = 0;
    virtual void NotifyWindChillTrueC(double celsius) = 0;
    virtual void NotifyWindDirAppTBow(double degrees) = 0;
    virtual void NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees) = 0;
    virtual void NotifyWindDirSpeedTrueTBow(double degrees, double knots) = 0;
    virtual void NotifyWindSpeedAppKts(double knots) = 0;
    virtual void NotifyWindSpeedTrueKts(double knots) = 0;
};
