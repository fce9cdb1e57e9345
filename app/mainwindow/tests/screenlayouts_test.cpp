/*
 * Drives a dashboard screen through its numbered layouts and checks where each control lands,
 * whether it shows and which picture code it carries. The fixture's layout() takes the layout
 * number, the weather and water groups, the heat-index mode and the heater, and applies them to
 * the screen; the tests then read geometry and visibility back from the controls. Three tables
 * feed parameterised tests for gauges, strip charts and labels, and their PrintTo overloads name
 * the failing row. The remaining tests cover state carried from one layout to the next, the
 * heater, the buttons, out-of-range numbers and the pictures. Anything a layout depends on, such
 * as a view flag, a theme or a replaced button, has to be set before layout() is called.
 */
#include "screentestfixture.h"

#include "platform/debugoutput.h"

#include <QLabel>

#include <string>

using namespace screenlayouts;

namespace {

// One row holds the arguments for layout() and what is expected of a single gauge afterwards.
struct GaugeCase
{
    int layout;
    bool weather, water, heatIndexMode;
    Dial gauge;
    QRect rect; // empty: hidden (place not checked)
    // Null skips the code check. A hidden gauge can still have a code: in layout 1 without groups,
    // HeatIndex is hidden yet carries "0201", the code of the WindChill place it would take over.
    const char *skinCode;
};

std::string name(Dial g)
{
    return info(g).name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GaugeCase; without it a failing row would be printed as raw bytes. A weather row in heat-index
// mode starts with "layout 1 weather heat-index".
void PrintTo(const GaugeCase &c, std::ostream *os)
{
    *os << "layout " << c.layout << (c.weather ? " weather" : "") << (c.water ? " water" : "")
        << (c.heatIndexMode ? " heat-index" : "") << ' ' << name(c.gauge);
}

// Gauges are square, so one side length is enough: sq(231, 156, 118) covers x from 231 to 348.
QRect sq(int x, int y, int side)
{
    return QRect(x, y, side, side);
}

// A gauge's place can depend on which groups are on, so several gauges appear once per
// combination. In layout 1 the water pair alone takes the outer bottom places, x 231 and 711, but
// with weather on as well it moves to the inner ones, 391 and 551. In layout 2 WaterWind goes from
// the bottom row (558, 624) to a fifth place in the top row (851, 150) once both groups are on.
const GaugeCase kGaugeCases[] = {
    // Layout 1 without either group: six measuring gauges, the clock and the centre.
    { 1, false, false, false, Dial::AirTemp, sq(231, 156, 118), "0101" },
    { 1, false, false, false, Dial::AppWind, sq(391, 156, 118), "0102" },
    { 1, false, false, false, Dial::TrueWind, sq(551, 156, 118), "0103" },
    { 1, false, false, false, Dial::Clock, sq(711, 156, 118), "0104" },
    { 1, false, false, false, Dial::WindChill, sq(231, 314, 118), "0201" },
    { 1, false, false, false, Dial::HeatIndex, {}, "0201" },
    { 1, false, false, false, Dial::Center, sq(370, 308, 264), "0301" },
    { 1, false, false, false, Dial::Barometer, sq(649, 340, 186), "0302" },
    { 1, false, false, false, Dial::GPS, sq(231, 480, 118), "0401" },
    { 1, false, false, false, Dial::Dewpoint, {}, "0501" },
    { 1, false, false, false, Dial::Humidity, {}, "0504" },
    { 1, false, false, false, Dial::WaterSpeed, {}, "0501" },
    { 1, false, false, false, Dial::WaterWind, {}, "0504" },
    { 1, false, false, false, Dial::PitchRoll, {}, "0201" },
    // Heat-index mode needs the weather group to take the wind chill's place.
    { 1, false, false, true, Dial::WindChill, sq(231, 314, 118), "0201" },
    { 1, false, false, true, Dial::HeatIndex, {}, "0201" },
    { 1, true, false, true, Dial::HeatIndex, sq(231, 314, 118), "0201" },
    { 1, true, false, true, Dial::WindChill, {}, "0201" },
    // The bottom row by groups.
    { 1, true, true, false, Dial::Dewpoint, sq(231, 644, 118), "0501" },
    { 1, true, true, false, Dial::WaterSpeed, sq(391, 644, 118), "0502" },
    { 1, true, true, false, Dial::WaterWind, sq(551, 644, 118), "0503" },
    { 1, true, true, false, Dial::Humidity, sq(711, 644, 118), "0504" },
    { 1, false, true, false, Dial::WaterSpeed, sq(231, 644, 118), "0501" },
    { 1, false, true, false, Dial::WaterWind, sq(711, 644, 118), "0504" },
    { 1, true, false, false, Dial::Dewpoint, sq(231, 644, 118), "0501" },
    { 1, true, false, false, Dial::Humidity, sq(711, 644, 118), "0504" },

    // Layout 2 without both groups: columns 103, 327, 558, 783, 783.
    { 2, false, false, false, Dial::WindChill, sq(103, 150, 138), "0101" },
    { 2, false, false, false, Dial::AirTemp, sq(327, 150, 138), "0102" },
    { 2, false, false, false, Dial::AppWind, sq(558, 150, 138), "0103" },
    { 2, false, false, false, Dial::TrueWind, sq(783, 150, 138), "0104" },
    { 2, false, false, false, Dial::PitchRoll, sq(51, 320, 242), "020101" },
    { 2, false, false, false, Dial::Center, sq(365, 295, 294), "020201" },
    { 2, false, false, false, Dial::Barometer, sq(731, 320, 242), "020301" },
    { 2, false, false, false, Dial::GPS, sq(103, 624, 138), "0301" },
    { 2, false, false, false, Dial::Clock, sq(783, 624, 138), "0304" },
    { 2, false, false, false, Dial::Dewpoint, {}, "0302" },
    { 2, false, false, false, Dial::Humidity, {}, "0303" },
    { 2, false, false, false, Dial::WaterSpeed, {}, "0302" },
    { 2, false, false, false, Dial::WaterWind, {}, "0302" },
    // The water group alone: water speed in column 1, the water wind in column 2.
    { 2, false, true, false, Dial::WaterSpeed, sq(327, 624, 138), "0302" },
    { 2, false, true, false, Dial::WaterWind, sq(558, 624, 138), "0302" },
    { 2, false, true, false, Dial::Center, sq(365, 295, 294), "020202" },
    { 2, true, false, false, Dial::Dewpoint, sq(327, 624, 138), "0302" },
    { 2, true, false, false, Dial::Humidity, sq(558, 624, 138), "0303" },
    { 2, true, false, true, Dial::HeatIndex, sq(103, 150, 138), "0101" },
    // Both groups: five columns 35, 239, 443, 647, 851.
    { 2, true, true, false, Dial::WindChill, sq(35, 150, 138), "0101" },
    { 2, true, true, false, Dial::AirTemp, sq(239, 150, 138), "0102" },
    { 2, true, true, false, Dial::AppWind, sq(443, 150, 138), "0103" },
    { 2, true, true, false, Dial::TrueWind, sq(647, 150, 138), "0104" },
    { 2, true, true, false, Dial::WaterWind, sq(851, 150, 138), "0105" },
    { 2, true, true, false, Dial::Center, sq(365, 295, 294), "020201" },
    { 2, true, true, false, Dial::GPS, sq(35, 624, 138), "0301" },
    { 2, true, true, false, Dial::Dewpoint, sq(239, 624, 138), "0302" },
    { 2, true, true, false, Dial::Humidity, sq(443, 624, 138), "0304" },
    { 2, true, true, false, Dial::WaterSpeed, sq(647, 624, 138), "0303" },
    { 2, true, true, false, Dial::Clock, sq(851, 624, 138), "0305" },

    // Layout 3: the centre alone.
    { 3, true, true, false, Dial::Center, sq(24, 112, 648), "0101" },
    { 3, true, true, false, Dial::AirTemp, {}, nullptr },
    { 3, true, true, false, Dial::Barometer, {}, nullptr },
    { 3, true, true, false, Dial::Clock, {}, nullptr },
    { 3, true, true, false, Dial::PitchRoll, {}, nullptr },
    { 3, true, true, false, Dial::Humidity, {}, nullptr },
    { 3, false, false, false, Dial::WindChill, {}, nullptr },
};

// WithParamInterface adds the table row to the fixture that the plain TEST_F tests also use, so
// both kinds share one setup.
class GaugePlaces : public ScreenFixture, public ::testing::WithParamInterface<GaugeCase>
{
};

TEST_P(GaugePlaces, StandsWhereTheLayoutPutsIt)
{
    const GaugeCase &c = GetParam();
    layout(c.layout, c.weather, c.water, c.heatIndexMode);
    CAGauge *g = gauge(c.gauge);
    // A default-constructed QRect has zero width and height, so rows written with {} take this
    // branch.
    if (c.rect.isEmpty()) {
        EXPECT_FALSE(shown(g));
    } else {
        EXPECT_TRUE(shown(g));
        EXPECT_EQ(g->geometry(), c.rect);
    }
    // A null code must not reach the comparison, which needs real text.
    if (c.skinCode) {
        EXPECT_EQ(screen->record(c.gauge).skinCode, c.skinCode);
    }
    // A strip chart is shown only where its gauge was switched to it.
    if (strip(c.gauge)) {
        // The guard passes over gauges that have no strip chart. No row of this table switches a
        // gauge to its chart, so a chart that does exist must be hidden.
        EXPECT_FALSE(shown(strip(c.gauge)));
    }
    // The plan says the same as the placed controls.
    const Plan plan = planLayout(c.layout, Groups { c.weather, c.water, false, c.heatIndexMode });
    // The plan is computed from the same inputs without going through the screen's controls. Its
    // rectangle is optional, so it is tested before being dereferenced, and rows that expect a
    // hidden gauge are not compared.
    for (const GaugePlace &p : plan.gauges) {
        if (p.gauge == c.gauge && p.gaugeRect && !c.rect.isEmpty()) {
            EXPECT_EQ(*p.gaugeRect, c.rect);
        }
    }
}

// Each table row becomes a test of its own with a fresh fixture, so the order of rows does not
// matter and no state passes between them.
INSTANTIATE_TEST_SUITE_P(Layouts, GaugePlaces, ::testing::ValuesIn(kGaugeCases));

// Each row expects a visible chart, so unlike GaugeCase there is no empty rectangle for a hidden
// one.
struct StripCase
{
    int layout;
    bool weather, water;
    Dial gauge;
    QRect rect;
};

// A chart is larger than the gauge it replaces and is laid around it. In layout 1 the AirTemp
// chart starts at (212, 150) and is 156 by 130, which leaves 19 pixels left and right and 6 above
// and below the 118-pixel gauge at (231, 156). In layout 2 the margins of the 138-pixel gauges are
// 16 and 6.
const StripCase kStripCases[] = {
    { 1, false, false, Dial::AirTemp, QRect(212, 150, 156, 130) },
    { 1, false, false, Dial::AppWind, QRect(372, 150, 156, 130) },
    { 1, false, false, Dial::TrueWind, QRect(532, 150, 156, 130) },
    { 1, false, false, Dial::WindChill, QRect(212, 308, 156, 130) },
    { 1, false, false, Dial::Barometer, QRect(634, 338, 216, 190) },
    { 1, false, false, Dial::GPS, QRect(212, 474, 156, 130) },
    { 1, true, true, Dial::Dewpoint, QRect(212, 638, 156, 130) },
    { 1, true, true, Dial::WaterSpeed, QRect(372, 638, 156, 130) },
    { 1, true, true, Dial::WaterWind, QRect(532, 638, 156, 130) },
    { 1, true, true, Dial::Humidity, QRect(692, 638, 156, 130) },
    { 1, false, true, Dial::WaterSpeed, QRect(212, 638, 156, 130) },
    { 1, false, true, Dial::WaterWind, QRect(692, 638, 156, 130) },
    { 2, false, false, Dial::WindChill, QRect(87, 144, 170, 150) },
    { 2, false, false, Dial::TrueWind, QRect(767, 144, 170, 150) },
    { 2, false, false, Dial::Barometer, QRect(712, 314, 280, 254) },
    { 2, false, false, Dial::GPS, QRect(87, 618, 170, 150) },
    { 2, true, true, Dial::WaterWind, QRect(835, 144, 170, 150) },
    { 2, true, true, Dial::WaterSpeed, QRect(631, 618, 170, 150) },
    { 2, false, true, Dial::WaterWind, QRect(542, 618, 170, 150) },
};

class StripPlaces : public ScreenFixture, public ::testing::WithParamInterface<StripCase>
{
};

// Switched to its chart, a gauge shows its strip chart in the strip's place.
TEST_P(StripPlaces, SwitchedGaugeShowsItsChartThere)
{
    const StripCase &c = GetParam();
    // This has to be a reference: the flags below must change the screen's own record, because
    // layout() works from that.
    GaugeView &r = screen->record(c.gauge);
    // Both flags are set, since gauge and chart each have their own, and before layout(), which
    // decides from them which of the two to show.
    r.gaugeViewFlag = GaugeView::Hide;
    r.stripViewFlag = GaugeView::Show;
    layout(c.layout, c.weather, c.water);
    EXPECT_TRUE(shown(r.strip));
    EXPECT_FALSE(shown(r.gauge));
    EXPECT_EQ(r.strip->geometry(), c.rect);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StripPlaces, ::testing::ValuesIn(kStripCases));

// The switch belongs to the gauge's record and not to a layout, so a single DrawStrip call has to
// hold through all the layout changes below.
TEST_F(ScreenFixture, ChartStaysSwitchedAcrossLayouts)
{
    layout(1, false, false);
    // DrawStrip takes effect at once; the chart is expected to show without another layout() call.
    screen->DrawStrip(screen->record(Dial::AirTemp));
    EXPECT_TRUE(shown(strip(Dial::AirTemp)));
    layout(2, false, false);
    EXPECT_TRUE(shown(strip(Dial::AirTemp)));
    EXPECT_FALSE(shown(gauge(Dial::AirTemp)));
    // Layout 3 has no place for this gauge, so its chart is hidden too, but the switch is kept:
    // going back to layout 1 shows the chart again without a second DrawStrip.
    layout(3, false, false);
    EXPECT_FALSE(shown(strip(Dial::AirTemp)));
    layout(1, false, false);
    EXPECT_TRUE(shown(strip(Dial::AirTemp)));
    EXPECT_EQ(strip(Dial::AirTemp)->geometry(), QRect(212, 150, 156, 130));
}

struct LabelCase
{
    int layout;
    bool weather, water, heatIndexMode;
    QRect top;
    const char *topCode;
    // Checked even when bottomCode is empty, so the hidden label must still be put in its place.
    QRect bottom;
    const char *bottomCode; // "" for none
};

// In layout 1 the top code changes from "020102" to "020101" only when heat-index mode and the
// weather group are both on; layouts 2 and 3 follow the mode alone. The bottom label has a code
// for both groups together only in layout 1, "050003"; layouts 2 and 3 leave it empty then. In
// layout 2 the top label keeps 16 pixels to the left of the first gauge, so it moves from 87 to 19
// when both groups shift that gauge from 103 to 35.
const LabelCase kLabelCases[] = {
    { 1, false, false, false, QRect(212, 288, 156, 20), "020102", QRect(212, 600, 636, 38), "" },
    { 1, false, false, true, QRect(212, 288, 156, 20), "020102", QRect(212, 600, 636, 38), "" },
    { 1, true, false, true, QRect(212, 288, 156, 20), "020101", QRect(212, 600, 636, 38),
        "050001" },
    { 1, false, true, false, QRect(212, 288, 156, 20), "020102", QRect(212, 600, 636, 38),
        "050002" },
    { 1, true, true, false, QRect(212, 288, 156, 20), "020102", QRect(212, 600, 636, 38),
        "050003" },
    // Layout 2 reads the mode alone for its label, even while the wind chill still shows.
    { 2, false, false, true, QRect(87, 104, 170, 40), "010101", QRect(87, 573, 850, 45), "" },
    { 2, false, false, false, QRect(87, 104, 170, 40), "010102", QRect(87, 573, 850, 45), "" },
    { 2, true, false, false, QRect(87, 104, 170, 40), "010102", QRect(87, 573, 850, 45), "030002" },
    { 2, false, true, false, QRect(87, 104, 170, 40), "010102", QRect(87, 573, 850, 45), "030003" },
    { 2, true, true, true, QRect(19, 104, 170, 40), "010101", QRect(87, 573, 850, 45), "" },
    { 3, false, false, true, QRect(690, 237, 315, 40), "020001", QRect(690, 495, 315, 40), "" },
    { 3, true, false, false, QRect(690, 237, 315, 40), "020002", QRect(690, 495, 315, 40),
        "040001" },
    { 3, false, true, false, QRect(690, 237, 315, 40), "020002", QRect(690, 495, 315, 40),
        "040002" },
    { 3, true, true, false, QRect(690, 237, 315, 40), "020002", QRect(690, 495, 315, 40), "" },
};

// No gauge is named here, because a row covers both labels of one combination.
void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << "layout " << c.layout << (c.weather ? " weather" : "") << (c.water ? " water" : "")
        << (c.heatIndexMode ? " heat-index" : "");
}

// The gauge name is needed to tell rows apart: six of them share layout 1 without groups.
void PrintTo(const StripCase &c, std::ostream *os)
{
    *os << "layout " << c.layout << (c.weather ? " weather" : "") << (c.water ? " water" : "")
        << ' ' << name(c.gauge);
}

class LabelPlaces : public ScreenFixture, public ::testing::WithParamInterface<LabelCase>
{
};

TEST_P(LabelPlaces, CodesAndPlacesOfTheTwoLabels)
{
    const LabelCase &c = GetParam();
    layout(c.layout, c.weather, c.water, c.heatIndexMode);
    // Slot 0 is the top label and slot 1 the bottom one, for the codes as well as for the
    // controls.
    EXPECT_EQ(screen->labelCodes()[0], c.topCode);
    EXPECT_EQ(screen->labelCodes()[1], c.bottomCode);
    EXPECT_EQ(screen->labelStatic(0)->geometry(), c.top);
    EXPECT_EQ(screen->labelStatic(1)->geometry(), c.bottom);
    // Each label with a code has its picture and shows; one without stays hidden.
    EXPECT_TRUE(shown(screen->labelStatic(0)));
    // Wrapping the code in std::string makes this compare text; comparing the bare pointer with ""
    // would compare addresses.
    EXPECT_EQ(shown(screen->labelStatic(1)), std::string(c.bottomCode) != "");
    // The layouts use just the first two slots. The others must be empty and hidden, so a label
    // left over in a higher slot would be caught here.
    for (int slot = 2; slot < LabelSlots; ++slot) {
        EXPECT_TRUE(screen->labelCodes()[slot].empty());
        EXPECT_FALSE(shown(screen->labelStatic(slot)));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LabelPlaces, ::testing::ValuesIn(kLabelCases));

TEST_F(ScreenFixture, KnobsOnlyInLayoutOneAndTheHeaterKnobOnlyWithTheHeater)
{
    // Both passes use the same screen. The second starts from layout 3 with the knobs hidden, so
    // it also checks that returning to layout 1 brings them back.
    for (bool heater : { false, true }) {
        layout(1, false, false, false, heater);
        for (const KnobInfo &k : knobInfos()) {
            SCOPED_TRACE(k.name);
            CKnob *knob = screen->knob(k.knob);
            // The place is checked for the heater knob too when there is no heater: it is
            // positioned even while hidden.
            EXPECT_EQ(knob->geometry(), k.rect);
            // The comparison binds tighter than the ||, so for knobs other than HeatLamp the
            // expected value is true whatever the heater, and for HeatLamp it equals heater.
            EXPECT_EQ(shown(knob), k.knob != Knob::HeatLamp || heater);
        }
        // QRect built from two points includes both corners, so this is 999 - 848 + 1 = 152 wide
        // and 217 - 158 + 1 = 60 high.
        EXPECT_EQ(screen->heaterKnobRect(), QRect(QPoint(848, 158), QPoint(999, 217)));
        for (int other : { 2, 3 }) {
            layout(other, true, true, false, heater);
            for (const KnobInfo &k : knobInfos())
                EXPECT_FALSE(shown(screen->knob(k.knob))) << k.name << " layout " << other;
        }
    }
    // The last layout applied was 3, so these knobs are hidden now but keep the places layout 1
    // gave them. The numbers are written out because the loop above compares only with the knob
    // table itself.
    EXPECT_EQ(screen->knob(Knob::TimeZone)->geometry(), QRect(20, 564, 152, 96));
    EXPECT_EQ(screen->knob(Knob::StripTime)->geometry(), QRect(20, 668, 152, 96));
}

TEST_F(ScreenFixture, ButtonsAndTheLargeExitButton)
{
    struct Expected
    {
        int id;
        QRect rect;
    };
    // One list serves all three layouts: these buttons neither move nor hide when the layout
    // changes.
    const Expected buttons[] = { { 1058, QRect(840, 4, 78, 38) }, { 1056, QRect(940, 4, 34, 24) },
        { 1055, QRect(978, 4, 34, 24) }, { 1049, QRect(840, 46, 78, 50) },
        { 1036, QRect(940, 46, 78, 50) } };
    for (int number : { 1, 2, 3 }) {
        layout(number, false, false);
        for (const Expected &b : buttons) {
            EXPECT_TRUE(shown(screen->button(b.id))) << b.id;
            EXPECT_EQ(screen->button(b.id)->geometry(), b.rect) << b.id;
        }
        // Button 1057 stays hidden in all three layouts.
        EXPECT_FALSE(shown(screen->button(1057)));
        // Button 1030 shows in layout 1 alone, yet its rectangle is the same throughout, so hiding
        // it must not move it.
        EXPECT_EQ(shown(screen->button(1030)), number == 1);
        EXPECT_EQ(screen->button(1030)->geometry(), QRect(848, 702, 158, 48));
    }
}

TEST_F(ScreenFixture, HeaterLedAndItsStaticFollowTheHeater)
{
    struct Expected
    {
        int layout;
        QRect staticRect;
    };
    // Only the static differs between layouts. Its right side stays put: 970 + 20 and 960 + 30
    // both give 990, just left of the LED at 991.
    for (const Expected &e : { Expected { 1, QRect(970, 105, 20, 20) },
             Expected { 2, QRect(960, 100, 30, 30) }, Expected { 3, QRect(960, 100, 30, 30) } }) {
        for (bool heater : { false, true }) {
            layout(e.layout, false, false, false, heater);
            // Visibility follows the heater, while the rectangles below are expected either way,
            // so both controls are placed even when hidden.
            EXPECT_EQ(shown(screen->heaterLed()), heater);
            EXPECT_EQ(shown(screen->heaterStatic()), heater);
            EXPECT_EQ(screen->heaterLed()->geometry(), QRect(991, 100, 30, 30));
            EXPECT_EQ(screen->heaterStatic()->geometry(), e.staticRect);
            EXPECT_EQ(screen->heaterLedRect(), QRect(991, 100, 30, 30));
        }
    }
}

TEST_F(ScreenFixture, LayoutNumbersOutsideOneToThreeGiveTheCentreAlone)
{
    // An unknown number gives the same picture as layout 3, with the centre at the same rectangle.
    layout(7, false, false);
    EXPECT_TRUE(shown(gauge(Dial::Center)));
    EXPECT_EQ(gauge(Dial::Center)->geometry(), QRect(24, 112, 648, 648));
    EXPECT_FALSE(shown(gauge(Dial::AirTemp)));
    // A stored preference is handled differently from a direct layout number: values outside the
    // range, here 0 and 4, become layout 1 and not the centre alone.
    EXPECT_EQ(layoutFromPreference(0), 1);
    EXPECT_EQ(layoutFromPreference(4), 1);
    EXPECT_EQ(layoutFromPreference(2), 2);
}

TEST_F(ScreenFixture, AControlWithoutItsWindowIsLeftAlone)
{
    layout(1, false, false);
    // The window is taken away only after layout 1 has placed the gauge. Layout 2 would move it to
    // (327, 150) with side 138, so the unchanged rectangle shows that it was passed over.
    gauge(Dial::AirTemp)->setWindowPresent(false);
    layout(2, false, false);
    EXPECT_EQ(gauge(Dial::AirTemp)->geometry(), QRect(231, 156, 118, 118));
}

// Every picture that any layout, group and theme asks for exists: nothing reports a failure.
TEST_F(ScreenFixture, EveryPictureOfEveryLayoutLoads)
{
    // The capture has to exist before the first layout, since load failures are only written to
    // the debug output. The loops make 3 * 3 * 4 * 2 = 72 combinations; groups is a two-bit mask,
    // so 1 means weather, 2 water and 3 both.
    platform::DebugOutputCapture capture;
    for (int theme : { 0, 1, 2 })
        for (int number : { 1, 2, 3 })
            for (int groups = 0; groups < 4; ++groups)
                for (bool heat : { false, true }) {
                    // The theme is part of the picture names, so it is set before layout() asks
                    // for them.
                    screen->preferences().theme = theme;
                    layout(number, groups & 1, groups & 2, heat, true);
                    screen->SetScreenColors();
                }
    // Failure messages contain the word "failed", so one search covers all combinations, and the
    // captured text shows which picture was at fault.
    EXPECT_FALSE(capture.contains("failed")) << capture.text();
    EXPECT_TRUE(skin.LoadAllSkins());
}

TEST_F(ScreenFixture, PictureNamesCarryThemeLayoutAndTheBothGroupsMark)
{
    // Themes count from 0 but the names count from 1, so theme 2 gives T3. skinPrefix reads the
    // preferences and groups directly; no layout() call is needed.
    screen->preferences().theme = 2;
    EXPECT_EQ(screen->skinPrefix(1), QStringLiteral("Skins\\T3\\T3_S1_"));
    // Both groups together add the "a", but only for layout 2: layout 3 here and layout 1 below
    // keep the plain name with the groups still on.
    screen->groups().weather = screen->groups().water = true;
    EXPECT_EQ(screen->skinPrefix(2), QStringLiteral("Skins\\T3\\T3_S2a_"));
    EXPECT_EQ(screen->skinPrefix(3), QStringLiteral("Skins\\T3\\T3_S3_"));
    // A theme beyond the range gives the same names as theme 2.
    screen->preferences().theme = 9;
    EXPECT_EQ(screen->skinPrefix(1), QStringLiteral("Skins\\T3\\T3_S1_"));
}

TEST_F(ScreenFixture, MissingPicturesAreOnlyReported)
{
    // Set before layout(), so that the picture files are looked for under a directory that does
    // not exist.
    screen->setStartDirectory(QStringLiteral("/nonexistent"));
    platform::DebugOutputCapture capture;
    layout(1, true, true);
    // The messages are matched exactly, including the function name, the control name and the
    // newline, so rewording one in the screen code breaks this test.
    EXPECT_TRUE(
        capture.contains("CNimbrelDlg::FrameGauges: SetFramePicture(AirTempGauge) failed\n"));
    EXPECT_TRUE(
        capture.contains("CNimbrelDlg::FrameStrips: SetBackPicture(AirTempStrip) failed\n"));
    EXPECT_TRUE(capture.contains("CNimbrelDlg::FrameKnobs: SetBackPicture(SpeedUnits) failed\n"));
    EXPECT_TRUE(capture.contains("CNimbrelDlg::FrameGauges: SetBackPicture(HeaterLED) failed\n"));
    // A missing picture does not stop the layout: the gauge is still shown.
    EXPECT_TRUE(shown(gauge(Dial::AirTemp)));
}

} // namespace

namespace {

TEST_F(ScreenFixture, HeaterComingAndGoingBetweenLayouts)
{
    layout(1, false, false);
    // ShowHeater updates the controls at once, without another layout() call.
    screen->ShowHeater(true);
    EXPECT_TRUE(shown(screen->heaterLed()));
    EXPECT_TRUE(shown(screen->heaterStatic()));
    EXPECT_TRUE(shown(screen->knob(Knob::HeatLamp)));
    screen->ShowHeater(false);
    EXPECT_FALSE(shown(screen->heaterLed()));
    EXPECT_FALSE(shown(screen->knob(Knob::HeatLamp)));
    layout(2, false, false);
    // The heat lamp knob needs both the heater and layout 1, so in layout 2 the LED appears but
    // the knob stays hidden.
    screen->ShowHeater(true);
    EXPECT_TRUE(shown(screen->heaterLed()));
    EXPECT_FALSE(shown(screen->knob(Knob::HeatLamp)));
}

TEST_F(ScreenFixture, TheWindowsOwnButtonsTakeTheirPlaces)
{
    // The window is passed as the parent, and the test itself never deletes the button.
    auto *own = new CPushButton({}, window.get());
    // The replacement is made before layout(), which then has to place this button where the
    // screen's own 1058 would stand.
    screen->useButton(1058, own);
    EXPECT_EQ(screen->button(1058), own);
    layout(1, false, false);
    EXPECT_EQ(own->geometry(), QRect(840, 4, 78, 38));
    EXPECT_TRUE(shown(own));
}

} // namespace
