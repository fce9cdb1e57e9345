/*
 * Exercises the drawing half of the screen: values put into the measurement records come out as
 * needles, captions and bands on the dials, and stored samples come out as points on the charts.
 * The fixture configures the gauges for knots and Celsius and attaches a fake history; a test then
 * sets records, units and preferences, calls a draw or enable method, and reads a fresh copy of
 * the gauge model. Records, preferences and history are shared by all draws within a test, so a
 * later step builds on what an earlier one left. The values 999999 and 888888 stand for missing
 * data throughout. Scale fitting, compass names, day numbers and failure reports are checked as
 * well.
 */
#include "screentestfixture.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <map>

using namespace screenlayouts;

namespace {

constexpr QChar kDeg(0x00B0);

// Expected texts are written with '~' for the degree sign, so "21~" becomes 21 followed by the
// sign. A real tilde can't be expected this way, since each one is replaced.
QString deg(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('~'), kDeg);
}

// Stored extremes and samples by data item.
class FakeHistory : public ScreenHistory
{
public:
    // The high value comes first here, whereas set() in the fixture takes the lowest before the
    // highest.
    std::map<int, std::pair<double, double>> extremes; // item -> high, low
    std::map<int, std::vector<Sample>> samples;
    int lastMax = 0;
    std::uint32_t lastOldest = 0;
    int answerCount = -1; // when set, the count returned regardless of samples

    double GetdHighValue(int item) override
    {
        // An item without an entry answers with the missing-data value, which makes the drawing
        // keep the extremes already in the record.
        return extremes.count(item) ? extremes[item].first : 999999.0;
    }
    double GetdLowValue(int item) override
    {
        return extremes.count(item) ? extremes[item].second : 999999.0;
    }
    // The integer forms go through the virtual double forms, so a subclass that overrides only the
    // double form changes both.
    int GetiHighValue(int item) override { return static_cast<int>(GetdHighValue(item)); }
    int GetiLowValue(int item) override { return static_cast<int>(GetdLowValue(item)); }
    int GetLogData(int item, Sample *buffer, std::uint32_t oldest, int max) override
    {
        // The request is kept so that a test can check how many samples, and from what time on,
        // the chart asked for.
        lastMax = max;
        lastOldest = oldest;
        // Indexing an unknown item creates an empty list, so nothing is copied and the count is 0.
        const auto &list = samples[item];
        // The copy is limited to max, so the caller's buffer is not overrun. The list is not
        // filtered by oldest; a test has to supply samples of fitting age itself.
        const int n = std::min<int>(max, static_cast<int>(list.size()));
        std::copy_n(list.begin(), n, buffer);
        // A forced count changes the answer only, not what was copied, so it can claim far more
        // samples than the buffer received.
        return answerCount >= 0 ? answerCount : n;
    }
};

class DrawingFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Without a station interface, and with no simulation running, drawing moves no needle, so
        // the tests would see nothing.
        screen->preferences().stationInterface = true;
        // The screen works on this very object, so a test can fill history later without attaching
        // it again.
        screen->setHistory(&history);
        // The geometry pass comes before the unit passes, which then set the scales: 0 is knots,
        // false is Celsius. Tests needing other units run a pass again or write the units into the
        // gauge's record.
        screen->ConfigureGauges(true);
        screen->ConfigureSpeedIndicators(0);
        screen->ConfigureTemperatureIndicators(false);
        screen->ConfigurePressureIndicators();
    }

    MeasurementRecords &rec() { return screen->records(); }
    instruments::GaugeModel model(Dial g) { return gauge(g)->model(); }
    double needle(Dial g, int n) { return model(g).needles.at(n).value; }
    double length(Dial g, int n) { return model(g).needles.at(n).length; }
    QString caption(Dial g, int n) { return model(g).captions.at(n).text; }
    // Gives start and stop as a pair, so that both ends can be compared at once. Band 0 runs from
    // the scale's minimum to the lowest value, band 1 from the highest value to the maximum.
    std::pair<double, double> band(Dial g, int n)
    {
        const auto b = model(g).bands.at(n);
        return { b.start, b.stop };
    }
    static void set(ValueRecord &r, double current, double lowest, double highest)
    {
        r.current = current;
        r.lowest = lowest;
        r.highest = highest;
    }

    // Starts empty, so until a test adds entries the extremes in the records count.
    FakeHistory history;
};

// One measurement kind each: the record, the units of its gauge, the value, and what the gauge
// shows.
struct MeasureCase
{
    const char *name;
    Dial gauge;
    int units;
    // Hands out the record by reference so that the test can write into it; for the wind chill it
    // also picks which of the two records is meant.
    std::function<ValueRecord &(MeasurementRecords &)> record;
    double value;
    double needle;
    // Null leaves the caption unchecked, as for the wind gauges, whose texts have tests of their
    // own.
    const char *caption; // '~' stands for the degree sign
    // 0 shows the apparent record, 1 the trueWind record.
    int windChillSetting = 0;
};

