// Showing or blanking a gauge's needles as its data arrives or times out.
#include "app/mainwindow/screenmodel.h"

#include "instruments/instruments.h"
#include "platform/debugoutput.h"

using namespace screenlayouts;
using instruments::boolValue;
using instruments::doubleValue;
using instruments::shortValue;
using instruments::textValue;

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace gaugeenabling {

// Runs the body and swallows whatever it throws, leaving only a debug line with the given method
// name. The steps after the throw are skipped, so a gauge can stay half updated, but the caller
// carries on as if the call had succeeded.
template <typename Body> void guarded(const char *function, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", function);
    }
}

// False for a null pointer as well as for a gauge without a window, so callers can pass a record's
// gauge unchecked.
bool exists(const CAGauge *gauge)
{
    return gauge && gauge->hasWindow();
}

// The index must be put first: the text is put without one and goes to the caption selected last.
void caption(CAGauge *gauge, int index, const QString &text)
{
    gauge->putProperty(46, shortValue(index));
    gauge->putProperty(-518, textValue(text));
}

} // namespace gaugeenabling

void needleLength(CAGauge *gauge, int needle, double length)
{
    gauge->putProperty(66, shortValue(needle));
    gauge->putProperty(73, doubleValue(length));
}

// The width relies on needleLength having just selected the needle, so it has to follow that call.
void needleShape(CAGauge *gauge, int needle, double length, double width)
{
    needleLength(gauge, needle, length);
    gauge->putProperty(78, doubleValue(width));
}

} // namespace

// The flag is stored before the window check, so the record is right even while the gauge has no
// window. Disabling shrinks the needle to length 0 and puts dashes in the caption; enabling
// restores only the length and leaves the caption as it is.
void CScreenModel::enableMeasuring(Dial g, bool enable)
{
    GaugeView &r = record(g);
    r.enabled = enable;
    if (!gaugeenabling::exists(r.gauge))
        return;
    if (enable) {
        needleLength(r.gauge, 0, 0.65);
    } else {
        needleLength(r.gauge, 0, 0.0);
        gaugeenabling::caption(r.gauge, 0, QStringLiteral("---"));
    }
}

void CScreenModel::enableWind(Dial g, bool enable)
{
    GaugeView &r = record(g);
    r.enabled = enable;
    if (gaugeenabling::exists(r.gauge)) {
        needleLength(r.gauge, 0, enable ? 0.65 : 0.0);
        needleLength(r.gauge, 1, enable ? 0.36 : 0.0);
        if (!enable)
            gaugeenabling::caption(r.gauge, 8, QStringLiteral("--- ---"));
    }
    // Outside the window check above, because the marker sits on the centre gauge, which may have
    // a window when the wind's own gauge has none. The water wind has no marker to hide here.
    if (!enable && g == Dial::AppWind)
        hideCentreMarker(2);
    if (!enable && g == Dial::TrueWind)
        hideCentreMarker(3);
}

void CScreenModel::hideCentreMarker(int tickSet)
{
    CAGauge *centre = record(Dial::Center).gauge;
    if (!gaugeenabling::exists(centre))
        return;
    centre->putProperty(44, shortValue(tickSet));
    // The value comes from the centre gauge itself, and is read and written back only after the
    // tick set has been selected.
    centre->putProperty(33, centre->getProperty(37));
}

void CScreenModel::EnableAirTempGauge(bool enable)
{
    gaugeenabling::guarded("EnableAirTempGauge", [&] { enableMeasuring(Dial::AirTemp, enable); });
}

void CScreenModel::EnableDewpointGauge(bool enable)
{
    gaugeenabling::guarded("EnableDewpointGauge", [&] { enableMeasuring(Dial::Dewpoint, enable); });
}

void CScreenModel::EnableHeatIndexGauge(bool enable)
{
    gaugeenabling::guarded(
        "EnableHeatIndexGauge", [&] { enableMeasuring(Dial::HeatIndex, enable); });
}

void CScreenModel::EnableHumidityGauge(bool enable)
{
    gaugeenabling::guarded("EnableHumidityGauge", [&] { enableMeasuring(Dial::Humidity, enable); });
}

void CScreenModel::EnableWaterSpeedGauge(bool enable)
{
    gaugeenabling::guarded(
        "EnableWaterSpeedGauge", [&] { enableMeasuring(Dial::WaterSpeed, enable); });
}

void CScreenModel::EnableWindChillGauge(bool enable)
{
    gaugeenabling::guarded(
        "EnableWindChillGauge", [&] { enableMeasuring(Dial::WindChill, enable); });
}

