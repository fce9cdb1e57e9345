// The gauges' faces: geometry, and the scales of each unit system.
#include "app/mainwindow/screenmodel.h"

#include "app/common/utilityconvert.h"
#include "instruments/instruments.h"
#include "platform/debugoutput.h"

#include <cmath>

using namespace screenlayouts;
using instruments::boolValue;
using instruments::doubleValue;
using instruments::shortValue;

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace gaugeconfig {

// A null pointer and a control without a window both count as missing. Null is tested first, so
// hasWindow is not called through it.
bool exists(const CActiveControl *control)
{
    return control && control->hasWindow();
}

// Turns an exception into a debug line that names the function. The steps after the throw are
// skipped, but property writes already made stay. A return inside a body leaves just that body,
// not the function around it.
template <typename Body> void guarded(const char *function, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", function);
    }
}

} // namespace gaugeconfig

// Property 66 picks the needle that the next writes apply to, so it comes before the value. The
// needle stays picked afterwards, and the pitch and roll setup relies on that.
void needleValue(CAGauge *gauge, int needle, double value)
{
    gauge->putProperty(66, shortValue(needle));
    gauge->putProperty(0, doubleValue(value));
}

// Property 20 picks the scale, then 23 takes its lower end and 22 its upper end. The scale stays
// picked after the call.
void scaleValues(CAGauge *gauge, int scale, double minimum, double maximum)
{
    gauge->putProperty(20, shortValue(scale));
    gauge->putProperty(23, doubleValue(minimum));
    gauge->putProperty(22, doubleValue(maximum));
}

// One tick set, placed by scale values. The tables fill it by position, so the order of the fields
// matters. Equal start and stop give a single position, as in 29.5 to 29.5.
struct TickRow
{
    double start, stop, labelRadius;
    bool labels;
    double step;
};

// Property 44 picks the tick set and must come first. A loop over twelve rows therefore ends with
// set 11 picked.
void tickRow(CAGauge *gauge, int tickSet, const TickRow &row)
{
    gauge->putProperty(44, shortValue(tickSet));
    gauge->putProperty(39, doubleValue(row.start));
    gauge->putProperty(40, doubleValue(row.stop));
    gauge->putProperty(35, doubleValue(row.labelRadius));
    gauge->putProperty(34, boolValue(row.labels));
    gauge->putProperty(88, doubleValue(row.step));
}

// The barometer's tick sets by unit system; the inHg face is finer outside layout 1.
constexpr TickRow kMbarTicks[12]
    = { { 950, 1050, 0.86, true, 50 }, { 960, 990, 0.87, true, 10 }, { 950, 1000, 1, false, 5 },
          { 1010, 1040, 0.87, true, 10 }, { 1000, 1050, 1, false, 5 }, { 940, 940, 0.87, true, 10 },
          { 940, 950, 1, false, 5 }, { 1060, 1060, 0.87, true, 10 }, { 1050, 1060, 1, false, 5 },
          { 935, 940, 1, false, 5 }, { 1050, 1060, 1, false, 5 }, { 1060, 1064, 0.87, false, 5 } };
// The row's index is the tick set's number. All twelve sets are filled, even where a row repeats
// another, so a change of units leaves no set with the millibar values.
constexpr TickRow kInHgTicks1[12] = { { 28, 31, 0.87, true, 1 }, { 29.5, 29.5, 0.87, true, 0.5 },
    { 29, 30, 1, false, 0.1 }, { 30.5, 30.5, 0.87, true, 0.5 }, { 30, 31, 1, false, 0.1 },
    { 28.5, 28.5, 0.87, true, 0.5 }, { 28, 29, 1, false, 0.1 }, { 31.4, 31.4, 0.87, true, 0.4 },
    { 31, 31.4, 1, false, 0.1 }, { 27.6, 28, 1, false, 0.1 }, { 27.6, 27.6, 0.87, true, 0.6 },
    { 29.5, 29.5, 0.87, true, 0.5 } };
