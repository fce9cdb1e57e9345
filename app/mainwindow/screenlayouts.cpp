/*
 * Holds the fixed tables of gauges, knobs, buttons and label controls, and computes where the
 * dials, strips and labels stand in each of three screen layouts. planLayout picks a builder,
 * which fills a fresh Plan from the layout's coordinates and the groups present, weather and
 * water. Each builder lists every dial, marking those without a place or group as Hidden, so a
 * plan describes the whole screen and not just changes. Nothing is kept between calls; the tables
 * are constant and handed out as views.
 */
#include "app/mainwindow/screenlayouts.h"

#include <stdexcept>

namespace screenlayouts {

namespace {

using G = Dial;
using V = Visibility;

// The rows must follow the order of the Dial values, because info() uses the value as an index; a
// row out of place would hand back another dial's data. A dial without a strip has a null strip
// name, 0 as its second number and -1 as its last.
constexpr GaugeInfo kGauges[GaugeCount] = {
    { G::AirTemp, "AirTempGauge", "AirTempStrip", 1038, 1028, 1 },
    { G::AppWind, "AppWindGauge", "AppWindStrip", 1037, 1032, 13 },
    { G::Barometer, "BarometerGauge", "BarometerStrip", 1048, 1053, 2 },
    { G::Center, "CenterGauge", nullptr, 1039, 0, -1 },
    { G::Clock, "ClockGauge", nullptr, 1040, 0, -1 },
    { G::Dewpoint, "DewpointGauge", "DewpointStrip", 1043, 1034, 4 },
    { G::GPS, "GPSGauge", "GPSStrip", 1047, 1052, 5 },
    { G::HeatIndex, "HeatIndexGauge", "HeatIndexStrip", 1045, 1059, 7 },
    { G::Humidity, "HumidityGauge", "HumidityStrip", 1044, 1031, 8 },
    { G::PitchRoll, "PitchRollGauge", nullptr, 1448, 0, -1 },
    { G::TrueWind, "TrueWindGauge", "TrueWindStrip", 1046, 1033, 14 },
    { G::WaterWind, "WaterWindGauge", "WaterWindStrip", 1041, 1050, 15 },
    { G::WaterSpeed, "WaterSpeedGauge", "WaterSpeedStrip", 1042, 1035, 10 },
    { G::WindChill, "WindChillGauge", "WindChillStrip", 1054, 1051, 11 },
};

// Rectangles are x, y, width, height. The first nine knobs stack down the left at x 20 and the
// last two stand at x 848; TimeZone and StripTime are 96 high instead of 60, so moving one means
// checking the gap to its neighbours.
const KnobInfo kKnobs[KnobCount] = {
    { Knob::SpeedUnits, "SpeedUnits", 1014, "01", QRect(20, 116, 152, 60) },
    { Knob::Theme, "Theme", 1015, "02", QRect(20, 182, 152, 60) },
    { Knob::TempUnits, "TempUnits", 1016, "03", QRect(20, 248, 152, 60) },
    { Knob::CenterOrient, "CenterOrient", 1017, "04", QRect(20, 312, 152, 60) },
    { Knob::Compass, "Compass", 1018, "05", QRect(20, 374, 152, 60) },
    { Knob::BarometerUnits, "BarometerUnits", 1021, "06", QRect(20, 436, 152, 60) },
    { Knob::WindChillRef, "WindChillRef", 1022, "07", QRect(20, 500, 152, 60) },
    { Knob::TimeZone, "TimeZone", 1020, "08", QRect(20, 564, 152, 96) },
    { Knob::StripTime, "StripTime", 1019, "09", QRect(20, 668, 152, 96) },
    { Knob::HeatLamp, "HeatLamp", 1026, "10", QRect(848, 158, 152, 60) },
    { Knob::DistanceUnits, "DistanceUnits", 1023, "11", QRect(848, 248, 152, 60) },
};

// An empty QRect gives the button no place in this table.
const ButtonInfo kButtons[ButtonCount] = {
    { 1058, QRect(840, 4, 78, 38) },
    { 1056, QRect(940, 4, 34, 24) },
    { 1055, QRect(978, 4, 34, 24) },
    { 1049, QRect(840, 46, 78, 50) },
    { 1036, QRect(940, 46, 78, 50) },
    { 1057, QRect() },
    { LargeExitButton, QRect(848, 702, 158, 48) },
};

// One control id per label slot, in slot order. The first ids are not ascending, so sorting the
// list would attach texts to the wrong controls.
constexpr int kLabelStatics[LabelSlots]
    = { 1397, 1395, 1396, 1398, 1399, 1400, 1401, 1402, 1403, 1404, 1405, 1406, 1407 };

QRect square(int x, int y, int side)
{
    return QRect(x, y, side, side);
}

// The wind chill and the heat index share one place; the heat index stands there only in
// heat-index mode with the weather group.
bool heatIndexShown(int layout, const Groups &g)
{
    (void)layout;
    // The layout number has no influence on the answer; only the groups decide.
    return g.heatIndexMode && g.weather;
}

// Both dials are added with the same code and rectangles, and exactly one of them is Hidden, so
// the two never show on top of each other. The other one is left to V::Flags.
void addChillOrHeat(Plan &plan, const std::string &code, QRect gauge, QRect strip, const Groups &g)
{
    const bool heat = heatIndexShown(plan.layout, g);
    plan.gauges.push_back({ G::HeatIndex, code, gauge, strip, heat ? V::Flags : V::Hidden });
    plan.gauges.push_back({ G::WindChill, code, gauge, strip, heat ? V::Hidden : V::Flags });
}

// Small dials are 118 square on columns 160 apart, at x 231, 391, 551 and 711. A small dial's
// strip starts 19 left of it and 6 above: a dial at 231, 156 has its strip at 212, 150.
Plan layout1(const Groups &g)
{
    Plan p;
    p.layout = 1;
    const auto gauge = [](int x, int y) { return square(x, y, 118); };
    const auto strip = [](int x, int y) { return QRect(x, y, 156, 130); };
    const V weather = g.weather ? V::Flags : V::Hidden;
    const V water = g.water ? V::Flags : V::Hidden;

    p.gauges.push_back({ G::AirTemp, "0101", gauge(231, 156), strip(212, 150), V::Flags });
    p.gauges.push_back({ G::AppWind, "0102", gauge(391, 156), strip(372, 150), V::Flags });
    p.gauges.push_back({ G::TrueWind, "0103", gauge(551, 156), strip(532, 150), V::Flags });
    p.gauges.push_back({ G::Clock, "0104", gauge(711, 156), std::nullopt, V::Shown });
    addChillOrHeat(p, "0201", gauge(231, 314), strip(212, 308), g);
    p.gauges.push_back({ G::Center, "0301", square(370, 308, 264), std::nullopt, V::Shown });
    p.gauges.push_back(
        { G::Barometer, "0302", square(649, 340, 186), QRect(634, 338, 216, 190), V::Flags });
    p.gauges.push_back({ G::GPS, "0401", gauge(231, 480), strip(212, 474), V::Flags });
    p.gauges.push_back({ G::Dewpoint, "0501", gauge(231, 644), strip(212, 638), weather });
    // With both groups the water speed stands second in the bottom row. With water alone it moves
    // to x 231, the place of the dewpoint, which is hidden then; its strip follows at speedX - 19.
    const int speedX = g.both() ? 391 : 231;
    p.gauges.push_back({ G::WaterSpeed, g.both() ? "0502" : "0501", gauge(speedX, 644),
        strip(speedX - 19, 638), water });
    // Without the weather group the water wind takes the humidity's place at x 711, since the
    // humidity is hidden; with it, the dial stands at 551, to the left of the humidity.
    const int windX = g.weather ? 551 : 711;
    p.gauges.push_back({ G::WaterWind, g.weather ? "0503" : "0504", gauge(windX, 644),
        strip(windX - 19, 638), water });
    p.gauges.push_back({ G::Humidity, "0504", gauge(711, 644), strip(692, 638), weather });
    p.gauges.push_back({ G::PitchRoll, "0201", std::nullopt, std::nullopt, V::Hidden });

    // The caption sits directly above the shared place of wind chill and heat index and uses the
    // same test as the dials, so its code always matches the one not hidden.
    p.labels[0] = { 0, QRect(212, 288, 156, 20), heatIndexShown(1, g) ? "020101" : "020102" };
    std::string bottom;
    if (g.both())
        bottom = "050003";
    else if (g.weather)
        bottom = "050001";
    else if (g.water)
        bottom = "050002";
    p.labels[1] = { 1, QRect(212, 600, 636, 38), bottom };
    p.ledRect = QRect(991, 100, 30, 30);
    p.heaterStaticRect = QRect(970, 105, 20, 20);
    return p;
}

// Rows of 138-square dials run above and below a middle row of three larger ones. With both groups
// the small dials use five columns 204 apart; otherwise they use four wider-spaced ones. Weather
// alone or water alone therefore fills the bottom row differently, and the hidden dials may share
// coordinates with shown ones.
Plan layout2(const Groups &g)
{
    Plan p;
    p.layout = 2;
    static constexpr int kBoth[5] = { 35, 239, 443, 647, 851 };
    // The last column is repeated on purpose of indexing: the clock asks for column 4 in either
    // case, and without both groups it lands at x 783, the fourth place.
    static constexpr int kFewer[5] = { 103, 327, 558, 783, 783 };
    const int *columns = g.both() ? kBoth : kFewer;
    const auto gauge = [columns](int column, int y) { return square(columns[column], y, 138); };
    // The strip is 16 wider than the dial on each side, 138 + 32 = 170, and starts 6 above it.
    const auto strip
        = [columns](int column, int y) { return QRect(columns[column] - 16, y - 6, 170, 150); };
    const auto at = [&](Dial which, std::string code, int column, int y, V visibility) {
        p.gauges.push_back(
            { which, std::move(code), gauge(column, y), strip(column, y), visibility });
    };
    const V weather = g.weather ? V::Flags : V::Hidden;
    const V water = g.water ? V::Flags : V::Hidden;

    addChillOrHeat(p, "0101", gauge(0, 150), strip(0, 150), g);
    at(G::AirTemp, "0102", 1, 150, V::Flags);
    at(G::AppWind, "0103", 2, 150, V::Flags);
    at(G::TrueWind, "0104", 3, 150, V::Flags);
    // Only with both groups is there a fifth column in the top row for the water wind. Otherwise
    // it goes to the bottom row at column 2, where the humidity is hidden if water is the group
    // present.
    if (g.both())
        at(G::WaterWind, "0105", 4, 150, water);
    else
        at(G::WaterWind, "0302", 2, 624, water);
    p.gauges.push_back({ G::PitchRoll, "020101", square(51, 320, 242), std::nullopt, V::Shown });
    p.gauges.push_back({ G::Center, g.water && !g.weather ? "020202" : "020201",
        square(365, 295, 294), std::nullopt, V::Shown });
    p.gauges.push_back(
        { G::Barometer, "020301", square(731, 320, 242), QRect(712, 314, 280, 254), V::Flags });
    at(G::GPS, "0301", 0, 624, V::Flags);
    at(G::Dewpoint, "0302", 1, 624, weather);
    at(G::Humidity, g.both() ? "0304" : "0303", 2, 624, weather);
    // With water alone the speed takes the dewpoint's column 1; with both groups it gets column 3,
    // between humidity and clock.
    if (g.both())
        at(G::WaterSpeed, "0303", 3, 624, water);
    else
        at(G::WaterSpeed, "0302", 1, 624, water);
    p.gauges.push_back(
        { G::Clock, g.both() ? "0305" : "0304", gauge(4, 624), std::nullopt, V::Shown });

    p.labels[0]
        = { 0, QRect(g.both() ? 19 : 87, 104, 170, 40), g.heatIndexMode ? "010101" : "010102" };
    // The bottom caption gets a code only when exactly one group is present; with both or neither
    // it stays empty.
    std::string bottom;
    if (g.weather && !g.water)
        bottom = "030002";
    else if (g.water && !g.weather)
        bottom = "030003";
    p.labels[1] = { 1, QRect(87, 573, 850, 45), bottom };
    p.ledRect = QRect(991, 100, 30, 30);
    p.heaterStaticRect = QRect(960, 100, 30, 30);
    return p;
}

Plan layout3(const Groups &g)
{
    Plan p;
    p.layout = 3;
    // Walking the whole gauge table gives every dial an entry: the center dial grows to 648 square
    // and the others are Hidden without any rectangle, so code reading the plan must check the
    // optional places before using them.
    for (const GaugeInfo &gi : kGauges) {
        if (gi.gauge == G::Center)
            p.gauges.push_back({ G::Center, "0101", square(24, 112, 648), std::nullopt, V::Shown });
        else
            p.gauges.push_back({ gi.gauge, {}, std::nullopt, std::nullopt, V::Hidden });
    }
    p.labels[0] = { 0, QRect(690, 237, 315, 40), g.heatIndexMode ? "020001" : "020002" };
    std::string bottom;
    if (g.weather && !g.water)
        bottom = "040001";
    else if (g.water && !g.weather)
        bottom = "040002";
    p.labels[1] = { 1, QRect(690, 495, 315, 40), bottom };
    p.ledRect = QRect(991, 100, 30, 30);
    p.heaterStaticRect = QRect(960, 100, 30, 30);
    return p;
}

} // namespace

std::span<const GaugeInfo> gaugeInfos()
{
    return kGauges;
}

const GaugeInfo &info(Dial g)
{
    // The range check comes before the table access, so a value cast from a bad number throws
    // instead of reading past the array. The returned reference points into the constant table and
    // stays valid.
    const int index = static_cast<int>(g);
    if (index < 0 || index >= GaugeCount)
        throw std::out_of_range("screenlayouts::info");
    return kGauges[index];
}

std::span<const KnobInfo> knobInfos()
{
    return kKnobs;
}

std::span<const ButtonInfo> buttonInfos()
{
    return kButtons;
}

std::span<const int> labelStaticIds()
{
    return kLabelStatics;
}

// Any number other than 1 or 2 builds layout 3, unlike layoutFromPreference, which turns an
// out-of-range value into 1. A stored 7 thus gives layout 1 when passed through that function
// first, but layout 3 when passed here directly.
Plan planLayout(int layout, const Groups &groups)
{
    switch (layout) {
    case 1:
        return layout1(groups);
    case 2:
        return layout2(groups);
    default:
        return layout3(groups);
    }
}

int layoutFromPreference(int value)
{
    return value >= 1 && value <= 3 ? value : 1;
}

} // namespace screenlayouts
