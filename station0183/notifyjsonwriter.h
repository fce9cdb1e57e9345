#pragma once

#include "station0183/wxnotifycallback.h"

#include <functional>
#include <string>

// Writes every IWxNotifyCallback operation as one JSON object a line:
// {"op": "<operation>", "args": [...]} with numbers as numbers, texts as strings and records as
// objects whose fields keep their order. Used by the probe and the decoded log.
class CNotifyJsonWriter : public IWxNotifyCallback
{
public:
    using LineSink = std::function<void(const std::string &line)>;
    explicit CNotifyJsonWriter(LineSink sink)
        : m_sink(std::move(sink))
    {
    }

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
    void NotifyGPSCog(double t, double m) override;
    void NotifyGPSPosition(double lat, double lon, int method) override;
    void NotifyGPSNumSatsUsed(int satellites, int mode) override;
    void NotifyGPSNumSatsInView(int satellites) override;
    void NotifyGPSSogKts(double v) override;
    void NotifyHeading(double m, double t) override;
    void NotifyHeater(int a, int b, bool on) override;
    void NotifyHeatIndexC(double v) override;
    void NotifyHumidityRel(double v) override;
    void NotifyInfoModel(const char *model) override;
    void NotifyInfoNumber(uint8_t mask, const char *a, const char *b, const char *c) override;
    void NotifyInfoVersion(const T_WX0183_VERSIONINFO *version) override;
    void NotifyMagneticVar(double v) override;
    void NotifyOffsetAttitude(const T_WX0183_OFFSETS *offsets) override;
    void NotifyPOSTResult(const uint8_t *results) override;
    void NotifyRain(const T_WX0183_RAIN *rain) override;
    void NotifyRateOfTurnD(double v) override;
    void NotifySettingsAltitude(int a, int b, int c) override;
    void NotifySettingsEnable(const T_WX0183_ENABLES *enables) override;
    void NotifySettingsOption(const T_WX0183_OPTIONS *options) override;
    void NotifyWaterDepth(const T_WX0183_WATERDEPTH *depth) override;
    void NotifyWaterSpeedKts(double v, uint8_t sequenceId) override;
    void NotifyWaterTempC(double v) override;
    void NotifyWindChillAppC(double v) override;
    void NotifyWindChillTrueC(double v) override;
    void NotifyWindDirAppTBow(double v) override;
    void NotifyWindDirTrueTNorth(double t, double m) override;
    void NotifyWindDirSpeedTrueTBow(double d, double s) override;
    void NotifyWindSpeedAppKts(double v) override;
    void NotifyWindSpeedTrueKts(double v) override;

    static std::string quote(std::string_view text);
    static std::string number(double v);

private:
    void emit(const char *op, const std::string &args);

    LineSink m_sink;
};
