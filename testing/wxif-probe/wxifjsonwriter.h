#pragma once

#include "stationif/wxifcallbacks.h"

#include <functional>
#include <string>

// Writes every WxIFCallbacks operation as one JSON object a line:
// {"op": "<operation>", "args": [...]}, numbers as numbers, records as objects whose fields keep
// their order.
class CWxIFJsonWriter : public WxIFCallbacks
{
public:
    using LineSink = std::function<void(const std::string &line)>;
    explicit CWxIFJsonWriter(LineSink sink)
        : m_sink(std::move(sink))
    {
    }

    void NotifyAirTempC(double v) override;
    void NotifyAttPitchD(double v) override;
    void NotifyAttRollD(double v) override;
    void NotifyBarometricPressureIn(double v) override;
    void NotifyBarometricPressureBars(double v) override;
    void NotifyBootLoaderDone(int result) override;
    void NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info) override;
    void NotifyBootLoaderProgram(double percent, int result) override;
    void NotifyCompassCal(const T_N2KCOMPASSCAL *cal) override;
    void NotifyDewpointC(double v) override;
    void NotifyFormatCodeApp(int code) override;
    void NotifyFormatCodeEE(int code) override;
    void NotifyGPSCog(double t, double m) override;
    void NotifyGPSMode(int mode) override;
    void NotifyGPSNumSatsInView(int count) override;
    void NotifyGPSNumSatsUsed(int count) override;
    void NotifyGPSPosition(double latitude, double longitude, int method) override;
    void NotifyGPSSogKts(double v) override;
    void NotifyHeading(double m, double t) override;
    void NotifyHeatIndexC(double v) override;
    void NotifyHeater(int first, int second, bool on) override;
    void NotifyHumidityRel(double v) override;
    void NotifyInfoModel() override;
    void NotifyInfoNumber() override;
    void NotifyInfoVersion() override;
    void NotifyMagneticVar(double v) override;
    void NotifyOffsetAttitude(const T_N2KOFFSETS *offsets) override;
    void NotifyOffsetTemperature(const T_N2KOFFSETS *offsets) override;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length,
        const uint8_t *data) override;
    void NotifyPOSTResult(const T_N2KPOSTRESULT *results) override;
    void NotifyRain(const T_WXIFRAINDATA *rain) override;
    void NotifyRateOfTurnD(double v) override;
    void NotifyRSense(const uint8_t *states) override;
    void NotifySettingsAltitude(int altitude, int use2d, int pressureSetting) override;
    void NotifySettingsEnable(const void *enables) override;
    void NotifySettingsOption(const T_N2KOPTIONS *options) override;
    void NotifyWaterDepth(const T_N2KWATERDEPTH *depth) override;
    void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal) override;
    void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) override;
    void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse) override;
    void NotifyWaterTempC(double v) override;
    void NotifyWindChillAppC(double v) override;
    void NotifyWindChillTrueC(double v) override;
    void NotifyWindDirAppTBow(double v) override;
    void NotifyWindDirTrueTNorth(double t, double m) override;
    void NotifyWindDirSpeedTrueTBow(double degrees, double knots) override;
    void NotifyWindSpeedAppKts(double v) override;
    void NotifyWindSpeedTrueKts(double v) override;

private:
    void emit(const char *op, const std::string &args);

    LineSink m_sink;
};