// The rows share out the labels: 29.2 to 29.8 by 0.6 and 29.4 to 29.6 by 0.2 together label 29.2,
// 29.4, 29.6 and 29.8, while row 0 labels the whole inches.
constexpr TickRow kInHgTicksOther[12] = { { 28, 31, 0.87, true, 1 },
    { 29.2, 29.8, 0.87, true, 0.6 }, { 29, 30, 1, false, 0.05 }, { 30.2, 30.8, 0.87, true, 0.2 },
    { 30, 31, 1, false, 0.05 }, { 28.2, 28.8, 0.87, true, 0.2 }, { 28, 29, 1, false, 0.05 },
    { 31.2, 31.4, 0.87, true, 0.2 }, { 31, 31.4, 1, false, 0.05 }, { 27.6, 28, 1, false, 0.05 },
    { 27.6, 27.8, 0.87, true, 0.2 }, { 29.4, 29.6, 0.88, true, 0.2 } };

// The speed scale for one unit code. It has no minimum because the speed scales start at 0.
struct SpeedPass
{
    int code;
    double maximum, step;
};
// The codes are those that speedIn converts by, so a new unit needs an entry in both places. Entry
// 0 also serves codes that are not listed.
constexpr SpeedPass kSpeedPasses[4]
    = { { 0, 100, 10 }, { 1, 100, 10 }, { 2, 160, 16 }, { 3, 55, 5 } };

// A temperature scale in the unit of its table, with the maximum before the minimum. stripMargin
// widens the strip chart's range at both ends, so air temperature at -30 to 50 gives a strip from
// -35 to 55.
struct TemperatureRow
{
    Dial gauge;
    double defaultMaximum, defaultMinimum, step, stripMargin;
};
constexpr TemperatureRow kCelsius[4]
    = { { Dial::AirTemp, 50, -30, 5, 5 }, { Dial::Dewpoint, 50, -40, 5, 5 },
          { Dial::HeatIndex, 65, 10, 5, 0 }, { Dial::WindChill, 10, -65, 5, 0 } };
constexpr TemperatureRow kFahrenheit[4]
    = { { Dial::AirTemp, 125, -25, 10, 0 }, { Dial::Dewpoint, 125, -40, 10, 10 },
          { Dial::HeatIndex, 150, 50, 10, 10 }, { Dial::WindChill, 50, -80, 10, 10 } };

} // namespace

void CScreenModel::ConfigureStripCommonProperties(CStrip *strip)
{
    if (!gaugeconfig::exists(strip))
        return;
    gaugeconfig::guarded("ConfigureStripCommonProperties", [&] {
        strip->putProperty(14, instruments::intValue(0xFFFFFF));
        strip->putProperty(31, instruments::intValue(0));
        strip->putProperty(23, shortValue(1));
        strip->putProperty(11, instruments::intValue(10000));
    });
}

// The geometry is set on each call. Needles and bands go back to zero only on a reset, so that a
// plain reconfiguration keeps the readings on show.
void CScreenModel::ConfigureBarometer(bool reset)
{
    gaugeconfig::guarded("ConfigureBarometer", [&] {
        GaugeView &r = record(Dial::Barometer);
        if (!gaugeconfig::exists(r.gauge))
            return;
        m_activeX.SetGaugeFrameOffset(r.gauge, 1.07);
        m_activeX.SetGaugeScaleXY(r.gauge, 0, 0.0, 0.05);
        if (reset) {
            needleValue(r.gauge, 0, 0.0);
            needleValue(r.gauge, 1, 0.0);
            m_activeX.SetGaugeAnnularStartStop(r.gauge, 0, 0.0, 0.0);
            m_activeX.SetGaugeAnnularStartStop(r.gauge, 1, 0.0, 0.0);
        }
    });
    // Stands outside the body above, so the strip is still set up when the gauge is missing.
    ConfigureStripCommonProperties(record(Dial::Barometer).strip);
}