// GoogleTest finds this overload through the parameter's namespace and prints the name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const MeasureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The lambdas state their reference return type; left to deduction they would return a copy, and
// the record would stay unwritten. Values are stored in Celsius and knots: 20.0 becomes 20 * 1.8 +
// 32 = 68, and 10 knots become 18.52 kph. Temperature and humidity captions drop the fraction
// towards zero, so 21.7 gives 21 and -3.8 gives -3, while speeds keep one decimal.
const MeasureCase kMeasureCases[] = {
    { "AirCelsius", Dial::AirTemp, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.airTemp; }, 21.7, 21.7, "21~" },
    { "AirFahrenheit", Dial::AirTemp, 1,
        [](MeasurementRecords &r) -> ValueRecord & { return r.airTemp; }, 20.0, 68.0, "68~" },
    { "AirBelowZero", Dial::AirTemp, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.airTemp; }, -3.8, -3.8, "-3~" },
    { "DewPoint", Dial::Dewpoint, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.dewPoint; }, 5.2, 5.2, "5~" },
    { "HeatIndex", Dial::HeatIndex, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.heatIndex; }, 30.4, 30.4, "30~" },
    { "HumidityTruncated", Dial::Humidity, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.humidity; }, 55.7, 55.7, "55%" },
    { "WindChillApparent", Dial::WindChill, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.windChill.apparent; }, -12.5, -12.5,
        "-12~", 0 },
    { "WindChillTrue", Dial::WindChill, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.windChill.trueWind; }, -20.0, -20.0,
        "-20~", 1 },
    { "WaterSpeedKnots", Dial::WaterSpeed, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.waterSpeed; }, 6.3, 6.3, "6.3" },
    { "WaterSpeedKph", Dial::WaterSpeed, 2,
        [](MeasurementRecords &r) -> ValueRecord & { return r.waterSpeed; }, 10.0, 18.52, "18.5" },
    { "AppWindMph", Dial::AppWind, 1,
        [](MeasurementRecords &r) -> ValueRecord & { return r.appWind.speed; }, 10.0, 11.50779,
        nullptr },
    { "TrueWindMps", Dial::TrueWind, 3,
        [](MeasurementRecords &r) -> ValueRecord & { return r.trueWind.speed; }, 10.0, 5.14,
        nullptr },
    { "WaterWindKnots", Dial::WaterWind, 0,
        [](MeasurementRecords &r) -> ValueRecord & { return r.waterWind.speed; }, 7.5, 7.5,
        nullptr },
};

class Measurements : public DrawingFixture, public ::testing::WithParamInterface<MeasureCase>
{
protected:
    // Maps a dial to its draw method, so that one test body serves all kinds. A new kind in the
    // table needs a case here too.
    void draw(Dial g)
    {
        switch (g) {
        case Dial::AirTemp:
            return screen->DrawGaugeAirTemp();
        case Dial::Dewpoint:
            return screen->DrawGaugeDewpoint();
        case Dial::HeatIndex:
            return screen->DrawGaugeHeatIndex();
        case Dial::Humidity:
            return screen->DrawGaugeHumidity();
        case Dial::WindChill:
            return screen->DrawGaugeWindChill();
        case Dial::WaterSpeed:
            return screen->DrawGaugeWaterSpeed();
        case Dial::AppWind:
            return screen->DrawGaugeAppWind();
        case Dial::TrueWind:
            return screen->DrawGaugeTrueWind();
        case Dial::WaterWind:
            return screen->DrawGaugeWaterWind();
        default:
            // FAIL returns from this function only; the calling test goes on, and its later checks
            // may fail as well.
            FAIL() << "no drawing for this gauge";
        }
    }
};

TEST_P(Measurements, NeedleAndCaptionInTheGaugesUnit)
{
    const MeasureCase &c = GetParam();
    screen->preferences().windChillSetting = c.windChillSetting;
    // The units go straight into the record without a unit pass, so the scale is still the one
    // from the set-up when drawing starts.
    screen->record(c.gauge).units = c.units;
    set(c.record(rec()), c.value, c.value, c.value);
    draw(c.gauge);
    // The tolerance allows for the rounded conversions in the table, such as 11.50779 mph for 10
    // knots.
    EXPECT_NEAR(needle(c.gauge, 0), c.needle, 1e-3);
    if (c.caption) {
        EXPECT_EQ(caption(c.gauge, 0), deg(c.caption));
    }
}

TEST_P(Measurements, BandsMarkTheDaysExtremesInTheSameUnit)
{
    const MeasureCase &c = GetParam();
    screen->preferences().windChillSetting = c.windChillSetting;
    screen->record(c.gauge).units = c.units;
    // Property 20 picks the scale whose minimum (23) and maximum (22) are read next. Both are read
    // before drawing, because a draw may fit the scale again.
    gauge(c.gauge)->putProperty(20, instruments::shortValue(0));
    const double minimum = instruments::toDouble(gauge(c.gauge)->getProperty(23));
    const double maximum = instruments::toDouble(gauge(c.gauge)->getProperty(22));
    set(c.record(rec()), c.value, c.value, c.value);
    draw(c.gauge);
    const double shown = needle(c.gauge, 0);
    // Lowest, highest and current are equal, so the two bands meet at the needle: 21.7 on a scale
    // of -30 to 50 gives -30 to 21.7 and 21.7 to 50. A value off the old scale is left out, as 68
    // Fahrenheit is on the Celsius scale, since the limits read above may no longer hold.
    if (shown > minimum && shown < maximum) {
        EXPECT_NEAR(band(c.gauge, 0).first, minimum, 1e-9);
        EXPECT_NEAR(band(c.gauge, 0).second, shown, 1e-3);
        EXPECT_NEAR(band(c.gauge, 1).first, shown, 1e-3);
        EXPECT_NEAR(band(c.gauge, 1).second, maximum, 1e-9);
    }
}

TEST_P(Measurements, NothingWithoutAStationInterfaceUnlessSimulating)
{
    const MeasureCase &c = GetParam();
    screen->preferences().windChillSetting = c.windChillSetting;
    screen->preferences().stationInterface = false;
    screen->record(c.gauge).units = c.units;
    set(c.record(rec()), c.value, c.value, c.value);
    // Recording starts after the set-up, so the writes made while configuring do not count.
    gauge(c.gauge)->setRecording(true);
    draw(c.gauge);
    // Property 77 is the needle's value; other calls by the draw method are allowed.
    for (const auto &call : gauge(c.gauge)->recordedCalls())
        EXPECT_NE(call.id, 77) << "a needle moved";
    // Simulation is enough by itself: the station interface is still off when the needle moves.
    screen->preferences().simulating = true;
    draw(c.gauge);
    EXPECT_NEAR(needle(c.gauge, 0), c.needle, 1e-3);
}

// The last argument names the cases. GoogleTest accepts only unique names of letters, digits and
// underscores, so a space in the table's name field would break the suite.
INSTANTIATE_TEST_SUITE_P(Kinds, Measurements, ::testing::ValuesIn(kMeasureCases),
    [](const auto &info) { return std::string(info.param.name); });

