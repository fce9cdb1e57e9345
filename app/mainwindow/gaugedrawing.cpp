// Each measurement on its gauge: needles, captions and the bands that mark the day's extremes.
#include "app/mainwindow/screenmodel.h"

#include "app/common/utilityconvert.h"
#include "instruments/instruments.h"
#include "platform/debugoutput.h"

#include <cmath>

using namespace screenlayouts;
using instruments::doubleValue;
using instruments::shortValue;
using instruments::textValue;

namespace {

// Passed to the band drawing in place of an extreme that is not valid. They are put in after the
// unit conversion and so are the same for every unit.
constexpr double kUnsetHigh = 999999.0;
constexpr double kUnsetLow = -999999.0;
constexpr QChar kDegree(0x00B0);

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace gaugedrawing {

// Each drawing method runs its body through this, so a failing control ends that one drawing with
// a debug line and the other gauges can still be drawn.
template <typename Body> void guarded(const char *function, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", function);
    }
}

bool exists(const CAGauge *gauge)
{
    return gauge && gauge->hasWindow();
}

} // namespace gaugedrawing

// Picks the needle with property 66, then sets its length. A negative width, the default, leaves
// the width alone. Length 0 serves to hide a needle, so whoever hides one must give the length
// back later.
void setNeedleShape(CAGauge *gauge, int needle, double length, double width = -1.0)
{
    gauge->putProperty(66, shortValue(needle));
    gauge->putProperty(73, doubleValue(length));
    if (width >= 0.0)
        gauge->putProperty(78, doubleValue(width));
}

// Property 46 picks the caption whose text the next write sets, so the order matters.
void setCaption(CAGauge *gauge, int caption, const QString &text)
{
    gauge->putProperty(46, shortValue(caption));
    gauge->putProperty(-518, textValue(text));
}

// Reading needs the caption picked too, so this call changes which caption is picked on the gauge.
QString captionText(CAGauge *gauge, int caption)
{
    gauge->putProperty(46, shortValue(caption));
    return instruments::toText(gauge->getProperty(-518));
}

// Speeds arrive in knots; the gauge shows them in its record's unit.
double speedIn(int units, double knots)
{
    // The codes match kSpeedPasses: 10 knots shows as 18.52 under code 2. Code 0 and unlisted
    // codes leave the speed in knots.
    switch (units) {
    case 1:
        return CUtilityConvert::Knots_to_MPH(knots);
    case 2:
        return CUtilityConvert::Knots_to_KPH(knots);
    case 3:
        return CUtilityConvert::Knots_to_MPS(knots);
    default:
        return knots;
    }
}

// A value and its extremes in the gauge's unit. An extreme that is not valid marks no band.
struct Shown
{
    double current, highest, lowest;
};

// Converts only valid values. An invalid current value passes through untouched, so that callers
// can still recognise it with IsValidValue after the conversion. A null function means that the
// values are shown as they are.
Shown converted(const ValueRecord &v, double (*convert)(double))
{
    const auto one = [convert](double x) { return convert ? convert(x) : x; };
    return { IsValidValue(v.current) ? one(v.current) : v.current,
        IsValidValue(v.highest) ? one(v.highest) : kUnsetHigh,
        IsValidValue(v.lowest) ? one(v.lowest) : kUnsetLow };
}

Shown speedShown(int units, const ValueRecord &v)
{
    return { IsValidValue(v.current) ? speedIn(units, v.current) : v.current,
        IsValidValue(v.highest) ? speedIn(units, v.highest) : kUnsetHigh,
        IsValidValue(v.lowest) ? speedIn(units, v.lowest) : kUnsetLow };
}

// Code 1 is the one that ConfigureTemperatureIndicators stores for Fahrenheit. Otherwise null is
// returned and the Celsius value is shown unchanged.
double (*temperatureConversion(int units))(double)
{
    return units == 1 ? &CUtilityConvert::C_to_F : nullptr;
}

} // namespace

