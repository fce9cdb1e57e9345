// The measurement records and the value handlers.
#include "mainwindowtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mwtest;

namespace {

// Checks how measurement records take in values and how the dialog's notification handlers pass
// values on to records, gauges, texts and layout flags. The first tests drive a record directly
// through Store and Advance. The later ones call a handler on a test dialog, then read the record
// it changed and the log of drawing and enabling calls the dialog writes. Log entries are compared
// as whole strings or by prefix, so their spelling and order count. Two tables run the same checks
// over many value sequences and quantities.
bool has(const Log &log, const std::string &entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// --- The record arithmetic ---------------------------------------------------------------------

struct StoreCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in its table and hold
    // no spaces or punctuation, as GoogleTest requires.
    const char *name;
    std::vector<double> values;
    double current, highest, lowest;
    // Whether a rise or a fall occurred anywhere in the sequence, not just at its last step.
    bool rising, falling;
};

// The values 888888 and 999999, and their negatives, are markers, not data. A marker becomes
// current but leaves the extremes alone and breaks the trend: after 10, 888888, 20 the extremes
// are 10 and 20, yet rising stays false because 20 directly follows a marker. The last row pins
// the limits, since 888887 and -888887 still count as data.
const StoreCase kStoreCases[] = {
    { "FirstValueIsBothExtremes", { 12.5 }, 12.5, 12.5, 12.5, false, false },
    { "RisingThenFallingKeepsBothFlags", { 10, 12, 11 }, 11, 12, 10, true, true },
    { "EqualValuesNoTrend", { 5, 5, 5 }, 5, 5, 5, false, false },
    { "NoDataIsCurrentButNoExtreme", { 888888 }, 888888, -999999, 999999, false, false },
    { "TimedOutIsCurrentButNoExtreme", { 10, 999999 }, 999999, 10, 10, false, false },
    { "NoTrendAcrossAMarker", { 10, 888888, 20 }, 20, 20, 10, false, false },
    { "NegativeMarkerIsNoLowest", { -5, -999999 }, -999999, -5, -5, false, false },
    { "JustInsideTheMarkersIsData", { -888887, 888887 }, 888887, 888887, -888887, true, false },
};

class ValueRecordStore : public testing::TestWithParam<StoreCase>
{
};

TEST_P(ValueRecordStore, ExtremesAndTrendTakeOnlyData)
{
    const auto &c = GetParam();
    ValueRecord r;
    // Store and Advance are called in pairs, so each value is compared with the one stored before
    // it. For 10, 12, 11 the second pass sets rising and the third sets falling without clearing
    // rising.
    for (double v : c.values) {
        r.Store(v);
        r.Advance();
    }
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.highest, c.highest);
    EXPECT_EQ(r.lowest, c.lowest);
    EXPECT_EQ(bool(r.rising), c.rising);
    EXPECT_EQ(bool(r.falling), c.falling);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueRecordStore, testing::ValuesIn(kStoreCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IntValueRecord, MarkersAreNoExtremes)
{
    IntValueRecord r;
    EXPECT_EQ(r.current, 888888);
    // The extremes of a new record start the wrong way round, highest far below lowest, so the
    // first data value replaces both, as 7 does below.
    EXPECT_EQ(r.highest, -999999);
    EXPECT_EQ(r.lowest, 999999);
    r.Store(7);
    r.Advance();
    // No Advance follows here, so the checks below see the effect of Store by itself.
    r.Store(999999);
    EXPECT_EQ(r.highest, 7);
    EXPECT_EQ(r.lowest, 7);
    EXPECT_FALSE(r.rising);
}

// --- The value handlers, by quantity ---------------------------------------------------------

class ValueHandlers : public testing::Test
{
protected:
    // Must stay declared before dlg, which is constructed with it; members are built in the order
    // of their declaration and destroyed in reverse.
    Log log;
    TestDlg dlg { log };
};

// One quantity: how to report it, where its record lies and what the dialog is expected to draw
// for it.
struct HandlerCase
{
    const char *name;
    void (*notify)(CNimbrelDlg &, double);
    // Returns a reference into the dialog's records, so one test body can read whichever record
    // the handler under test fills.
    const ValueRecord &(*record)(const MeasurementRecords &);
    Gauge gauge;
    // The number expected in the "Digital" log entry.
    int digital; // -1: none
    // True where the handler ignores a marker and current keeps the last data value; false where
    // the marker is stored as current.
    bool dropsInvalid;
};

// The lambdas capture nothing, so that they convert to plain function pointers. The record lambdas
// spell out their return type because a deduced one would be a value, which does not fit the
// pointer's type.
const HandlerCase kHandlerCases[] = {
    { "AirTemp", [](CNimbrelDlg &d, double v) { d.NotifyAirTempC(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.airTemp; },
        Gauge::AirTemp, 0, false },
    { "Pressure", [](CNimbrelDlg &d, double v) { d.NotifyBarometricPressureBars(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.pressure; },
        Gauge::Barometer, 2, false },
    { "DewPoint", [](CNimbrelDlg &d, double v) { d.NotifyDewpointC(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.dewPoint; },
        Gauge::DewPoint, 4, true },
    { "HeatIndex", [](CNimbrelDlg &d, double v) { d.NotifyHeatIndexC(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.heatIndex; },
        Gauge::HeatIndex, -1, true },
    { "Humidity", [](CNimbrelDlg &d, double v) { d.NotifyHumidityRel(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.humidity; },
        Gauge::Humidity, 6, true },
    { "WaterSpeed", [](CNimbrelDlg &d, double v) { d.NotifyWaterSpeedKts(v, 1); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.waterSpeed; },
        Gauge::WaterSpeed, 9, false },
    { "AppWind", [](CNimbrelDlg &d, double v) { d.NotifyWindSpeedAppKts(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.appWind.speed; },
        Gauge::AppWind, 1, false },
    { "TrueWind", [](CNimbrelDlg &d, double v) { d.NotifyWindSpeedTrueKts(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.trueWind.speed; },
        Gauge::TrueWind, 8, false },
    { "WaterWind", [](CNimbrelDlg &d, double v) { d.NotifyWindDirSpeedTrueTBow(45, v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.waterWind.speed; },
        Gauge::WaterWind, 10, false },
    { "Pitch", [](CNimbrelDlg &d, double v) { d.NotifyAttPitchD(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.pitch; }, Gauge::Pitch,
        -1, false },
    { "Roll", [](CNimbrelDlg &d, double v) { d.NotifyAttRollD(v); },
        [](const MeasurementRecords &r) -> const ValueRecord & { return r.roll; }, Gauge::Roll, -1,
        false },
};

// A fixture apart from ValueHandlers, since TEST_P needs one that carries a parameter.
class ValueHandler : public testing::TestWithParam<HandlerCase>
{
protected:
    Log log;
    TestDlg dlg { log };
};

TEST_P(ValueHandler, UpdatesRecordEnablesAndDrawsItsGauge)
{
    const auto &c = GetParam();
    // Set before the first report, because the digital read-outs checked below are expected in
    // this layout.
    dlg.m_screenLayout = 3;
    // Up, then down, to a last value between the other two: current, highest and lowest all
    // differ, so a mix-up between them shows.
    c.notify(dlg, 20);
    c.notify(dlg, 25);
    c.notify(dlg, 22);
    const auto &r = c.record(dlg.Records());
    EXPECT_EQ(r.current, 22);
    // Equal to current because the handler has already advanced the record, ready for the next
    // comparison.
    EXPECT_EQ(r.previous, 22);
    EXPECT_EQ(r.highest, 25);
    EXPECT_EQ(r.lowest, 20);
    EXPECT_TRUE(r.rising);
    EXPECT_TRUE(r.falling);
    EXPECT_TRUE(dlg.IsGaugeEnabled(c.gauge));
    // Three reports but one entry: the gauge is enabled by the first and not again by those that
    // follow.
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "Enable " + std::to_string(int(c.gauge)) + " 1"), 1);
    EXPECT_TRUE(has(log, "Draw " + std::to_string(int(c.gauge))));
    if (c.digital >= 0) {
        EXPECT_TRUE(has(log, "Digital " + std::to_string(c.digital)));
    }
}

TEST_P(ValueHandler, NoDigitalReadOutOutsideLayoutThree)
{
    const auto &c = GetParam();
    dlg.m_screenLayout = 1;
    c.notify(dlg, 20);
    for (const auto &entry : log)
        EXPECT_NE(entry.rfind("Digital", 0), 0u) << entry;
}

TEST_P(ValueHandler, MarkersAreDroppedOrKeptAsCurrentWithoutExtremes)
{
    const auto &c = GetParam();
    c.notify(dlg, 15);
    c.notify(dlg, 888888);
    const auto &r = c.record(dlg.Records());
    // With 15 reported first, a dropped marker leaves 15 and a stored one leaves 888888.
    EXPECT_EQ(r.current, c.dropsInvalid ? 15 : 888888);
    EXPECT_EQ(r.highest, 15);
    EXPECT_EQ(r.lowest, 15);
    c.notify(dlg, 20);
    // No trend across a marker; after a dropped marker the trend is from 15.
    EXPECT_EQ(bool(c.record(dlg.Records()).rising), c.dropsInvalid);
}

INSTANTIATE_TEST_SUITE_P(Quantities, ValueHandler, testing::ValuesIn(kHandlerCases),
    [](const auto &info) { return std::string(info.param.name); });

// --- Screen groups and heat-index mode -----------------------------------------------------------

TEST_F(ValueHandlers, HotAirWithoutWeatherGroupStaysInWindChillMode)
{
    dlg.NotifyAirTempC(30);
    EXPECT_FALSE(dlg.Groups().heatIndexMode);
    EXPECT_FALSE(dlg.m_skinChange);
}

TEST_F(ValueHandlers, HotAirWithWeatherGroupSwitchesToHeatIndex)
{
    // Humidity comes first because it turns on the weather group, without which 30 degrees does
    // not switch the mode, as the test above shows.
    dlg.NotifyHumidityRel(60);
    EXPECT_TRUE(dlg.Groups().weather);
    EXPECT_TRUE(dlg.m_relayout);
    dlg.NotifyAirTempC(30);
    EXPECT_TRUE(dlg.Groups().heatIndexMode);
    EXPECT_TRUE(dlg.m_skinChange);
    EXPECT_TRUE(has(log, "InvalidateGauge " + std::to_string(int(Gauge::WindChill))));
    // Cold air turns it off again.
    dlg.m_skinChange = false;
    // The flag was cleared just before, so finding it set again proves that this call changed the
    // mode back.
    dlg.NotifyAirTempC(5);
    EXPECT_FALSE(dlg.Groups().heatIndexMode);
    EXPECT_TRUE(dlg.m_skinChange);
}

TEST_F(ValueHandlers, HeatIndexWithoutWeatherGroupSetsGroupAndModeAtOnce)
{
    // A single report does here what otherwise takes humidity and then hot air: it sets the group
    // and the mode together.
    dlg.NotifyHeatIndexC(31);
    EXPECT_TRUE(dlg.Groups().weather);
    EXPECT_TRUE(dlg.Groups().heatIndexMode);
    EXPECT_TRUE(dlg.m_skinChange);
    EXPECT_TRUE(dlg.m_relayout);
}

TEST_F(ValueHandlers, NoDataDewPointChangesNothing)
{
    dlg.NotifyDewpointC(888888);
    EXPECT_FALSE(dlg.Groups().weather);
    EXPECT_FALSE(dlg.IsGaugeEnabled(Gauge::DewPoint));
    EXPECT_TRUE(log.empty());
    // Also the value a fresh record starts with.
    EXPECT_EQ(dlg.Records().dewPoint.current, 888888);
}

TEST_F(ValueHandlers, AirTempNoDataIsStoredAsCurrent)
{
    dlg.NotifyAirTempC(888888);
    EXPECT_EQ(dlg.Records().airTemp.current, 888888);
    EXPECT_EQ(dlg.Records().airTemp.highest, -999999);
    // No derived wind chill from a marker.
    EXPECT_EQ(dlg.Records().windChill.apparent.current, 888888);
}

TEST_F(ValueHandlers, TrendFlagsStayUntilReset)
{
    dlg.NotifyAirTempC(10);
    dlg.NotifyAirTempC(12);
    dlg.NotifyAirTempC(11);
    // A second rise after the fall; it must not clear falling.
    dlg.NotifyAirTempC(13);
    EXPECT_TRUE(dlg.Records().airTemp.rising);
    EXPECT_TRUE(dlg.Records().airTemp.falling);
    dlg.ResetRecords();
    EXPECT_FALSE(dlg.Records().airTemp.rising);
    EXPECT_FALSE(dlg.Records().airTemp.falling);
    EXPECT_EQ(dlg.Records().airTemp.current, 888888);
}

TEST_F(ValueHandlers, WindChillFollowsAirUntilTheSensorSendsOne)
{
    dlg.NotifyAirTempC(8);
    EXPECT_EQ(dlg.Records().windChill.apparent.current, 8);
    // Until a sensor value comes, the air temperature is copied to both wind chills.
    EXPECT_EQ(dlg.Records().windChill.trueWind.current, 8);
    dlg.NotifyWindChillAppC(3);
    EXPECT_TRUE(dlg.Records().windChill.fromSensor);
    dlg.NotifyAirTempC(9);
    EXPECT_EQ(dlg.Records().windChill.apparent.current, 3);
    // One sensor value for the apparent wind chill stops the copying for both, so this stays at 8
    // although the air is now 9.
    EXPECT_EQ(dlg.Records().windChill.trueWind.current, 8);
}

TEST_F(ValueHandlers, WindChillNoDataDoesNotMarkTheSensor)
{
    // A marker does not count as a sensor value, so the air temperature of 8 below still reaches
    // the wind chill.
    dlg.NotifyWindChillAppC(888888);
    EXPECT_FALSE(dlg.Records().windChill.fromSensor);
    dlg.NotifyAirTempC(8);
    EXPECT_EQ(dlg.Records().windChill.apparent.current, 8);
}

TEST_F(ValueHandlers, WaterWindRelayoutsOncePerRun)
{
    dlg.NotifyWindDirSpeedTrueTBow(30, 5);
    EXPECT_TRUE(dlg.Groups().water);
    EXPECT_TRUE(dlg.m_relayout);
    EXPECT_EQ(dlg.Records().waterWind.bowCopy, 30);
    dlg.m_relayout = false;
    dlg.m_groups.water = false; // as after a self-test that found no water sensor
    dlg.ResetRecords();
    // The first report's relayout is remembered outside the group flag and the records; neither
    // clearing the one nor resetting the other brings it back.
    dlg.NotifyWindDirSpeedTrueTBow(30, 6);
    EXPECT_FALSE(dlg.m_relayout);
    EXPECT_FALSE(dlg.Groups().water);
}

TEST_F(ValueHandlers, WaterWindMarkersAreNotStored)
{
    // In the table above a marker speed with an angle of 45 is kept as current. Here the angle is
    // a marker too: it is copied, but the speed record stays at its initial 888888 instead of
    // taking 999999.
    dlg.NotifyWindDirSpeedTrueTBow(999999, 999999);
    EXPECT_EQ(dlg.Records().waterWind.bowCopy, 999999);
    EXPECT_EQ(dlg.Records().waterWind.speed.current, 888888);
    EXPECT_FALSE(dlg.Groups().water);
}

TEST_F(ValueHandlers, SatellitesInViewUnchangedRedrawOnlyWhenDue)
{
    // Limits the log to draw entries, so its size counts redraws: one for the first 7, none for
    // the two repeats, one when a redraw is due, one for the change to 8.
    dlg.filter = { "Draw" };
    dlg.NotifyGPSNumSatsInView(7); // just enabled
    dlg.NotifyGPSNumSatsInView(7);
    dlg.NotifyGPSNumSatsInView(7);
    EXPECT_EQ(log.size(), 1u);
    dlg.redrawDue = true;
    dlg.NotifyGPSNumSatsInView(7);
    EXPECT_EQ(log.size(), 2u);
    dlg.redrawDue = false;
    dlg.NotifyGPSNumSatsInView(8);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ValueHandlers, PressureInInchesIsKeptInMillibars)
{
    dlg.NotifyBarometricPressureIn(30.0);
    // 30 inches become 1015.9164 millibars; the tolerance allows for rounding in the
    // multiplication.
    EXPECT_NEAR(dlg.Records().pressure.current, 30.0 * 33.86388, 1e-9);
    dlg.NotifyBarometricPressureIn(888888);
    // A marker is passed on unconverted; multiplied, it would no longer be recognised as one.
    EXPECT_EQ(dlg.Records().pressure.current, 888888);
    EXPECT_TRUE(has(log, "Alarm 1"));
}

TEST_F(ValueHandlers, ResetKeepsHeatIndexWaterSpeedRainZAzoreAndHeater)
{
    dlg.NotifyHeatIndexC(30);
    dlg.NotifyWaterSpeedKts(4, 1);
    T_WXIFRAINDATA rain;
    rain.item[0].value = 1.5;
    dlg.NotifyRain(&rain);
    const uint8_t states[8] = { 1, 2, 3, 0, 0, 0, 0, 0 };
    dlg.NotifyRSense(states);
    dlg.NotifyHeater(1, 2, false);
    dlg.NotifyAirTempC(20);
    dlg.NotifyGPSCog(10, 12);
    // Comes after reports of both kinds, those that survive a reset and those that return to their
    // initial values.
    dlg.ResetRecords();
    EXPECT_EQ(dlg.Records().heatIndex.current, 30);
    EXPECT_EQ(dlg.Records().waterSpeed.current, 4);
    EXPECT_EQ(dlg.Records().rain.values[0], 1.5);
    EXPECT_EQ(dlg.Records().zAzore.states[2], 3);
    EXPECT_EQ(dlg.Records().heater.first, 1);
    EXPECT_EQ(dlg.Records().airTemp.current, 888888);
    // The course goes back to 999999, not to the 888888 of the value records.
    EXPECT_EQ(dlg.Records().gps.cogTrue, 999999);
    EXPECT_FALSE(dlg.IsGaugeEnabled(Gauge::AirTemp));
}

TEST_F(ValueHandlers, RainKeepsFirstAndFourthOnlyBelowNoData)
{
    T_WXIFRAINDATA rain;
    rain.item[0].value = 2;
    rain.item[1].value = 3;
    rain.item[2].value = 4;
    rain.item[3].value = 5;
    dlg.NotifyRain(&rain);
    // The second report separates the items: the first and fourth keep 2 and 5 against a marker,
    // while the second takes 888888 as it comes.
    rain.item[0].value = 888888;
    rain.item[1].value = 888888;
    rain.item[3].value = 999999;
    dlg.NotifyRain(&rain);
    const auto &r = dlg.Records().rain.values;
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 888888);
    EXPECT_EQ(r[2], 4);
    EXPECT_EQ(r[3], 5);
}

TEST_F(ValueHandlers, PositionKeepsTheFirstMethodAndTellsChanges)
{
    dlg.filter = { "Text 4" };
    dlg.NotifyGPSPosition(45.5, -63.25, 2);
    // Same position, other method: the text is logged as unchanged (0) and the stored method stays
    // 2.
    dlg.NotifyGPSPosition(45.5, -63.25, 3);
    EXPECT_EQ(dlg.Records().gps.positionMethod, 2);
    EXPECT_EQ(log, (Log { "Text 4 1", "Text 4 0" }));
}

TEST_F(ValueHandlers, PitchTextChangesOnlyWithItsWholePart)
{
    dlg.filter = { "Text 5" };
    dlg.NotifyAttPitchD(2.2);
    // 2.2 and 2.7 share the whole part 2, so this logs 0; 3.1 logs 1 again.
    dlg.NotifyAttPitchD(2.7);
    dlg.NotifyAttPitchD(3.1);
    EXPECT_EQ(log, (Log { "Text 5 1", "Text 5 0", "Text 5 1" }));
}

TEST_F(ValueHandlers, WindSpeedsAskForTheCentreGauge)
{
    // Font assignments are let through as well, so the exact comparison below also proves that
    // none took place.
    dlg.filter = { "RedrawCenterGauge", "AssignCenterGaugeFonts" };
    dlg.NotifyWindSpeedAppKts(10);
    dlg.NotifyWindSpeedTrueKts(12);
    // Requests of one wake-up collapse into one redraw.
    dlg.ServiceCenterGauge();
    EXPECT_EQ(log, (Log { "RedrawCenterGauge" }));
    EXPECT_TRUE(dlg.IsGaugeEnabled(Gauge::Center));
}

} // namespace