void CScreenModel::ConfigureGauges(bool reset)
{
    // Sets up a dial that shows a plain measurement. With alwaysZero the needle and bands are
    // cleared even without a reset. The bands start and stop at bandFrom, which gives them no
    // length until a reading is drawn.
    const auto measuring = [&](Dial g, bool alwaysZero, double bandFrom) {
        GaugeView &r = record(g);
        gaugeconfig::guarded(info(g).name, [&] {
            if (!gaugeconfig::exists(r.gauge))
                return;
            m_activeX.SetGaugeFrameOffset(r.gauge, 1.07);
            m_activeX.SetGaugeTicRadii(r.gauge, 0, 0.62, 0.55, 0.85);
            m_activeX.SetGaugeScaleXY(r.gauge, 0, 0.0, 0.05);
            if (g != Dial::GPS)
                m_activeX.SetGaugeCaptionY(r.gauge, 0, -0.7);
            if (reset || alwaysZero) {
                needleValue(r.gauge, 0, 0.0);
                // This dial has a second needle, which DrawGaugeGPS uses for the satellites in
                // use.
                if (g == Dial::GPS)
                    needleValue(r.gauge, 1, 0.0);
                m_activeX.SetGaugeAnnular(r.gauge, 0, 0.45, 0.5, bandFrom, bandFrom);
                m_activeX.SetGaugeAnnular(r.gauge, 1, 0.45, 0.5, bandFrom, bandFrom);
            }
        });
        ConfigureStripCommonProperties(r.strip);
    };
    // Sets up a wind dial, where needle 0 shows speed and needle 1 direction. Tick set 1 differs
    // between the dials in its label radius, hence the parameter.
    const auto wind = [&](Dial g, double frame, double tick1Label, bool alwaysZero) {
        GaugeView &r = record(g);
        gaugeconfig::guarded(info(g).name, [&] {
            if (!gaugeconfig::exists(r.gauge))
                return;
            m_activeX.SetGaugeFrameOffset(r.gauge, frame);
            m_activeX.SetGaugeTicRadii(r.gauge, 0, 0.65, 0.7, 0.85);
            m_activeX.SetGaugeTicRadii(r.gauge, 1, 0.0, 0.0, tick1Label);
            if (g == Dial::AppWind) {
                m_activeX.SetGaugeTicRadii(r.gauge, 2, 0.7, 0.7, 0.5);
                m_activeX.SetGaugeTicRadii(r.gauge, 3, 0.7, 0.7, 0.5);
                m_activeX.SetGaugeScaleXY(r.gauge, 2, 0.0, 0.12);
                m_activeX.SetGaugeScaleXY(r.gauge, 3, 0.0, 0.12);
            }
            m_activeX.SetGaugeScaleXY(r.gauge, 0, 0.0, 0.1);
            m_activeX.SetGaugeScaleXY(r.gauge, 1, 0.0, 0.1);
            // Caption 8 is the one in which drawWind writes direction and speed together.
            m_activeX.SetGaugeCaptionXY(r.gauge, 8, -0.03, -0.69);
            m_activeX.SetGaugeScaleStartStop(r.gauge, 0, 235.0, 125.0);
            if (reset || alwaysZero) {
                needleValue(r.gauge, 0, 0.0);
                needleValue(r.gauge, 1, 0.0);
                m_activeX.SetGaugeAnnular(r.gauge, 0, 0.62, 0.67, 0.0, 0.0);
                m_activeX.SetGaugeAnnular(r.gauge, 1, 0.62, 0.67, 0.0, 0.0);
            }
        });
        ConfigureStripCommonProperties(r.strip);
    };

    measuring(Dial::AirTemp, false, 0.0);
    wind(Dial::AppWind, 1.06, 0.7, true);
    ConfigureBarometer(reset);
    gaugeconfig::guarded("ConfigureCompass", [&] {
        CAGauge *centre = record(Dial::Center).gauge;
        if (!gaugeconfig::exists(centre))
            return;
        m_activeX.SetGaugeFrameOffset(centre, 1.09);
        m_activeX.SetGaugeTicInnerOuter(centre, 5, 0.55, 0.55);
        m_activeX.SetGaugeTicStartStop(centre, 5, 30.0, 0.0, 180.0);
    });
    gaugeconfig::guarded("ConfigureClock", [&] {
        CAGauge *clock = record(Dial::Clock).gauge;
        if (!gaugeconfig::exists(clock))
            return;
        m_activeX.SetGaugeFrameOffset(clock, 1.07);
        m_activeX.SetGaugeTicRadii(clock, 0, 0.68, 0.63, 0.87);
        // Property 42 is written without naming a tick set, so keep each write directly behind the
        // SetGaugeTicRadii call for its set.
        clock->putProperty(42, doubleValue(0.02));
        m_activeX.SetGaugeTicRadii(clock, 1, 0.7, 0.74, 1.0);
        clock->putProperty(42, doubleValue(0.0));
        m_activeX.SetGaugeScaleXY(clock, 0, 0.0, 0.05);
        m_activeX.SetGaugeScaleXY(clock, 1, 0.0, 0.05);
    });
    measuring(Dial::Dewpoint, true, 5.0);
    measuring(Dial::GPS, true, 0.0);
    // The satellite counts have a fixed range of 0 to 12, independent of any unit setting.
    // DrawGaugeGPS later reads it back from the gauge.
    gaugeconfig::guarded("ConfigureGPS", [&] {
        GaugeView &r = record(Dial::GPS);
        if (gaugeconfig::exists(r.gauge))
            m_activeX.SetTemperatureScale(r.gauge, 12.0, 0.0, 1.0);
        if (gaugeconfig::exists(r.strip))
            m_activeX.SetStripScale(r.strip, 12.0, 0.0);
    });
    measuring(Dial::HeatIndex, false, 0.0);
    measuring(Dial::Humidity, false, 0.0);
    if (gaugeconfig::exists(record(Dial::Humidity).strip))
        m_activeX.SetStripScale(record(Dial::Humidity).strip, 100.0, 0.0);
    gaugeconfig::guarded("ConfigurePitchRoll", [&] {
        CAGauge *gauge = record(Dial::PitchRoll).gauge;
        if (!gaugeconfig::exists(gauge))
            return;
        m_activeX.SetGaugeFrameOffset(gauge, 1.07);
        m_activeX.SetGaugeScaleXY(gauge, 0, 0.0, -0.75);
        m_activeX.SetGaugeScaleXY(gauge, 1, 0.0, 0.45);
        // Without a reset, the needles and scale ranges stay as they are and only the geometry
        // above is renewed.
        if (!reset)
            return;
        for (int needle : { 0, 1 }) {
            needleValue(gauge, needle, 0.0);
            // needleValue has just picked this needle, so both properties apply to it.
            gauge->putProperty(73, doubleValue(7.0));
            gauge->putProperty(78, doubleValue(8.0));
        }
        scaleValues(gauge, 0, -90.0, 90.0);
        scaleValues(gauge, 1, -90.0, 90.0);
    });
    wind(Dial::TrueWind, 1.07, 0.42, false);
    measuring(Dial::WaterSpeed, false, 0.0);
    wind(Dial::WaterWind, 1.07, 0.42, false);
    measuring(Dial::WindChill, false, 0.0);
}