// Turns an angle from 0 to 360, measured from the bow, into degrees to one side. Above 180 it
// counts back from 360, so 270 gives 90°P, while 45.7 is cut to 45°S. Exactly 0 and 180 belong to
// neither side and get no letter.
QString CScreenModel::AngleText(double angle, bool degreeWhenInvalid)
{
    if (!IsValidValue(angle))
        return degreeWhenInvalid ? QStringLiteral("---%1").arg(kDegree) : QStringLiteral("---");
    if (angle > 180.0)
        return QStringLiteral("%1%2P").arg(static_cast<int>(360.0 - angle)).arg(kDegree);
    if (angle == 0.0 || angle == 180.0)
        return QStringLiteral("%1%2").arg(static_cast<int>(angle)).arg(kDegree);
    return QStringLiteral("%1%2S").arg(static_cast<int>(angle)).arg(kDegree);
}

QString CScreenModel::CompassPointName(double degrees, bool shortName)
{
    static constexpr const char *kPoints[16] = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
        "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };
    static constexpr const char *kLong[4] = { "NORTH", "EAST", "SOUTH", "WEST" };
    if (!IsValidValue(degrees))
        return QStringLiteral("---");
    // The fraction is dropped before the sector is chosen, and one turn at most is added or taken
    // off: 370 becomes 10 and -90 becomes 270.
    int whole = static_cast<int>(degrees);
    if (whole < 0)
        whole += 360;
    else if (whole >= 360)
        whole -= 360;
    // A direction still outside one turn has no point; it would index past the names.
    if (whole < 0 || whole >= 360)
        return QStringLiteral("---");
    // Each point covers 22.5 degrees centred on its direction. 11 gives 0 (N), 12 gives 1 (NNE)
    // and 348 gives 15 (NNW). From 349 the result is 16, which the remainder brings back to N.
    const int k = static_cast<int>(std::ceil((whole - 11.25) / 22.5)) % 16;
    // Indexes 0, 4, 8 and 12 are the cardinal points, so 8 / 4 finds SOUTH. The points between
    // them keep their short names in the long form too.
    if (!shortName && k % 4 == 0)
        return QString::fromLatin1(kLong[k / 4]);
    return QString::fromLatin1(kPoints[k]);
}

int CScreenModel::RoundAttitude(double degrees)
{
    const long tenths = static_cast<long>(degrees * 10.0);
    return static_cast<int>((tenths + (tenths >= 0 ? 5 : -5)) / 10);
}

// Must hold before m_history is used, since it includes the null test. Simulated values do not mix
// with stored extremes.
bool CScreenModel::historyUsable() const
{
    return m_history && m_prefs.stationInterface && !m_prefs.simulating;
}

// Changes the window's own record, before any unit conversion. High and low are taken separately,
// so one can be replaced while the other stays.
void CScreenModel::takeStoredExtremes(ValueRecord &value, int item)
{
    if (!historyUsable())
        return;
    // Without stored extremes the window's own are kept rather than overwritten with "none".
    const double high = m_history->GetdHighValue(item);
    const double low = m_history->GetdLowValue(item);
    if (IsValidValue(high))
        value.highest = high;
    if (IsValidValue(low))
        value.lowest = low;
}

// With neither a station nor a simulation, the gauges keep what they last showed.
bool CScreenModel::drawingAllowed() const
{
    return m_prefs.stationInterface || m_prefs.simulating;
}

// Reads the range back from the gauge itself, so the bands follow whatever the configuration last
// set. Scale 0 stays picked afterwards.
void CScreenModel::scaleRange(CAGauge *gauge, double &minimum, double &maximum)
{
    gauge->putProperty(20, shortValue(0));
    maximum = instruments::toDouble(gauge->getProperty(22));
    minimum = instruments::toDouble(gauge->getProperty(23));
}

