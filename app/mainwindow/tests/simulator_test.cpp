// The built-in simulator: the values it makes up, the groups its options switch on, and the
// strip charts it fills.
#include "behaviourtestsupport.h"

#include "app/common/utilityconvert.h"
#include "instruments/strip.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace simulator_test {

using namespace mwtest;

namespace {

// In milliseconds. The chart checks divide it by 1000 first, as integers, because the chart times
// count whole seconds.
constexpr int64_t kStartMs = 1'797'215'415'000;
// The float 0.1f widened to double is about 0.1000000015. Writing 0.1 in the expectations would
// miss by 1.5e-9, more than the 1e-9 tolerance used below.
constexpr double kTenthF = static_cast<double>(0.1f);

// The window with its value operations recording what the simulator feeds them.
class SimDlg : public BehaviourDlg
{
public:
    using BehaviourDlg::BehaviourDlg;
    using Calls = std::vector<std::vector<double>>;

    // Keyed by the handler's name without "Notify"; an entry holds the argument lists in call
    // order. A key appears with the first call, so a count of 0 means the handler was not called.
    std::map<std::string, Calls> calls;
    std::map<int, std::vector<std::pair<double, double>>> points; // by gauge

    // Calls the timer handler directly, so no real time passes. The clock moves on after the tick:
    // the first step sees the start time, the second 100 ms later.
    void step(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            OnTimer(IDT_SIMULATOR);
            if (clock)
                clock->advance(100);
        }
    }
    // Throws if the handler was not called, so check the count first. The reference points into
    // the recorded list and may dangle after another step.
    const std::vector<double> &last(const std::string &name) { return calls.at(name).back(); }
    // Borrowed, not owned. While it is null, step() ticks without moving any clock.
    platform::FakeClock *clock = nullptr;

    // These overrides record and do not pass the value on, so the handlers they replace do not
    // run. Arguments are kept in parameter order, which the case table below relies on for its
    // indexes.
    void NotifyGPSCog(double t, double m) override { rec("Cog", { t, m }); }
    void NotifyGPSSogKts(double v) override { rec("Sog", { v }); }
    void NotifyHeading(double m, double t) override { rec("Heading", { m, t }); }
    void NotifyAirTempC(double v) override { rec("AirTemp", { v }); }
    void NotifyHeatIndexC(double v) override { rec("HeatIndex", { v }); }
    void NotifyWindSpeedAppKts(double v) override { rec("AppWindSpeed", { v }); }
    void NotifyWindDirAppTBow(double a) override { rec("AppWindAngle", { a }); }
    void NotifyWindSpeedTrueKts(double v) override { rec("TrueWindSpeed", { v }); }
    void NotifyWindDirTrueTNorth(double t, double m) override { rec("TrueWindDir", { t, m }); }
    void NotifyHumidityRel(double v) override { rec("Humidity", { v }); }
    void NotifyWindChillAppC(double v) override { rec("WindChillApp", { v }); }
    void NotifyWindChillTrueC(double v) override { rec("WindChillTrue", { v }); }
    void NotifyGPSNumSatsUsed(int v) override { rec("SatsUsed", { double(v) }); }
    void NotifyGPSNumSatsInView(int v) override { rec("SatsInView", { double(v) }); }
    void NotifyDewpointC(double v) override { rec("DewPoint", { v }); }
    void NotifyWaterSpeedKts(double v, uint8_t s) override { rec("WaterSpeed", { v, double(s) }); }
    void NotifyWaterDepth(const T_N2KWATERDEPTH *d) override
    {
        // The fields are copied out, so the record does not depend on how long the caller's
        // structure lives.
        rec("Depth",
            { double(d->validBits), double(d->sequenceId), d->depthFeet, d->depthMetres,
                d->offsetMetres });
    }
    void NotifyWaterTempC(double v) override { rec("WaterTemp", { v }); }
    void NotifyWindDirSpeedTrueTBow(double a, double v) override { rec("WaterWind", { a, v }); }
    void NotifyBarometricPressureBars(double v) override { rec("Barometer", { v }); }
    void NotifyAttPitchD(double v) override { rec("Pitch", { v }); }
    void NotifyAttRollD(double v) override { rec("Roll", { v }); }
    void NotifyRateOfTurnD(double v) override { rec("RateOfTurn", { v }); }

protected:
    // Turns seconds into plain days, 86400 becoming 1.0, so the tests can work out a chart's x
    // values by simple arithmetic.
    double TimeValue(uint32_t time) override { return time / 86400.0; }
    void AddStripPoint(Gauge gauge, double x, double y) override
    {
        // Points are kept here instead of being drawn, which lets the tests count them and read
        // their coordinates.
        points[int(gauge)].push_back({ x, y });
    }

private:
    void rec(const std::string &name, std::vector<double> args)
    {
        calls[name].push_back(std::move(args));
    }
};