void CScreenModel::EnableAppWindGauge(bool enable)
{
    gaugeenabling::guarded("EnableAppWindGauge", [&] { enableWind(Dial::AppWind, enable); });
}

void CScreenModel::EnableTrueWindGauge(bool enable)
{
    gaugeenabling::guarded("EnableTrueWindGauge", [&] { enableWind(Dial::TrueWind, enable); });
}

void CScreenModel::EnableWaterWindGauge(bool enable)
{
    gaugeenabling::guarded("EnableWaterWindGauge", [&] { enableWind(Dial::WaterWind, enable); });
}

void CScreenModel::EnableBarometerGauge(bool enable)
{
    gaugeenabling::guarded("EnableBarometerGauge", [&] {
        GaugeView &r = record(Dial::Barometer);
        r.enabled = enable;
        if (!gaugeenabling::exists(r.gauge))
            return;
        // This selection serves the next two puts as well, so needle 1 may be selected only after
        // them.
        r.gauge->putProperty(66, shortValue(0));
        r.gauge->putProperty(68, boolValue(enable));
        r.gauge->putProperty(73, doubleValue(enable ? 0.65 : 0.0));
        needleLength(r.gauge, 1, enable ? 0.45 : 0.0);
        gaugeenabling::caption(r.gauge, 0, enable ? QString() : QStringLiteral("--.--"));
    });
}

// The flag is set before DrawGaugeGPS runs. Only the blanking is guarded: an exception from the
// drawing reaches the caller.
void CScreenModel::EnableGPSGauge(bool enable)
{
    GaugeView &r = record(Dial::GPS);
    r.enabled = enable;
    if (enable) {
        DrawGaugeGPS();
        return;
    }
    gaugeenabling::guarded("EnableGPSGauge", [&] {
        if (!gaugeenabling::exists(r.gauge))
            return;
        needleLength(r.gauge, 0, 0.0);
        needleLength(r.gauge, 1, 0.0);
        gaugeenabling::caption(r.gauge, 0, QStringLiteral("---"));
        gaugeenabling::caption(r.gauge, 1, QStringLiteral("---"));
    });
}

// Pitch and roll share one gauge, whose record counts as enabled only when both are. With pitch on
// and roll off, r.enabled is false, yet needle 1 still gets length 7.0 and width 8.0.
void CScreenModel::EnablePitchGauge(bool enable)
{
    gaugeenabling::guarded("EnablePitchGauge", [&] {
        m_pitchEnabled = enable;
        GaugeView &r = record(Dial::PitchRoll);
        r.enabled = m_pitchEnabled && m_rollEnabled;
        if (!gaugeenabling::exists(r.gauge))
            return;
        if (enable) {
            needleShape(r.gauge, 1, 7.0, 8.0);
        } else {
            needleShape(r.gauge, 1, 0.0, 0.0);
            gaugeenabling::caption(r.gauge, 3, QStringLiteral("--\u00B0"));
        }
    });
}

// The counterpart of EnablePitchGauge on the same gauge, using needle 0 and caption 2, so neither
// call disturbs the other's needle or text.
void CScreenModel::EnableRollGauge(bool enable)
{
    gaugeenabling::guarded("EnableRollGauge", [&] {
        m_rollEnabled = enable;
        GaugeView &r = record(Dial::PitchRoll);
        r.enabled = m_pitchEnabled && m_rollEnabled;
        if (!gaugeenabling::exists(r.gauge))
            return;
        if (enable) {
            needleShape(r.gauge, 0, 7.0, 8.0);
        } else {
            needleShape(r.gauge, 0, 0.0, 0.0);
            gaugeenabling::caption(r.gauge, 2, QStringLiteral("--\u00B0"));
        }
    });
}

// Each blanking is guarded separately, so a gauge that throws while being blanked does not keep
// the later ones from their turn. Pitch and roll keep their state, and the centre gauge loses just
// its two wind markers.
void CScreenModel::DisableAllGauges()
{
    EnableBarometerGauge(false);
    EnableAirTempGauge(false);
    EnableHeatIndexGauge(false);
    EnableHumidityGauge(false);
    EnableDewpointGauge(false);
    EnableWindChillGauge(false);
    EnableTrueWindGauge(false);
    EnableAppWindGauge(false);
    EnableWaterSpeedGauge(false);
    EnableWaterWindGauge(false);
    EnableGPSGauge(false);
}