// The stored extremes are taken before the range check, because a refit of the scales uses them.
// blankInvalid decides what an invalid reading does: it hides the needle and shows dashes, or
// leaves the last reading in place.
void CScreenModel::drawTemperature(Dial g, ValueRecord &value, int item, bool blankInvalid)
{
    GaugeView &r = record(g);
    CAGauge *gauge = r.gauge;
    if (!gaugedrawing::exists(gauge))
        return;
    double minimum = 0.0, maximum = 0.0;
    scaleRange(gauge, minimum, maximum);
    takeStoredExtremes(value, item);
    if (!drawingAllowed())
        return;
    const Shown v = converted(value, temperatureConversion(r.units));
    if (IsValidValue(v.current) && (v.current < minimum || v.current > maximum)) {
        // The scales were fitted to the values known then; one that leaves its scale fits the
        // scales again, so that its needle shows it instead of standing at the scale's end.
        ConfigureTemperatureIndicators(r.units == 1);
        // The refit may have moved the range, and the bands below need the new ends.
        scaleRange(gauge, minimum, maximum);
    }
    if (IsValidValue(v.current)) {
        // An earlier invalid reading may have set the length to 0, so it is restored before the
        // needle moves.
        if (blankInvalid)
            setNeedleShape(gauge, 0, 0.65);
        m_activeX.SetGaugeNeedleValue(gauge, 0, v.current);
        // The caption cuts the fraction, so 21.9 reads 21°, while the needle gets the full value.
        setCaption(gauge, 0, QStringLiteral("%1%2").arg(static_cast<int>(v.current)).arg(kDegree));
        m_activeX.SetGaugeAnnularRange(gauge, 0, 1, minimum, maximum, v.lowest, v.highest);
    } else if (blankInvalid) {
        setNeedleShape(gauge, 0, 0.0);
        setCaption(gauge, 0, QStringLiteral("---"));
    }
}

void CScreenModel::DrawGaugeAirTemp()
{
    gaugedrawing::guarded(
        "DrawGaugeAirTemp", [&] { drawTemperature(Dial::AirTemp, m_values->airTemp, 1, false); });
}

void CScreenModel::DrawGaugeDewpoint()
{
    gaugedrawing::guarded("DrawGaugeDewpoint",
        [&] { drawTemperature(Dial::Dewpoint, m_values->dewPoint, 4, false); });
}

void CScreenModel::DrawGaugeHeatIndex()
{
    gaugedrawing::guarded("DrawGaugeHeatIndex",
        [&] { drawTemperature(Dial::HeatIndex, m_values->heatIndex, 7, true); });
}

void CScreenModel::DrawGaugeWindChill()
{
    gaugedrawing::guarded("DrawGaugeWindChill", [&] {
        const bool trueWind = m_prefs.windChillSetting != 0;
        // The record and its item number in the history must be chosen by the same flag, or one
        // wind's extremes would land in the other's record.
        drawTemperature(Dial::WindChill,
            trueWind ? m_values->windChill.trueWind : m_values->windChill.apparent,
            trueWind ? 12 : 11, true);
    });
}

void CScreenModel::DrawGaugeHumidity()
{
    gaugedrawing::guarded("DrawGaugeHumidity", [&] {
        CAGauge *gauge = record(Dial::Humidity).gauge;
        if (!gaugedrawing::exists(gauge))
            return;
        double minimum = 0.0, maximum = 0.0;
        scaleRange(gauge, minimum, maximum);
        takeStoredExtremes(m_values->humidity, 8);
        if (!drawingAllowed())
            return;
        // Humidity has no unit to convert, hence the null function.
        const Shown v = converted(m_values->humidity, nullptr);
        if (!IsValidValue(v.current))
            return;
        m_activeX.SetGaugeNeedleValue(gauge, 0, v.current);
        setCaption(gauge, 0, QStringLiteral("%1%").arg(static_cast<int>(v.current)));
        m_activeX.SetGaugeAnnularRange(gauge, 0, 1, minimum, maximum, v.lowest, v.highest);
    });
}

void CScreenModel::DrawGaugeWaterSpeed()
{
    gaugedrawing::guarded("DrawGaugeWaterSpeed", [&] {
        GaugeView &r = record(Dial::WaterSpeed);
        CAGauge *gauge = r.gauge;
        if (!gaugedrawing::exists(gauge))
            return;
        double minimum = 0.0, maximum = 0.0;
        scaleRange(gauge, minimum, maximum);
        takeStoredExtremes(m_values->waterSpeed, 10);
        if (!drawingAllowed())
            return;
        const Shown v = speedShown(r.units, m_values->waterSpeed);
        if (IsValidValue(v.current)) {
            m_activeX.SetGaugeNeedleValue(gauge, 0, v.current);
            setCaption(gauge, 0, QString::asprintf("%0.1f", v.current));
            m_activeX.SetGaugeAnnularRange(gauge, 0, 1, minimum, maximum, v.lowest, v.highest);
        } else {
            // Only the caption shows that the speed is missing; needle and bands stay where they
            // were.
            setCaption(gauge, 0, QStringLiteral("--.-"));
        }
    });
}