// A temperature beyond the scale fitted at start (wind chill -80..50 Fahrenheit) fits the scales
// again, so that its needle points at it rather than standing at the scale's end.
TEST_F(DrawingFixture, ATemperatureOffItsScaleFitsTheScaleAgain)
{
    // True selects Fahrenheit, both for the scale and for the units in the gauge's record.
    screen->ConfigureTemperatureIndicators(true);
    CAGauge *g = gauge(Dial::WindChill);
    // Reads the live gauge at each call. The scale is picked every time, because drawing may have
    // left another one selected.
    const auto range = [&] {
        g->putProperty(20, instruments::shortValue(0));
        return std::pair { instruments::toDouble(g->getProperty(23)),
            instruments::toDouble(g->getProperty(22)) };
    };
    ASSERT_EQ(range(), (std::pair { -80.0, 50.0 }));
    // The record holds Celsius, so 64 Fahrenheit goes in as about 17.8.
    const double celsius = (64.0 - 32.0) / 1.8;
    set(rec().windChill.apparent, celsius, celsius, celsius);
    screen->DrawGaugeWindChill();
    EXPECT_NEAR(needle(Dial::WindChill, 0), 64.0, 1e-9);
    EXPECT_EQ(caption(Dial::WindChill, 0), deg("64~"));
    // The span of 130 is kept and moved in tens: 64 lies 14 above 50, so both ends rise by 20,
    // from -80 and 50 to -60 and 70.
    EXPECT_EQ(range(), (std::pair { -60.0, 70.0 }));
    // A value within the scale leaves it as it is.
    set(rec().windChill.apparent, 10.0, 10.0, celsius);
    screen->DrawGaugeWindChill();
    EXPECT_EQ(range(), (std::pair { -60.0, 70.0 }));
}

TEST_F(DrawingFixture, StoredExtremesTakeThePlaceOfTheWindowsOwn)
{
    set(rec().airTemp, 20.0, 18.0, 22.0);
    // Item 1 is the air temperature's; 31 is the high and 4 the low.
    history.extremes[1] = { 31.0, 4.0 };
    screen->DrawGaugeAirTemp();
    // Drawing writes the stored extremes back into the record, replacing 22 and 18.
    EXPECT_EQ(rec().airTemp.highest, 31.0);
    EXPECT_EQ(rec().airTemp.lowest, 4.0);
    EXPECT_EQ(band(Dial::AirTemp, 0), std::make_pair(-30.0, 4.0));
    EXPECT_EQ(band(Dial::AirTemp, 1), std::make_pair(31.0, 50.0));
    // Simulating, the station's store is not asked.
    screen->preferences().simulating = true;
    history.extremes[1] = { 40.0, 0.0 };
    screen->DrawGaugeAirTemp();
    // The 31 is left from the earlier draw. Had the store been asked again, it would be 40.
    EXPECT_EQ(rec().airTemp.highest, 31.0);
}

// A store without extremes for the item keeps the window's, and no band floods the scale.
TEST_F(DrawingFixture, NoStoredExtremesKeepsTheWindowsOwnAndFloodsNoBand)
{
    set(rec().airTemp, 20.0, 18.0, 22.0);
    // The fake has no entry for the item and answers 999999, which must not replace the 18 in the
    // record.
    screen->DrawGaugeAirTemp();
    EXPECT_EQ(rec().airTemp.lowest, 18.0);
    EXPECT_EQ(band(Dial::AirTemp, 0), std::make_pair(-30.0, 18.0));
    set(rec().airTemp, 20.0, 999999.0, -999999.0);
    screen->DrawGaugeAirTemp();
    // With no extremes in the record either, both bands shrink to nothing at their own end of the
    // scale. Taking 999999 as the lowest value would instead have covered the whole dial.
    EXPECT_EQ(band(Dial::AirTemp, 0), std::make_pair(-30.0, -30.0));
    EXPECT_EQ(band(Dial::AirTemp, 1), std::make_pair(50.0, 50.0));
}

TEST_F(DrawingFixture, KphNeedleAndBandsOfTheApparentWind)
{
    // Replaces the knot scale from the set-up; the upper band later ends at this pass's maximum of
    // 160.
    screen->ConfigureSpeedIndicators(2);
    set(rec().appWind.speed, 20.0, 10.0, 30.0);
    screen->DrawGaugeAppWind();
    // Records stay in knots and each figure is multiplied by 1.852: 20 gives 37.04, 10 gives 18.52
    // and 30 gives 55.56.
    EXPECT_NEAR(needle(Dial::AppWind, 0), 37.04, 1e-6);
    EXPECT_NEAR(band(Dial::AppWind, 0).second, 18.52, 1e-6);
    EXPECT_NEAR(band(Dial::AppWind, 1).first, 55.56, 1e-6);
    EXPECT_EQ(band(Dial::AppWind, 1).second, 160.0);
}

TEST_F(DrawingFixture, InvalidValuesBlankTheGaugesThatSayNoData)
{
    set(rec().heatIndex, 999999.0, 20.0, 30.0);
    screen->DrawGaugeHeatIndex();
    // A length of zero is what hides the needle.
    EXPECT_EQ(length(Dial::HeatIndex, 0), 0.0);
    EXPECT_EQ(caption(Dial::HeatIndex, 0), "---");
    set(rec().windChill.apparent, 888888.0, 999999.0, -999999.0);
    screen->DrawGaugeWindChill();
    // 888888 counts as missing just as 999999 does.
    EXPECT_EQ(caption(Dial::WindChill, 0), "---");
    set(rec().waterSpeed, 999999.0, 1.0, 2.0);
    screen->DrawGaugeWaterSpeed();
    EXPECT_EQ(caption(Dial::WaterSpeed, 0), "--.-");
    // The air temperature keeps what it showed.
    set(rec().airTemp, 12.0, 12.0, 12.0);
    screen->DrawGaugeAirTemp();
    set(rec().airTemp, 999999.0, 12.0, 12.0);
    screen->DrawGaugeAirTemp();
    // Unlike the gauges above, this one writes nothing for a missing value, so the caption from
    // the draw with 12 remains.
    EXPECT_EQ(caption(Dial::AirTemp, 0), deg("12~"));
}

struct WindCase
{
    double angle;
    double speed;
    const char *caption;
};

