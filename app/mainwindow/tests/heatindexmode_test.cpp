// Which of heat index and wind chill the screen shows when the sensor sends one of them, the other
// or both: a minute of values as a weather station sends them, on a fake clock, with the data
// time-outs ticking once a second. Every turn of the mode costs a redraw of the whole skin.
#include "behaviourtestsupport.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mwtest;

namespace {

constexpr int64_t kModeStartMs = 1'797'215'415'000;
constexpr int kModeStepMs = 100;

enum class Order { WindChillFirst, HeatIndexFirst };

struct ModeCase
{
    const char *name;
    int heatIndexMs; // period; 0: the sensor does not send it
    int windChillMs; // apparent and true, one after the other
    Order order; // within a cycle where both are due
    double airTemp; // sent every half second, after the humidity
    bool storedMode; // the mode the preference brought
    bool expectedMode; // after the minute
    int mostSkinChanges;
    bool humidity = true; // sent before the air temperature; without it the heat index brings
                          // the weather group
};

const ModeCase kModeCases[] = {
    // Both arrive: the air decides, and mild air leaves the mode as it is.
    { "BothInMildAirWindChillFirst", 2000, 2000, Order::WindChillFirst, 18.5, false, false, 0 },
    { "BothInMildAirHeatIndexFirst", 2000, 2000, Order::HeatIndexFirst, 18.5, false, false, 0 },
    { "BothInMildAirKeepHeatIndex", 2000, 2000, Order::WindChillFirst, 18.5, true, true, 0 },
    { "BothInWarmAir", 2000, 2000, Order::WindChillFirst, 30, false, true, 1 },
    { "BothInWarmAirHeatIndexFirst", 2000, 2000, Order::HeatIndexFirst, 30, false, true, 1 },
    { "BothInColdAir", 2000, 2000, Order::HeatIndexFirst, 5, true, false, 1 },
    { "BothAtDifferentRates", 1000, 2500, Order::WindChillFirst, 20, false, false, 0 },
    // One alone decides, whatever the air.
    { "HeatIndexAlone", 2000, 0, Order::HeatIndexFirst, 18.5, false, true, 1 },
    { "HeatIndexAloneInColdAir", 2000, 0, Order::HeatIndexFirst, 5, false, true, 1 },
    { "WindChillAlone", 0, 2000, Order::WindChillFirst, 18.5, true, false, 1 },
    { "WindChillAloneInWarmAir", 0, 2000, Order::WindChillFirst, 30, true, false, 1 },
    // Neither: the air alone, as without these sensors.
    { "NeitherInWarmAir", 0, 0, Order::WindChillFirst, 30, false, true, 1 },
    { "NeitherInColdAir", 0, 0, Order::WindChillFirst, 5, true, false, 1 },
    // The heat index brings the weather group: it shows at once, and then the rules above hold.
    { "HeatIndexAloneBringsTheGroup", 2000, 0, Order::HeatIndexFirst, 18.5, false, true, 1, false },
    { "BothHeatIndexBringsTheGroup", 2000, 2000, Order::HeatIndexFirst, 18.5, false, true, 1,
        false },
    { "BothHeatIndexBringsTheGroupInColdAir", 2000, 2000, Order::HeatIndexFirst, 5, false, false, 2,
        false },
};

class HeatIndexMode : public testing::TestWithParam<ModeCase>
{
protected:
    // Runs the sensor for `ms` from now and returns how many skin changes the window asked for.
    int run(const ModeCase &c, int ms)
    {
        int changes = 0;
        const auto count = [&] {
            if (dlg.m_skinChange)
                ++changes;
            dlg.m_skinChange = false; // as the paint takes it
        };
        for (int t = 0; t < ms; t += kModeStepMs, m_elapsed += kModeStepMs) {
            const auto due = [&](int period) { return period > 0 && m_elapsed % period == 0; };
            if (due(500)) {
                if (c.humidity)
                    dlg.NotifyHumidityRel(60);
                dlg.NotifyAirTempC(c.airTemp);
                count();
            }
            const auto windChill = [&] {
                if (!due(c.windChillMs))
                    return;
                dlg.NotifyWindChillAppC(c.airTemp - 2);
                count();
                dlg.NotifyWindChillTrueC(c.airTemp - 1);
                count();
            };
            const auto heatIndex = [&] {
                if (!due(c.heatIndexMs))
                    return;
                dlg.NotifyHeatIndexC(c.airTemp + 1);
                count();
            };
            if (c.order == Order::WindChillFirst) {
                windChill();
                heatIndex();
            } else {
                heatIndex();
                windChill();
            }
            if (due(1000)) {
                dlg.ProcessDataTimeOuts();
                count();
            }
            clock.advance(kModeStepMs);
        }
        return changes;
    }