// Speed and direction are handled separately: needle 0 and the bands move only with a valid speed,
// needle 1 only with a valid direction. Caption 8 combines the two.
void CScreenModel::drawWind(Dial g, ValueRecord &speed, int item)
{
    GaugeView &r = record(g);
    CAGauge *gauge = r.gauge;
    if (!gaugedrawing::exists(gauge))
        return;
    double minimum = 0.0, maximum = 0.0;
    scaleRange(gauge, minimum, maximum);
    takeStoredExtremes(speed, item);
    if (!drawingAllowed())
        return;
    const Shown v = speedShown(r.units, speed);
    const bool speedValid = IsValidValue(v.current);
    if (speedValid) {
        m_activeX.SetGaugeNeedleValue(gauge, 0, v.current);
        m_activeX.SetGaugeAnnularRange(gauge, 0, 1, minimum, maximum, v.lowest, v.highest);
    }

    QString text;
    double direction = 999999.0;
    bool onlyWhenChanged = true;
    if (g == Dial::AppWind) {
        direction = m_values->appWind.angleBow;
        // Both texts go in with one arg call, so neither is searched for place markers. An angle
        // of 270 at 12.34 reads "90°P 12.3".
        text = speedValid ? QStringLiteral("%1 %2").arg(
                   AngleText(direction, false), QString::asprintf("%0.1f", v.current))
                          : QStringLiteral("--- ---");
    } else {
        direction = g == Dial::TrueWind
            ? (m_prefs.compassUnits == 1 ? m_values->trueWind.dirMagnetic
                                         : m_values->trueWind.dirTrue)
            : m_values->waterWind.bowCopy;
        const QString point = CompassPointName(direction, true);
        // An invalid direction has already become dashes in point, so either half of the text can
        // be missing by itself.
        text = speedValid
            ? QStringLiteral("%1 %2").arg(point, QString::asprintf("%0.1f", v.current))
            : QStringLiteral("%1 ---").arg(point);
        onlyWhenChanged = g == Dial::TrueWind;
    }
    // Where onlyWhenChanged holds, the caption is read back first and an equal text is not written
    // again. The water wind caption is written each time without reading.
    if (!onlyWhenChanged || captionText(gauge, 8) != text)
        setCaption(gauge, 8, text);
    if (IsValidValue(direction))
        m_activeX.SetGaugeNeedleValue(gauge, 1, direction);
}

void CScreenModel::DrawGaugeAppWind()
{
    gaugedrawing::guarded(
        "DrawGaugeAppWind", [&] { drawWind(Dial::AppWind, m_values->appWind.speed, 13); });
}

void CScreenModel::DrawGaugeTrueWind()
{
    gaugedrawing::guarded(
        "DrawGaugeTrueWind", [&] { drawWind(Dial::TrueWind, m_values->trueWind.speed, 14); });
}

void CScreenModel::DrawGaugeWaterWind()
{
    gaugedrawing::guarded(
        "DrawGaugeWaterWind", [&] { drawWind(Dial::WaterWind, m_values->waterWind.speed, 15); });
}

void CScreenModel::DrawGaugeGPS()
{
    gaugedrawing::guarded("DrawGaugeGPS", [&] {
        CAGauge *gauge = record(Dial::GPS).gauge;
        if (!gaugedrawing::exists(gauge))
            return;
        double minimum = 0.0, maximum = 0.0;
        scaleRange(gauge, minimum, maximum);
        IntValueRecord &inView = m_values->satsInView;
        IntValueRecord &used = m_values->satsUsed;
        if (historyUsable()) {
            // The whole-number counterpart of takeStoredExtremes; the caller has already checked
            // that the history is usable.
            const auto take = [this](IntValueRecord &v, int item) {
                const int high = m_history->GetiHighValue(item);
                const int low = m_history->GetiLowValue(item);
                if (IsValidValue(high))
                    v.highest = high;
                if (IsValidValue(low))
                    v.lowest = low;
            };
            take(inView, 6);
            take(used, 5);
        }
        if (!drawingAllowed())
            return;
        const auto needle = [&](int index, const IntValueRecord &v, double length) {
            if (IsValidValue(v.current)) {
                // Length and width are set again each time because the invalid case sets both to
                // 0.
                setNeedleShape(gauge, index, length, 0.08);
                m_activeX.SetGaugeNeedleValue(gauge, index, v.current);
                setCaption(gauge, index, QString::number(v.current));
            } else {
                setNeedleShape(gauge, index, 0.0, 0.0);
                setCaption(gauge, index, QStringLiteral("---"));
            }
        };
        needle(0, inView, 0.65);
        needle(1, used, 0.45);
        // The bands follow the satellites in view only, and are drawn even when the current count
        // is invalid.
        m_activeX.SetGaugeAnnularRange(gauge, 0, 1, minimum, maximum,
            IsValidValue(inView.lowest) ? inView.lowest : kUnsetLow,
            IsValidValue(inView.highest) ? inView.highest : kUnsetHigh);
    });
}