class Simulator : public testing::Test
{
protected:
    void SetUp() override
    {
        // Links the fake clock to step(), so that time advances with the ticks.
        dlg.clock = &clock;
        // Answers the message box that SimulatorInitialize raises.
        prompter.answer(platform::MessageAnswer::Ok);
    }
    void start(uint32_t options)
    {
        // The simulating flag and the options are set before the initialisation, so that it starts
        // with the run already configured.
        dlg.m_simulating = true;
        dlg.ApplySimulatorOptions(options);
        dlg.SimulatorInitialize();
    }

    // Order matters here: members are destroyed in reverse, so the window goes first, while the
    // log, prompter and clock it uses still exist.
    platform::FakeClock clock { kStartMs };
    platform::ScopedClock scoped { clock };
    platform::ScriptedPrompter prompter;
    Log log;
    SimDlg dlg { log };
};

struct FirstStepCase
{
    const char *call;
    // Zero-based position in the recorded argument list.
    size_t argument;
    double expected;
};

// Values after a single tick, so most are one increment away from the starting value. Derived
// figures are written as their sum: a depth of 13 feet is 13 * 0.3048 = 3.9624 metres.
const FirstStepCase kFirstStepCases[] = {
    { "Cog", 0, 45.5 },
    { "Cog", 1, 30.5 },
    { "Sog", 0, 0 }, // starts at 90: past 19 it begins again at 0
    { "Heading", 0, 45.25 },
    { "Heading", 1, 60.25 },
    { "AirTemp", 0, 20 + kTenthF },
    { "AppWindSpeed", 0, 70 + kTenthF },
    { "AppWindAngle", 0, 270 },
    { "TrueWindSpeed", 0, 50 + kTenthF },
    { "TrueWindDir", 0, 280 },
    { "TrueWindDir", 1, 265 },
    { "Humidity", 0, 39.9 },
    { "DewPoint", 0, 17 - kTenthF },
    { "WaterSpeed", 0, 30 - kTenthF },
    { "WaterSpeed", 1, 255 },
    { "Depth", 0, 3 },
    { "Depth", 1, 255 },
    { "Depth", 2, 13 },
    { "Depth", 3, 13 * 0.3048 },
    { "Depth", 4, 0 },
    { "WaterTemp", 0, -2 },
    { "WaterWind", 0, 70 },
    { "WaterWind", 1, 50 - kTenthF },
    { "Barometer", 0, CUtilityConvert::InHg_to_MBar(30 - static_cast<double>(0.01f)) },
    { "Pitch", 0, 6 },
    { "Roll", 0, 14 },
    { "RateOfTurn", 0, 22 },
};