    void start(bool storedMode)
    {
        dlg.m_groups.heatIndexMode = storedMode;
        dlg.InitHeartBeats();
    }

    platform::FakeClock clock { kModeStartMs };
    platform::ScopedClock scoped { clock };
    Log log;
    BehaviourDlg dlg { log };
    int m_elapsed = 0;
};

TEST_P(HeatIndexMode, AMinuteOfValuesTurnsTheModeAtMostOnce)
{
    const auto &c = GetParam();
    start(c.storedMode);
    const int changes = run(c, 60'000);
    EXPECT_LE(changes, c.mostSkinChanges);
    EXPECT_EQ(dlg.Groups().heatIndexMode, c.expectedMode);
}

TEST_P(HeatIndexMode, OnNmea2000TheSameHolds)
{
    const auto &c = GetParam();
    dlg.UseStation().bus = WxBus2000;
    start(c.storedMode);
    const int changes = run(c, 60'000);
    EXPECT_LE(changes, c.mostSkinChanges);
    EXPECT_EQ(dlg.Groups().heatIndexMode, c.expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Sensors, HeatIndexMode, testing::ValuesIn(kModeCases),
    [](const auto &info) { return std::string(info.param.name); });

// A heat index while the weather group is absent sets the group and the mode in the same call,
// also in the first seconds after start, while a wind chill of the sensor may still come.
TEST_F(HeatIndexMode, AHeatIndexThatBringsTheWeatherGroupTurnsTheModeInTheSameCall)
{
    for (const int bus : { WxBus0183, WxBus2000 }) {
        SCOPED_TRACE(bus);
        dlg.UseStation().bus = bus;
        dlg.m_groups.weather = false;
        dlg.m_skinChange = false;
        start(false);
        dlg.NotifyHeatIndexC(30);
        EXPECT_TRUE(dlg.Groups().weather);
        EXPECT_TRUE(dlg.Groups().heatIndexMode);
        EXPECT_TRUE(dlg.m_skinChange);
    }
}

// When one of the two stops, the other decides once the first has stayed away for its data
// time-out; when it comes back, the air decides again.
TEST_F(HeatIndexMode, WhenOneStopsTheOtherDecides)
{
    start(false);
    ModeCase both { "", 2000, 2000, Order::WindChillFirst, 18.5, false, false, 0 };
    EXPECT_EQ(run(both, 20'000), 0);
    EXPECT_FALSE(dlg.Groups().heatIndexMode);

    ModeCase heatIndexOnly = both;
    heatIndexOnly.windChillMs = 0;
    EXPECT_EQ(run(heatIndexOnly, 9'000), 0); // the wind chill may still come
    EXPECT_EQ(run(heatIndexOnly, 6'000), 1);
    EXPECT_TRUE(dlg.Groups().heatIndexMode);

    EXPECT_EQ(run(both, 30'000), 0); // mild air keeps it
    EXPECT_TRUE(dlg.Groups().heatIndexMode);

    ModeCase windChillOnly = both;
    windChillOnly.heatIndexMs = 0;
    EXPECT_EQ(run(windChillOnly, 15'000), 1);
    EXPECT_FALSE(dlg.Groups().heatIndexMode);
}

void enableSentence(T_WX0183_ENABLES &table, int row, const char *name, int interval)
{
    EN_SENTENCE_T &r = table.record[row];
    std::memset(r.name, 0, sizeof r.name);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.flags = EN_SENTENCE_T::Enabled;
    r.interval = interval;
    if (table.count <= row)
        table.count = row + 1;
}

// On NMEA 0183 a heat index sent every 20 s is still arriving between its sentences, because the
// sentence's interval lengthens its data time-out: the wind chill in between does not take the
// mode back.
TEST_F(HeatIndexMode, OnNmea0183TheSentenceIntervalsSayWhatIsStillArriving)
{
    dlg.UseStation().bus = WxBus0183;
    enableSentence(dlg.m_enables0183, 0, "XDR", 20);
    enableSentence(dlg.m_enables0183, 1, "XDRA", 200);
    start(false);
    ModeCase slowHeatIndex { "", 20'000, 2000, Order::HeatIndexFirst, 30, false, true, 1 };
    EXPECT_LE(run(slowHeatIndex, 60'000), 1);
    EXPECT_TRUE(dlg.Groups().heatIndexMode);
}

} // namespace