TEST_F(DrawingFixture, ApparentWindCaptionCarriesTheSideOfTheBow)
{
    // Angles run from the bow through 360. Below 180 the side is S with the angle as it is; above,
    // it is P with 360 minus the angle, so 270 reads 90 P. Straight ahead and straight astern
    // carry no side. A missing angle blanks only itself, while a missing speed blanks both parts.
    // Speeds are rounded, so 5.26 reads 5.3.
    const WindCase cases[] = { { 35.0, 12.0, "35~S 12.0" }, { 270.0, 12.0, "90~P 12.0" },
        { 90.0, 5.26, "90~S 5.3" }, { 0.0, 3.0, "0~ 3.0" }, { 180.0, 3.0, "180~ 3.0" },
        { 999999.0, 3.0, "--- 3.0" }, { 35.0, 999999.0, "--- ---" } };
    for (const WindCase &c : cases) {
        rec().appWind.angleBow = c.angle;
        set(rec().appWind.speed, c.speed, 1.0, 20.0);
        screen->DrawGaugeAppWind();
        EXPECT_EQ(caption(Dial::AppWind, 8), deg(c.caption)) << c.angle;
        // 888888 is the lower of the two missing-data values, so this comparison leaves out both.
        if (c.angle < 888888.0) {
            // The needle takes the angle as stored, 270 and not the 90 of the caption.
            EXPECT_EQ(needle(Dial::AppWind, 1), c.angle);
        }
    }
}

TEST_F(DrawingFixture, TrueWindCaptionIsTheCompassPointOfTheChosenNorth)
{
    rec().trueWind.dirMagnetic = 20.0;
    rec().trueWind.dirTrue = 95.0;
    set(rec().trueWind.speed, 10.0, 5.0, 15.0);
    // 1 chooses the magnetic direction and 0 the true one. The two directions are set far apart,
    // at 20 and 95, so that a wrong choice shows in both the needle and the name.
    screen->preferences().compassUnits = 1;
    screen->DrawGaugeTrueWind();
    EXPECT_EQ(caption(Dial::TrueWind, 8), "NNE 10.0");
    EXPECT_EQ(needle(Dial::TrueWind, 1), 20.0);
    screen->preferences().compassUnits = 0;
    rec().trueWind.speed.current = 999999.0;
    screen->DrawGaugeTrueWind();
    // A missing speed leaves the direction standing here, whereas the apparent wind's caption
    // would lose both.
    EXPECT_EQ(caption(Dial::TrueWind, 8), "E ---");
    EXPECT_EQ(needle(Dial::TrueWind, 1), 95.0);
    // The water wind's caption names its bow-angle copy.
    rec().waterWind.bowCopy = 350.0;
    set(rec().waterWind.speed, 4.0, 4.0, 4.0);
    screen->DrawGaugeWaterWind();
    EXPECT_EQ(caption(Dial::WaterWind, 8), "N 4.0");
    EXPECT_EQ(needle(Dial::WaterWind, 1), 350.0);
}

TEST_F(DrawingFixture, CompassPointsAndAngleTexts)
{
    struct Point
    {
        double degrees;
        const char *shortName;
        const char *longName;
    };
    // Sixteen points of 22.5 degrees are centred on their direction, so the edges of N lie at
    // 11.25 and 348.75: 11 and 349 are still N, 12 and 348 are not. Slightly negative angles and
    // angles just over a full turn wrap round, -10 to 350 and 370 to 10. The last two entries are
    // too large for a direction and give dashes, even though 5000 is not a missing-data value.
    for (const Point &p : { Point { 0, "N", "NORTH" }, Point { 11, "N", "NORTH" },
             Point { 12, "NNE", "NNE" }, Point { 349, "N", "NORTH" }, Point { 348, "NNW", "NNW" },
             Point { 90, "E", "EAST" }, Point { 180, "S", "SOUTH" }, Point { 270, "W", "WEST" },
             Point { -10, "N", "NORTH" }, Point { 370, "N", "NORTH" },
             Point { 999999, "---", "---" }, Point { 5000, "---", "---" } }) {
        EXPECT_EQ(CScreenModel::CompassPointName(p.degrees, true), p.shortName) << p.degrees;
        EXPECT_EQ(CScreenModel::CompassPointName(p.degrees, false), p.longName) << p.degrees;
    }
    // The degree sign stays even when the angle is missing.
    EXPECT_EQ(CScreenModel::AngleText(999999.0, true), deg("---~"));
    // 360 - 200.5 = 159.5, and the fraction is dropped, not rounded.
    EXPECT_EQ(CScreenModel::AngleText(200.5, true), deg("159~P"));
}

TEST_F(DrawingFixture, SatellitesInViewAndInUse)
{
    rec().satsInView.current = 9;
    rec().satsInView.highest = 11;
    rec().satsInView.lowest = 4;
    rec().satsUsed.current = 6;
    screen->DrawGaugeGPS();
    EXPECT_EQ(needle(Dial::GPS, 0), 9.0);
    // Drawing a valid count also sets the needle's length, so a needle hidden earlier comes back
    // without a separate call.
    EXPECT_EQ(length(Dial::GPS, 0), 0.65);
    EXPECT_EQ(caption(Dial::GPS, 0), "9");
    EXPECT_EQ(needle(Dial::GPS, 1), 6.0);
    EXPECT_EQ(length(Dial::GPS, 1), 0.45);
    EXPECT_EQ(caption(Dial::GPS, 1), "6");
    // Both bands come from the satellites in view, lowest 4 and highest 11, on a scale of 0 to 12.
    EXPECT_EQ(band(Dial::GPS, 0), std::make_pair(0.0, 4.0));
    EXPECT_EQ(band(Dial::GPS, 1), std::make_pair(11.0, 12.0));
    // The two counts are handled separately; a missing one here hides needle 1 by length and
    // width.
    rec().satsUsed.current = 999999;
    screen->DrawGaugeGPS();
    EXPECT_EQ(length(Dial::GPS, 1), 0.0);
    EXPECT_EQ(model(Dial::GPS).needles[1].width, 0.0);
    EXPECT_EQ(caption(Dial::GPS, 1), "---");
}