TEST_F(Simulator, FirstStepValues)
{
    start(CNimbrelDlg::SimRun | CNimbrelDlg::SimWeather | CNimbrelDlg::SimWater);
    dlg.step();
    for (const auto &c : kFirstStepCases) {
        // Must come before last(), which would throw for a handler that was not called.
        ASSERT_EQ(dlg.calls.count(c.call), 1u) << c.call;
        const auto &args = dlg.last(c.call);
        ASSERT_GT(args.size(), c.argument) << c.call;
        EXPECT_NEAR(args[c.argument], c.expected, 1e-9) << c.call << " " << c.argument;
    }
    EXPECT_EQ(dlg.calls.count("WindChillApp"), 0u); // warm weather
    dlg.step();
    // The speed went back to 0 on the first step, so the second shows one plain increment.
    EXPECT_NEAR(dlg.last("Sog")[0], kTenthF, 1e-12);
    // Whole-number values are compared exactly, as no rounding enters.
    EXPECT_EQ(dlg.last("AppWindAngle")[0], 269);
    EXPECT_EQ(dlg.last("TrueWindDir")[0], 279);
    EXPECT_EQ(dlg.last("Roll")[0], 18);
}

struct OptionsCase
{
    const char *name;
    uint32_t options;
    // Handlers that must have been called at least once within the run, and below those that must
    // not have been called at all.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

const OptionsCase kOptionsCases[] = {
    { "Plain", CNimbrelDlg::SimRun, { "AirTemp", "Barometer", "SatsUsed", "Pitch" },
        { "Humidity", "DewPoint", "HeatIndex", "WaterSpeed", "Depth", "WaterTemp", "WaterWind",
            "WindChillApp" } },
    { "Weather", CNimbrelDlg::SimRun | CNimbrelDlg::SimWeather,
        { "Humidity", "DewPoint", "HeatIndex" }, { "WaterSpeed", "WindChillApp" } },
    { "Water", CNimbrelDlg::SimRun | CNimbrelDlg::SimWater,
        { "WaterSpeed", "Depth", "WaterTemp", "WaterWind" }, { "Humidity", "HeatIndex" } },
    { "Cold", CNimbrelDlg::SimRun | CNimbrelDlg::SimCold | CNimbrelDlg::SimWeather,
        { "WindChillApp", "WindChillTrue" }, { "HeatIndex" } },
};

TEST_F(Simulator, OptionsChooseTheQuantities)
{
    for (const auto &c : kOptionsCases) {
        // A fresh window for each row, so calls from one set of options cannot satisfy the next.
        Log own;
        SimDlg d(own);
        d.m_simulating = true;
        d.ApplySimulatorOptions(c.options);
        // A hundred steps are needed for the heat index: warm air starts at 20 and gains about 0.1
        // a step, so it passes 27 only after some 70 steps. This window has no clock attached, so
        // time stands still.
        d.step(100);
        for (const auto &name : c.present)
            EXPECT_EQ(d.calls.count(name), 1u) << c.name << " " << name;
        for (const auto &name : c.absent)
            EXPECT_EQ(d.calls.count(name), 0u) << c.name << " " << name;
    }
}

TEST_F(Simulator, ColdWeatherRampsAndSetsWindChill)
{
    start(CNimbrelDlg::SimRun | CNimbrelDlg::SimCold);
    dlg.step();
    EXPECT_NEAR(dlg.last("AirTemp")[0], 20 - kTenthF, 1e-9); // starts at the top of -5..20
    // The wind chill begins at 0 and rises by a tenth, while the true figure keeps 2 degrees above
    // the apparent one.
    EXPECT_NEAR(dlg.last("WindChillApp")[0], kTenthF, 1e-9);
    EXPECT_NEAR(dlg.last("WindChillTrue")[0], kTenthF + 2, 1e-9);
    // Cold air ends heat-index mode before the wind chill is made up.
    dlg.m_groups.heatIndexMode = true;
    dlg.step();
    EXPECT_FALSE(dlg.m_groups.heatIndexMode);
    // Two steps, two values: the step that ended heat-index mode still produced its wind chill.
    EXPECT_EQ(dlg.calls["WindChillApp"].size(), 2u);
}

TEST_F(Simulator, WarmAirClimbsToThirtyFiveAndBackDrivingTheHeatIndex)
{
    start(CNimbrelDlg::SimRun | CNimbrelDlg::SimWeather);
    // Climbing from 20 to 35 by tenths takes about 150 steps and coming back as many, so 400 steps
    // cover a full round and part of the next climb.
    dlg.step(400);
    const auto &air = dlg.calls.at("AirTemp");
    const auto &heat = dlg.calls.at("HeatIndex");
    // Both start outside or at the far side of the expected range, so the first reading replaces
    // them.
    double highest = 0, lowest = 100;
    size_t heatIndex = 0;
    for (const auto &a : air) {
        highest = std::max(highest, a[0]);
        lowest = std::min(lowest, a[0]);
        // The heat list has no entry for steps at 27 or below, so its index moves only on warmer
        // readings. That pairs the two lists although their lengths differ.
        if (a[0] > 27) {
            ASSERT_LT(heatIndex, heat.size());
            EXPECT_EQ(heat[heatIndex++][0], a[0] + 15);
        }
    }
    // Nothing may be left over; an extra entry would mean a heat index was sent while the air was
    // too cool for one.
    EXPECT_EQ(heatIndex, heat.size());
    // The allowance is just over one step, since the ramp may turn slightly before or after its
    // limit.
    EXPECT_NEAR(highest, 35, 0.11);
    EXPECT_NEAR(lowest, 20, 0.11);
    EXPECT_GT(heat.size(), 100u);
}

TEST_F(Simulator, HeatIndexModeEndsWhenTheAirCools)
{
    start(CNimbrelDlg::SimRun);
    dlg.m_groups.heatIndexMode = true;
    // Cleared first, so that finding it set below proves that the step itself asked for the skin
    // change.
    dlg.m_skinChange = false;
    dlg.step();
    EXPECT_FALSE(dlg.m_groups.heatIndexMode);
    EXPECT_TRUE(dlg.m_skinChange);
}

TEST_F(Simulator, ApparentBowAngleCountsDownAndWraps)
{
    start(CNimbrelDlg::SimRun);
    dlg.step(273);
    const auto &angles = dlg.calls.at("AppWindAngle");
    // Index n holds the angle after n + 1 steps, 270 - n until it reaches 0. Index 270 is
    // therefore 0 and index 271 wraps to 359, not -1 or 360.
    EXPECT_EQ(angles[0][0], 270);
    EXPECT_EQ(angles[270][0], 0);
    EXPECT_EQ(angles[271][0], 359);
    EXPECT_EQ(angles[272][0], 358);
}

TEST_F(Simulator, StripChartsGetADayOfPointsInTheFirstHundredSteps)
{
    start(CNimbrelDlg::SimRun | CNimbrelDlg::SimWeather | CNimbrelDlg::SimWater
        | CNimbrelDlg::SimCold);
    dlg.step(100);
    for (Gauge g :
        { Gauge::AirTemp, Gauge::AppWind, Gauge::TrueWind, Gauge::Humidity, Gauge::WindChill,
            Gauge::GPS, Gauge::DewPoint, Gauge::WaterSpeed, Gauge::WaterWind, Gauge::Barometer })
        EXPECT_EQ(dlg.points[int(g)].size(), 100u) << int(g);
    // Further steps must add no points, as the chart is already full.
    dlg.step(50);
    EXPECT_EQ(dlg.points[int(Gauge::AirTemp)].size(), 100u);
    // Points lie on the wobble around each quantity's offset; GPS around the satellites in view.
    const auto &air = dlg.points[int(Gauge::AirTemp)];
    // One day before the clock's time, in days. Points lie 0.01 day apart, so a hundred of them
    // span the whole day.
    const double start = kStartMs / 1000 / 86400.0 - 1.0;
    EXPECT_NEAR(air[0].first, start + 0.01, 1e-9);
    // The wobble at the first point is 3 * cos(0.05) + 8 * sin(0.1), about 3.79, which puts the
    // air temperature near 53.79.
    EXPECT_NEAR(air[0].second, 50 + 3 * std::cos(0.05) + 8 * std::sin(0.1), 1e-9);
    const auto &gps = dlg.points[int(Gauge::GPS)];
    // The satellite count follows the parity of the whole day in x: at 20800.11 the day 20800 is
    // even, giving 7, and an odd day gives 8.
    const double inView = static_cast<int64_t>(gps[0].first) % 2 == 0 ? 7 : 8;
    EXPECT_NEAR(gps[0].second, inView + 3 * std::cos(0.05) + 8 * std::sin(0.1), 1e-9);
    // The count reported to the window has to agree with the one the chart point was built around.
    EXPECT_EQ(dlg.calls.at("SatsInView")[0][0], inView);
}

TEST_F(Simulator, StartsItsTimerAndSaysSo)
{
    start(CNimbrelDlg::SimRun);
    EXPECT_NE(dlg.m_timerSimulator, 0u);
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "THE TOLVEK NIMBREL IS CURRENTLY RUNNING IN SIMULATOR MODE");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Nimbrel");
    // The chart's time base is set by the initialisation, one day back, before any tick has run.
    EXPECT_NEAR(dlg.Simulator().stripBarometer, (kStartMs / 1000 - 24 * 3600) / 86400.0, 1e-9);
    dlg.StopClock();
    EXPECT_EQ(dlg.m_timerSimulator, 0u);
}