// Gives the four speed dials and their strips the range for a unit code. The record keeps the code
// of the entry found, not the argument, so an unlisted code such as 7 is stored and drawn as 0.
void CScreenModel::ConfigureSpeedIndicators(int unitCode)
{
    const SpeedPass *pass = &kSpeedPasses[0];
    for (const SpeedPass &p : kSpeedPasses)
        if (p.code == unitCode)
            pass = &p;
    for (Dial g : { Dial::AppWind, Dial::TrueWind, Dial::WaterWind, Dial::WaterSpeed }) {
        GaugeView &r = record(g);
        r.units = pass->code;
        gaugeconfig::guarded("ConfigureSpeedIndicators", [&] {
            if (gaugeconfig::exists(r.gauge))
                m_activeX.SetTemperatureScale(r.gauge, pass->maximum, 0.0, pass->step);
            if (gaugeconfig::exists(r.strip))
                m_activeX.SetStripScale(r.strip, pass->maximum, 0.0);
        });
    }
}

// Fits a scale to the extremes by moving the default range in tens. The defaults are in the target
// unit, while the record's values are converted first. The high side is tried first, and the low
// side counts only if the high one fits.
void CScreenModel::CalculateBestScale(const ValueRecord *value, unsigned conversion,
    double defaultMaximum, double defaultMinimum, double &maximum, double &minimum)
{
    // These results stand when there is no record.
    maximum = std::trunc(defaultMaximum);
    minimum = std::trunc(defaultMinimum);
    if (!value)
        return;
    // Falls back from the extreme to the current value and then to the default, which is already
    // in the target unit and must not be converted.
    const auto pick = [&](double extreme, double fallback) {
        if (IsValidValue(extreme))
            return CUtilityConvert::Convert(extreme, conversion);
        if (IsValidValue(value->current))
            return CUtilityConvert::Convert(value->current, conversion);
        return fallback;
    };
    const double low = pick(value->lowest, defaultMinimum);
    const double high = pick(value->highest, defaultMaximum);
    double top = defaultMaximum;
    double bottom = defaultMinimum;
    // Shifting keeps the span; a non-finite value would never end the walk.
    if (high > defaultMaximum && std::isfinite(high)) {
        // The top has to end above the whole degrees of the high. From -30 to 50, a high of 53.4
        // gives -20 to 60, and 60.2 takes one more step to -10 to 70.
        while (std::trunc(high) >= std::trunc(top)) {
            top += 10.0;
            bottom += 10.0;
        }
    } else if (low < defaultMinimum && std::isfinite(low)) {
        // The mirror case: from -30 to 50, a low of -34.5 gives -40 to 40.
        while (std::trunc(bottom) >= std::trunc(low)) {
            top -= 10.0;
            bottom -= 10.0;
        }
    }
    maximum = std::trunc(top);
    minimum = std::trunc(bottom);
}