TEST_F(DrawingFixture, PitchAndRollInWholeDegrees)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // Halves round away from zero, so -2.5 reads -3 and 2.5 reads 3, unlike the temperature
    // captions, which truncate. -0.04 must read 0 without a minus sign.
    for (const Case &c : { Case { -2.5, "-3~" }, Case { 2.46, "2~" }, Case { 2.5, "3~" },
             Case { -0.04, "0~" }, Case { 45.0, "45~" } }) {
        rec().pitch.current = c.value;
        // Roll gets the opposite sign, so that exchanging the two needles would be noticed. Pitch
        // moves needle 1 and roll needle 0.
        rec().roll.current = -c.value;
        screen->DrawGaugePitch();
        screen->DrawGaugeRoll();
        EXPECT_EQ(caption(Dial::PitchRoll, 3), deg(c.text)) << c.value;
        EXPECT_EQ(needle(Dial::PitchRoll, 1), c.value);
        EXPECT_EQ(needle(Dial::PitchRoll, 0), -c.value);
    }
    // An invalid value writes nothing.
    rec().pitch.current = 999999.0;
    screen->DrawGaugePitch();
    // 45 is the last case of the loop above, still standing after the missing value.
    EXPECT_EQ(needle(Dial::PitchRoll, 1), 45.0);
}

TEST_F(DrawingFixture, BarometerInItsUnitWithTheReferenceNeedleOnTheInchScale)
{
    // The clock stands still while scoped is alive; otherwise the reference time could differ from
    // the second read below.
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    rec().pressure.current = 1013.0;
    screen->record(Dial::Barometer).units = 1;
    screen->DrawGaugeBarometer();
    // Pressures are stored in millibars, so units 1 shows the record unchanged, while needle 1 is
    // in inches whatever the unit: 1013 gives about 29.91.
    EXPECT_EQ(needle(Dial::Barometer, 0), 1013.0);
    const double inHg = 1013.0 * 0.029529971444518;
    EXPECT_NEAR(needle(Dial::Barometer, 1), inHg, 1e-9);
    auto &reference = screen->referenceNeedle();
    EXPECT_NEAR(reference.current, inHg, 1e-9);
    // The first draw sets the reference itself, so there is no previous one yet and the field
    // holds the missing-data value.
    EXPECT_EQ(reference.previous, 888888.0);
    EXPECT_EQ(reference.currentTime, platform::wallSeconds());
    // Later pressures leave the reference where it is...
    rec().pressure.current = 1000.0;
    screen->record(Dial::Barometer).units = 0;
    screen->DrawGaugeBarometer();
    // Needle 0 follows the new pressure, 1000 giving about 29.53 inches.
    EXPECT_NEAR(needle(Dial::Barometer, 0), 1000.0 * 0.029529971444518, 1e-9);
    EXPECT_NEAR(needle(Dial::Barometer, 1), inHg, 1e-9);
    // ...unless a turn has to be undone.
    gauge(Dial::Barometer)->putProperty(66, instruments::shortValue(1));
    gauge(Dial::Barometer)->putProperty(77, instruments::doubleValue(30.5));
    // Needle 1 has just been moved to 30.5, as a turn would leave it. The flag makes the next draw
    // put it back to reference.current and then clears itself, so later draws leave the needle
    // alone again.
    reference.restorePending = true;
    screen->DrawGaugeBarometer();
    EXPECT_NEAR(needle(Dial::Barometer, 1), inHg, 1e-9);
    EXPECT_FALSE(reference.restorePending);
}

struct EnableCase
{
    const char *name;
    // A member function pointer fits in here; std::function calls it on the screen passed as the
    // first argument.
    std::function<void(CScreenModel &, bool)> enable;
    Dial gauge;
    // Only the needles listed are compared. The GPS list is empty, so switching that gauge on is
    // checked by its flag alone.
    std::vector<std::pair<int, double>> onLengths; // needle, length
    std::vector<std::pair<int, double>> offLengths;
    std::vector<std::pair<int, const char *>> offCaptions;
};

void PrintTo(const EnableCase &c, std::ostream *os)
{
    *os << c.name;
}

// Pitch and Roll share one dial and differ in their parts: needle 1 with caption 3, and needle 0
// with caption 2.
const EnableCase kEnableCases[] = {
    { "AirTemp", &CScreenModel::EnableAirTempGauge, Dial::AirTemp, { { 0, 0.65 } }, { { 0, 0 } },
        { { 0, "---" } } },
    { "Dewpoint", &CScreenModel::EnableDewpointGauge, Dial::Dewpoint, { { 0, 0.65 } }, { { 0, 0 } },
        { { 0, "---" } } },
    { "HeatIndex", &CScreenModel::EnableHeatIndexGauge, Dial::HeatIndex, { { 0, 0.65 } },
        { { 0, 0 } }, { { 0, "---" } } },
    { "Humidity", &CScreenModel::EnableHumidityGauge, Dial::Humidity, { { 0, 0.65 } }, { { 0, 0 } },
        { { 0, "---" } } },
    { "WaterSpeed", &CScreenModel::EnableWaterSpeedGauge, Dial::WaterSpeed, { { 0, 0.65 } },
        { { 0, 0 } }, { { 0, "---" } } },
    { "WindChill", &CScreenModel::EnableWindChillGauge, Dial::WindChill, { { 0, 0.65 } },
        { { 0, 0 } }, { { 0, "---" } } },
    { "AppWind", &CScreenModel::EnableAppWindGauge, Dial::AppWind, { { 0, 0.65 }, { 1, 0.36 } },
        { { 0, 0 }, { 1, 0 } }, { { 8, "--- ---" } } },
    { "TrueWind", &CScreenModel::EnableTrueWindGauge, Dial::TrueWind, { { 0, 0.65 }, { 1, 0.36 } },
        { { 0, 0 }, { 1, 0 } }, { { 8, "--- ---" } } },
    { "WaterWind", &CScreenModel::EnableWaterWindGauge, Dial::WaterWind,
        { { 0, 0.65 }, { 1, 0.36 } }, { { 0, 0 }, { 1, 0 } }, { { 8, "--- ---" } } },
    { "Barometer", &CScreenModel::EnableBarometerGauge, Dial::Barometer,
        { { 0, 0.65 }, { 1, 0.45 } }, { { 0, 0 }, { 1, 0 } }, { { 0, "--.--" } } },
    { "GPS", &CScreenModel::EnableGPSGauge, Dial::GPS, {}, { { 0, 0 }, { 1, 0 } },
        { { 0, "---" }, { 1, "---" } } },
    { "Pitch", &CScreenModel::EnablePitchGauge, Dial::PitchRoll, { { 1, 7 } }, { { 1, 0 } },
        { { 3, "--~" } } },
    { "Roll", &CScreenModel::EnableRollGauge, Dial::PitchRoll, { { 0, 7 } }, { { 0, 0 } },
        { { 2, "--~" } } },
};