// Pitch and roll share one dial: pitch has needle 1 and caption 3, roll needle 0 and caption 2.
// The needle takes the exact angle, the caption the rounded one.
void CScreenModel::DrawGaugePitch()
{
    gaugedrawing::guarded("DrawGaugePitch", [&] {
        CAGauge *gauge = record(Dial::PitchRoll).gauge;
        if (!gaugedrawing::exists(gauge) || !IsValidValue(m_values->pitch.current))
            return;
        m_activeX.SetGaugeNeedleValue(gauge, 1, m_values->pitch.current);
        setCaption(gauge, 3,
            QStringLiteral("%1%2").arg(RoundAttitude(m_values->pitch.current)).arg(kDegree));
    });
}

void CScreenModel::DrawGaugeRoll()
{
    gaugedrawing::guarded("DrawGaugeRoll", [&] {
        CAGauge *gauge = record(Dial::PitchRoll).gauge;
        if (!gaugedrawing::exists(gauge) || !IsValidValue(m_values->roll.current))
            return;
        m_activeX.SetGaugeNeedleValue(gauge, 0, m_values->roll.current);
        setCaption(gauge, 2,
            QStringLiteral("%1%2").arg(RoundAttitude(m_values->roll.current)).arg(kDegree));
    });
}

void CScreenModel::DrawGaugeBarometer()
{
    gaugedrawing::guarded("DrawGaugeBarometer", [&] {
        GaugeView &r = record(Dial::Barometer);
        if (!gaugedrawing::exists(r.gauge) || !IsValidValue(m_values->pressure.current))
            return;
        const double mbar = m_values->pressure.current;
        // Pressure is held in millibars: 1013.25 gives about 29.92 inches.
        const double inHg = mbar * 0.029529971444518;
        m_activeX.SetGaugeNeedleValue(r.gauge, 0, r.units == 1 || r.units == 2 ? mbar : inHg);
        // Always passes inches, since the reference needle's scale is in inches under either unit.
        DrawGaugeBarometerUserNeedle(inHg);
    });
}

// Places the reference needle once and then leaves it, so later pressures do not move it. It acts
// only when no reference is set yet or a restore is pending.
void CScreenModel::DrawGaugeBarometerUserNeedle(double inHg)
{
    gaugedrawing::guarded("DrawGaugeBarometerUserNeedle", [&] {
        CAGauge *gauge = record(Dial::Barometer).gauge;
        if (!gaugedrawing::exists(gauge))
            return;
        ReferenceNeedle &n = m_reference;
        const auto setNeedle = [&](double value) {
            // The reference needle is read against scale 1, so that scale is picked before the
            // value is set.
            gauge->putProperty(20, shortValue(1));
            m_activeX.SetGaugeNeedleValue(gauge, 1, value);
        };
        // 888888 marks a reference that is not set. The present pressure then becomes the
        // reference, with the time it was taken and no earlier positions.
        if (n.current == 888888.0) {
            n.restorePending = false;
            n.current = inHg;
            setNeedle(inHg);
            n.currentTime = currentTime();
            n.previous = n.older = 888888.0;
            n.previousTime = n.olderTime = n.currentTime;
        } else if (n.restorePending) {
            // Puts the kept reference back on the gauge without changing its value or time.
            // Clearing the flag makes this happen once, and the earlier positions are emptied.
            n.restorePending = false;
            setNeedle(n.current);
            n.previous = n.older = 888888.0;
            n.previousTime = n.olderTime = n.currentTime;
        }
    });
}