// Refits all four temperature dials, also when drawTemperature calls it because of a single one.
void CScreenModel::ConfigureTemperatureIndicators(bool fahrenheit)
{
    const unsigned conversion = fahrenheit ? 4 : 1;
    // Both tables must keep the same length: arrays of different sizes would decay to pointers
    // here, and the loop would not compile.
    for (const TemperatureRow &row : fahrenheit ? kFahrenheit : kCelsius) {
        GaugeView &r = record(row.gauge);
        // temperatureConversion reads this code when drawing, so it has to change together with
        // the scale.
        r.units = fahrenheit ? 1 : 0;
        const ValueRecord *value = &m_values->airTemp;
        if (row.gauge == Dial::Dewpoint)
            value = &m_values->dewPoint;
        else if (row.gauge == Dial::HeatIndex)
            value = &m_values->heatIndex;
        else if (row.gauge == Dial::WindChill)
            value = m_prefs.windChillSetting != 0 ? &m_values->windChill.trueWind
                                                  : &m_values->windChill.apparent;
        double maximum = 0.0, minimum = 0.0;
        CalculateBestScale(
            value, conversion, row.defaultMaximum, row.defaultMinimum, maximum, minimum);
        gaugeconfig::guarded("ConfigureTemperatureIndicators", [&] {
            if (gaugeconfig::exists(r.gauge))
                m_activeX.SetTemperatureScale(r.gauge, maximum, minimum, row.step);
            if (gaugeconfig::exists(r.strip))
                m_activeX.SetStripScale(
                    r.strip, maximum + row.stripMargin, minimum - row.stripMargin);
        });
    }
}

// Reads the barometer's unit from its record and does not set it, so the record must hold the new
// unit before the call. Codes other than 1 and 2 mean inches of mercury.
void CScreenModel::ConfigurePressureIndicators()
{
    gaugeconfig::guarded("ConfigurePressureIndicators", [&] {
        GaugeView &r = record(Dial::Barometer);
        const bool inHg = r.units != 1 && r.units != 2;
        // The strip comes first because a missing gauge ends the body below.
        if (gaugeconfig::exists(r.strip)) {
            if (inHg)
                m_activeX.SetStripScale(r.strip, 31.4, 27.6);
            else
                m_activeX.SetStripScale(r.strip, 1064.0, 934.0);
        }
        if (!gaugeconfig::exists(r.gauge))
            return;
        const bool layout1 = m_prefs.screenLayout == 1;
        if (inHg) {
            scaleValues(r.gauge, 0, 27.6, 31.4);
            scaleValues(r.gauge, 1, 27.6, 31.4);
            const TickRow *rows = layout1 ? kInHgTicks1 : kInHgTicksOther;
            for (int i = 0; i < 12; ++i)
                tickRow(r.gauge, i, rows[i]);
            // The loop left set 11 picked, so set 0 is picked again before property 32 is written.
            r.gauge->putProperty(44, shortValue(0));
            r.gauge->putProperty(32, shortValue(3));
        } else {
            scaleValues(r.gauge, 0, 934.0, 1064.0);
            // Scale 1 carries the reference needle, which is given in inches whatever the unit.
            // The two ranges nearly match, as 934 mbar is about 27.58 inHg and 1064 mbar about
            // 31.42.
            scaleValues(r.gauge, 1, 27.6, 31.4);
            // scaleValues left scale 1 picked. The millibar scale is picked again before its ticks
            // are written.
            r.gauge->putProperty(20, shortValue(0));
            for (int i = 0; i < 12; ++i)
                tickRow(r.gauge, i, kMbarTicks[i]);
            r.gauge->putProperty(44, shortValue(0));
            r.gauge->putProperty(32, shortValue(layout1 ? 1 : 2));
        }
    });
}