TEST_F(Simulator, OptionsApplyOnlyWhenTheSimulatorRuns)
{
    dlg.ApplySimulatorOptions(
        CNimbrelDlg::SimWeather | CNimbrelDlg::SimWater | CNimbrelDlg::SimHeater);
    // Without SimRun the other bits are ignored, even though they are set in the same call.
    EXPECT_FALSE(dlg.Groups().weather);
    EXPECT_FALSE(dlg.Records().heater.on);
    dlg.ApplySimulatorOptions(CNimbrelDlg::SimRun | CNimbrelDlg::SimWater | CNimbrelDlg::SimHeater);
    // Stays off because this call leaves out the weather bit, not because the options were
    // refused: water and heater do change.
    EXPECT_FALSE(dlg.Groups().weather);
    EXPECT_TRUE(dlg.Groups().water);
    EXPECT_TRUE(dlg.Records().heater.on);
}

// The whole road: the simulator's values through the window's own handlers onto the real screen.
class RealScreenDlg : public CNimbrelDlg
{
public:
    using CNimbrelDlg::m_simulating;
    using CNimbrelDlg::OnTimer;
    using CNimbrelDlg::SimulatorInitialize;
    using CNimbrelDlg::StopClock;
};

TEST(SimulatorOnTheScreen, FillsTheGaugesAndStripCharts)
{
    platform::FakeClock clock { kStartMs };
    platform::ScopedClock scoped { clock };
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    RealScreenDlg dlg;
    dlg.resize(CNimbrelDlg::kWidth, CNimbrelDlg::kHeight);
    dlg.m_simulating = true;
    dlg.ApplySimulatorOptions(CNimbrelDlg::SimRun | CNimbrelDlg::SimWeather);
    dlg.SimulatorInitialize();
    // The ticks come from the test alone: the window's own timer would add one whenever drawing
    // the steps takes longer than a step.
    dlg.StopClock();
    // More ticks than the 100 that add chart points, so the count below also shows that the chart
    // stops filling.
    for (int i = 0; i < 120; ++i) {
        dlg.OnTimer(CNimbrelDlg::IDT_SIMULATOR);
        clock.advance(100);
    }
    // Lets queued messages be handled before the screen is examined.
    platform::pumpMessages();
    EXPECT_TRUE(dlg.IsGaugeEnabled(Gauge::AirTemp));
    EXPECT_TRUE(dlg.IsGaugeEnabled(Gauge::Humidity));
    EXPECT_TRUE(dlg.IsGaugeEnabled(Gauge::GPS));
    EXPECT_TRUE(dlg.Groups().weather);
    // 120 tenths bring the air to about 32, still short of the turn at 35, so a plain sum holds.
    EXPECT_NEAR(dlg.Records().airTemp.current, 20 + 120 * kTenthF, 1e-6);
    auto *strip = dlg.findChild<CStrip *>(QStringLiteral("AirTempStrip"));
    // Stops the test here if no child has that name, since the next line uses the pointer.
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->pointCount(0), 100u);
    dlg.StopClock();
}

} // namespace

} // namespace simulator_test