class Enabling : public DrawingFixture, public ::testing::WithParamInterface<EnableCase>
{
};

TEST_P(Enabling, ShowsOrBlanksTheNeedlesAndStoresTheFlag)
{
    const EnableCase &c = GetParam();
    // Switching off comes first, so that the lengths checked after switching on must have been
    // written back and not just left from the configuration.
    c.enable(*screen, false);
    for (auto [n, l] : c.offLengths)
        EXPECT_EQ(length(c.gauge, n), l) << "needle " << n;
    for (auto [n, text] : c.offCaptions)
        EXPECT_EQ(caption(c.gauge, n), deg(text)) << "caption " << n;
    EXPECT_FALSE(screen->record(c.gauge).enabled);
    c.enable(*screen, true);
    for (auto [n, l] : c.onLengths)
        EXPECT_EQ(length(c.gauge, n), l) << "needle " << n;
    // Pitch or roll alone does not enable their common record, so that dial is left out here.
    if (c.gauge != Dial::PitchRoll) {
        EXPECT_TRUE(screen->record(c.gauge).enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(Gauges, Enabling, ::testing::ValuesIn(kEnableCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DrawingFixture, PitchAndRollRecordIsEnabledOnlyWithBoth)
{
    screen->EnablePitchGauge(true);
    EXPECT_FALSE(screen->record(Dial::PitchRoll).enabled);
    screen->EnableRollGauge(true);
    EXPECT_TRUE(screen->record(Dial::PitchRoll).enabled);
    // Clears the common record but leaves roll's own flag, so switching pitch on again would be
    // enough to restore it.
    screen->EnablePitchGauge(false);
    EXPECT_FALSE(screen->record(Dial::PitchRoll).enabled);
    EXPECT_TRUE(screen->rollEnabled());
    EXPECT_EQ(model(Dial::PitchRoll).needles[1].width, 0.0);
}

TEST_F(DrawingFixture, WindGaugesWithoutDataHideTheirCentreMarker)
{
    CAGauge *centre = gauge(Dial::Center);
    // Gives both markers a known inner radius. Property 44 picks the tick set that the following
    // writes go to, so it has to come first.
    for (int tickSet : { 2, 3 }) {
        centre->putProperty(44, instruments::shortValue(tickSet));
        centre->putProperty(33, instruments::doubleValue(0.28));
        centre->putProperty(37, instruments::doubleValue(2.5));
    }
    screen->EnableAppWindGauge(false);
    EXPECT_EQ(model(Dial::Center).tickSets[2].innerRadius, 2.5);
    // Tick set 2 belongs to the apparent wind and 3 to the true wind; the second must not change
    // until its own gauge is switched off.
    EXPECT_EQ(model(Dial::Center).tickSets[3].innerRadius, 0.28);
    screen->EnableTrueWindGauge(false);
    EXPECT_EQ(model(Dial::Center).tickSets[3].innerRadius, 2.5);
    // The water wind has no marker on the centre.
    centre->putProperty(44, instruments::shortValue(2));
    // Puts tick set 2 back, so that a write by the water wind gauge would show.
    centre->putProperty(33, instruments::doubleValue(0.28));
    screen->EnableWaterWindGauge(false);
    EXPECT_EQ(model(Dial::Center).tickSets[2].innerRadius, 0.28);
}

TEST_F(DrawingFixture, DisableAllLeavesPitchAndRollAlone)
{
    for (Dial g : { Dial::AirTemp, Dial::Barometer, Dial::GPS, Dial::WaterWind })
        screen->record(g).enabled = true;
    // Both halves are needed for the common record to be enabled before the call under test.
    screen->EnablePitchGauge(true);
    screen->EnableRollGauge(true);
    screen->DisableAllGauges();
    // The list also holds gauges that were not switched on above, so the call must leave those off
    // as well.
    for (Dial g : { Dial::AirTemp, Dial::Barometer, Dial::GPS, Dial::WaterWind, Dial::HeatIndex,
             Dial::Humidity, Dial::Dewpoint, Dial::WindChill, Dial::TrueWind, Dial::AppWind,
             Dial::WaterSpeed })
        EXPECT_FALSE(screen->record(g).enabled) << info(g).name;
    EXPECT_TRUE(screen->record(Dial::PitchRoll).enabled);
    // The needle must still be visible too; the flag alone would not show that it had been
    // blanked.
    EXPECT_EQ(length(Dial::PitchRoll, 0), 7.0);
}

// 2026-12-14 12:00:00 UTC.
constexpr std::int64_t kNoonMs = 1797249600000;

TEST_F(DrawingFixture, DayNumbers)
{
    // Set explicitly, so that the day numbers below do not depend on the preference's default.
    screen->preferences().gmtOffset = 0;
    // Days count from 1 at this second, and the time of day is the fraction: 6 hours later is
    // 1.25. The next line is 366 days on, hence 367, which requires the leap day to be counted.
    EXPECT_DOUBLE_EQ(screen->TimeValue(946684800), 1.0); // 2000-01-01 00:00
    EXPECT_DOUBLE_EQ(screen->TimeValue(978307200), 367.0); // 2001-01-01
    EXPECT_DOUBLE_EQ(screen->TimeValue(946684800 + 6 * 3600), 1.25);
    EXPECT_DOUBLE_EQ(screen->TimeValue(1078012800), 1521.0); // 2004-02-29
    // The time zone moves the local day: 2000-01-01 04:00 UTC at GMT-4 is local midnight.
    screen->preferences().gmtOffset = -4;
    // The offset is in hours and is added before the day is worked out; without it the result
    // would be about 1.17.
    EXPECT_DOUBLE_EQ(screen->TimeValue(946684800 + 4 * 3600), 1.0);
}

TEST_F(DrawingFixture, StripSpansTheChartTimeAndEndsNow)
{
    platform::FakeClock clock(kNoonMs);
    platform::ScopedClock scoped(clock);
    // Chart time is in hours while the axis counts days, so 24 gives a span of 1.0 and an oldest
    // time of 24 * 3600 seconds before now.
    screen->preferences().chartTime = 24;
    GaugeView &r = screen->record(Dial::AirTemp);
    r.units = 1;
    const std::uint32_t now = platform::wallSeconds();
    // A sample is a value and its time in seconds. All three lie within the chart's 24 hours.
    history.samples[1] = { { 20.0, now - 60 }, { 10.0, now - 3600 }, { 0.0, now - 7200 } };
    // The chart takes the place of a gauge the layout shows.
    layout(1, true, false);
    // If the gauge were hidden from the start, the check that drawing hides it would prove
    // nothing.
    ASSERT_TRUE(shown(r.gauge));
    screen->DrawStrip(r);
    EXPECT_EQ(r.gaugeViewFlag, GaugeView::Hide);
    EXPECT_EQ(r.stripViewFlag, GaugeView::Show);
    EXPECT_TRUE(shown(r.strip));
    EXPECT_FALSE(shown(r.gauge));
    const auto m = r.strip->model();
    EXPECT_DOUBLE_EQ(m.span, 1.0);
    // The axis position is the current time as a day number, not the time of the newest sample.
    EXPECT_DOUBLE_EQ(m.position, screen->TimeValue(now));
    EXPECT_EQ(history.lastMax, 5000);
    EXPECT_EQ(history.lastOldest, now - 24 * 3600);
    ASSERT_EQ(r.strip->pointCount(0), 3u);
    // Celsius into the gauge's Fahrenheit.
    std::vector<double> ys;
    for (const QPointF &p : m.pens[0].points)
        ys.push_back(p.y());
    // Sorting makes the check independent of the order in which points are added. 0, 10 and 20
    // Celsius give 32, 50 and 68.
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<double> { 32.0, 50.0, 68.0 }));
    // A reload starts afresh.
    screen->DrawStrip(r);
    // If a second draw kept the old points there would be 6.
    EXPECT_EQ(r.strip->pointCount(0), 3u);
}

TEST_F(DrawingFixture, StripConversionsByDataItem)
{
    platform::FakeClock clock(kNoonMs);
    platform::ScopedClock scoped(clock);
    const std::uint32_t now = platform::wallSeconds();
    struct Case
    {
        Dial gauge;
        int item;
        int units;
        double stored;
        double shown;
    };
    // The data item decides what the stored figure means: item 2 is in inches and item 3 in
    // millibars, so the same unit may or may not need a conversion. 30 inches give about 1015.9 in
    // units 1, and 1000 millibars about 29.53 in units 0. Satellites and humidity stay as stored
    // whatever their units code.
    for (const Case &c : { Case { Dial::Barometer, 2, 1, 30.0, 30.0 * 33.86388 },
             Case { Dial::Barometer, 2, 0, 30.0, 30.0 },
             Case { Dial::Barometer, 3, 0, 1000.0, 1000.0 * 0.029529971444518 },
             Case { Dial::Barometer, 3, 2, 1000.0, 1000.0 },
             Case { Dial::AppWind, 13, 2, 10.0, 18.52 }, Case { Dial::GPS, 5, 1, 7.0, 7.0 },
             Case { Dial::Humidity, 8, 1, 50.0, 50.0 } }) {
        GaugeView &r = screen->record(c.gauge);
        // The item chooses both the samples to ask for and the conversion, so it is set before
        // drawing.
        r.dataItem = c.item;
        r.units = c.units;
        history.samples[c.item] = { { c.stored, now - 10 } };
        screen->DrawStrip(r);
        // Has to stop the test on failure, because front() needs a point. The count stays 1 though
        // the barometer is drawn four times, as each draw clears the chart.
        ASSERT_EQ(r.strip->pointCount(0), 1u);
        EXPECT_NEAR(r.strip->model().pens[0].points.front().y(), c.shown, 1e-9) << c.item;
    }
}

TEST_F(DrawingFixture, StripWithoutHistoryOrWhileSimulatingHasOnlyItsAxis)
{
    platform::FakeClock clock(kNoonMs);
    platform::ScopedClock scoped(clock);
    const std::uint32_t now = platform::wallSeconds();
    // A sample is ready, so an empty chart shows that the store was not asked.
    history.samples[14] = { { 5.0, now - 10 } };
    GaugeView &r = screen->record(Dial::TrueWind);
    screen->preferences().simulating = true;
    screen->DrawStrip(r);
    EXPECT_EQ(r.strip->pointCount(0), 0u);
    screen->preferences().simulating = false;
    // Drawing with no history attached is allowed: no points appear, but the axis is still set.
    screen->setHistory(nullptr);
    screen->DrawStrip(r);
    EXPECT_EQ(r.strip->pointCount(0), 0u);
    EXPECT_DOUBLE_EQ(r.strip->model().position, screen->TimeValue(now));
    // A store that claims more samples than the buffer holds is cut to the buffer.
    screen->setHistory(&history);
    // The answer exceeds the 5000 samples requested, and a loop trusting it would read past the
    // buffer.
    history.answerCount = 100000;
    screen->DrawStrip(r);
    EXPECT_LE(r.strip->pointCount(0), 5000u);
}

TEST_F(DrawingFixture, WhileSimulatingAChartKeepsThePointsTheSimulatorGaveIt)
{
    platform::FakeClock clock(kNoonMs);
    platform::ScopedClock scoped(clock);
    screen->preferences().simulating = true;
    screen->preferences().chartTime = 3;
    GaugeView &r = screen->record(Dial::AirTemp);
    // The points added below lie between 0.115 and 0.005 days before now, all within the 3 hours,
    // or 0.125 days, that the chart shows.
    const double now = screen->TimeValue(platform::wallSeconds());
    // As the simulator back-fills a chart that still shows its gauge.
    for (int i = 1; i <= 12; ++i)
        r.strip->callMethod(CStrip::MethodAddPoint,
            { instruments::shortValue(0), instruments::doubleValue(now - 0.125 + i * 0.01),
                instruments::doubleValue(20.0 + i) });
    screen->DrawStrip(r);
    // With live data a draw first clears the chart; here that would lose points which no store can
    // supply again.
    EXPECT_EQ(r.strip->pointCount(0), 12u);
    const auto m = r.strip->model();
    EXPECT_DOUBLE_EQ(m.span, 0.125);
    EXPECT_DOUBLE_EQ(m.position, now);
}

struct ScaleCase
{
    // False passes a null pointer in place of the record.
    bool record;
    double current, lowest, highest;
    // With 1 the record is used as it is; with 4 it is turned from Celsius into Fahrenheit before
    // the comparison.
    unsigned conversion;
    double defaultMaximum, defaultMinimum;
    double maximum, minimum;
};

TEST(CalculateBestScale, ShiftsTheDefaultSpanToTheRecord)
{
    // The span stays and both ends move by the same multiple of ten. 55.3 over 50 moves them by
    // 10, to 60 and -20; 60.0, exactly ten over, moves them by 20, so the value does not sit on
    // the end. A highest of exactly 50 moves nothing. Missing extremes are ignored and the current
    // value is used: 60 Celsius is 140, 15 over 125, giving 145 and -5. Without a record the
    // defaults lose their fractions.
    const ScaleCase cases[] = {
        { false, 0, 0, 0, 1, 50.7, -30.2, 50, -30 },
        { true, 20, -30, 50, 1, 50, -30, 50, -30 },
        { true, 20, 10, 55.3, 1, 50, -30, 60, -20 },
        { true, 20, 10, 60.0, 1, 50, -30, 70, -10 },
        { true, 20, -31, 30, 1, 50, -30, 40, -40 },
        { true, 20, 999999, -999999, 4, 125, -25, 125, -25 },
        { true, 999999, 999999, -999999, 1, 50, -30, 50, -30 },
        { true, 55, 999999, -999999, 1, 50, -30, 60, -20 },
        { true, 60, 999999, -999999, 4, 125, -25, 145, -5 },
    };
    for (const ScaleCase &c : cases) {
        ValueRecord r;
        r.current = c.current;
        r.lowest = c.lowest;
        r.highest = c.highest;
        // No case expects 0, so an output left unwritten would fail.
        double maximum = 0, minimum = 0;
        CScreenModel::CalculateBestScale(c.record ? &r : nullptr, c.conversion, c.defaultMaximum,
            c.defaultMinimum, maximum, minimum);
        EXPECT_EQ(maximum, c.maximum) << c.current << ' ' << c.lowest << ' ' << c.highest;
        EXPECT_EQ(minimum, c.minimum) << c.current << ' ' << c.lowest << ' ' << c.highest;
    }
}

TEST_F(DrawingFixture, UnitPassesSetScalesAndRecordUnits)
{
    screen->ConfigureSpeedIndicators(2);
    for (Dial g : { Dial::AppWind, Dial::TrueWind, Dial::WaterWind, Dial::WaterSpeed }) {
        EXPECT_EQ(screen->record(g).units, 2);
        EXPECT_EQ(model(g).scales[0].maximum, 160.0);
        EXPECT_EQ(model(g).tickSets[0].step, 16.0);
        EXPECT_EQ(strip(g)->model().pens[0].rangeUpper, 160.0);
    }
    // The extremes have to be in place before the pass, which fits the scale to them: 55.3 moves
    // -30 to 50 up to -20 to 60.
    rec().airTemp.highest = 55.3;
    rec().airTemp.lowest = 10.0;
    screen->ConfigureTemperatureIndicators(false);
    EXPECT_EQ(model(Dial::AirTemp).scales[0].maximum, 60.0);
    EXPECT_EQ(model(Dial::AirTemp).scales[0].minimum, -20.0);
    // The chart reaches 5 beyond the dial's scale at both ends.
    EXPECT_EQ(strip(Dial::AirTemp)->model().pens[0].rangeUpper, 65.0);
    EXPECT_EQ(strip(Dial::AirTemp)->model().pens[0].rangeLower, -25.0);
    screen->ConfigureTemperatureIndicators(true);
    EXPECT_EQ(screen->record(Dial::WindChill).units, 1);
    EXPECT_EQ(model(Dial::WindChill).scales[0].maximum, 50.0);
    EXPECT_EQ(model(Dial::WindChill).scales[0].minimum, -80.0);
    // The pressure pass takes no argument and reads the unit from this record.
    screen->record(Dial::Barometer).units = 1;
    screen->ConfigurePressureIndicators();
    EXPECT_EQ(model(Dial::Barometer).scales[0].minimum, 934.0);
    EXPECT_EQ(model(Dial::Barometer).tickSets[0].step, 50.0);
    EXPECT_EQ(model(Dial::Barometer).tickSets[0].labelFont, 1);
}

// A failing source of extremes ends that one drawing with a report; the gauge keeps its look.
TEST_F(DrawingFixture, AFailureIsReportedAndTheGaugeKeepsItsLook)
{
    // Only the high value throws, so the failure comes while the drawing is collecting its
    // extremes.
    class Throwing : public FakeHistory
    {
    public:
        double GetdHighValue(int) override { throw std::runtime_error("store"); }
    } throwing;
    set(rec().airTemp, 12.0, 12.0, 12.0);
    // Draws once with the working store, so that there is a known look to keep.
    screen->DrawGaugeAirTemp();
    screen->setHistory(&throwing);
    // Created after the first draw, so it sees only what the failing one reports.
    platform::DebugOutputCapture capture;
    set(rec().airTemp, 30.0, 12.0, 30.0);
    screen->DrawGaugeAirTemp();
    // The draw method catches the exception and reports it under its own name; were it to escape,
    // the test would end here.
    EXPECT_TRUE(capture.contains("EXCEPTION THROWN: CNimbrelDlg::DrawGaugeAirTemp\n"));
    // The record already says 30, but the needle still shows the 12 of the earlier draw.
    EXPECT_EQ(needle(Dial::AirTemp, 0), 12.0);
}

} // namespace
