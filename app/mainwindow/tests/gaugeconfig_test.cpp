/*
 * Runs the screen's configuration passes and reads back what they wrote into the gauges and their
 * charts: frame and tick geometry, and the scales for speed, temperature and pressure units. A
 * test first sets the records, units and preferences that a pass reads, then calls the pass, then
 * takes a copy of the model and compares it. A changed record or preference reaches a gauge only
 * through another pass, so this order matters. Comparisons are exact, so even a small change to a
 * constant in a pass fails here.
 */
#include "screentestfixture.h"

using namespace screenlayouts;

namespace {

class ConfigFixture : public ScreenFixture
{
protected:
    // The result is a copy made at the moment of the call, so it has to be fetched again after
    // another pass.
    instruments::GaugeModel model(Dial g) { return gauge(g)->model(); }
};

struct GeometryCase
{
    Dial gauge;
    double frame;
    // A negative index leaves out the tick checks, as for PitchRoll.
    int tickSet;
    // The radii are compared whenever tickSet is in use; a negative label leaves out the label
    // radius alone, as for Center.
    double inner, outer, label;
    int scale;
    double scaleY;
};

TEST_F(ConfigFixture, GeometryPassPerGauge)
{
    const GeometryCase cases[] = {
        { Dial::AirTemp, 1.07, 0, 0.62, 0.55, 0.85, 0, 0.05 },
        { Dial::AppWind, 1.06, 1, 0.0, 0.0, 0.7, 2, 0.12 },
        { Dial::TrueWind, 1.07, 1, 0.0, 0.0, 0.42, 1, 0.1 },
        { Dial::WaterWind, 1.07, 0, 0.65, 0.7, 0.85, 0, 0.1 },
        { Dial::Clock, 1.07, 1, 0.7, 0.74, 1.0, 1, 0.05 },
        { Dial::GPS, 1.07, 0, 0.62, 0.55, 0.85, 0, 0.05 },
        { Dial::WindChill, 1.07, 0, 0.62, 0.55, 0.85, 0, 0.05 },
        { Dial::PitchRoll, 1.07, -1, 0, 0, 0, 0, -0.75 },
        { Dial::Center, 1.09, 5, 0.55, 0.55, -1, -1, 0 },
    };
    screen->ConfigureGauges(true);
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(info(c.gauge).name);
        const auto m = model(c.gauge);
        // The frame is symmetric about zero: 1.07 on the right requires -1.07 on the left.
        EXPECT_EQ(m.frameRight, c.frame);
        EXPECT_EQ(m.frameLeft, -c.frame);
        if (c.tickSet >= 0) {
            EXPECT_EQ(m.tickSets[c.tickSet].innerRadius, c.inner);
            EXPECT_EQ(m.tickSets[c.tickSet].outerRadius, c.outer);
            if (c.label >= 0) {
                EXPECT_EQ(m.tickSets[c.tickSet].labelRadius, c.label);
            }
        }
        if (c.scale >= 0) {
            EXPECT_EQ(m.scales[c.scale].y, c.scaleY);
        }
    }
    EXPECT_EQ(model(Dial::AppWind).scales[0].startAngle, 235.0);
    EXPECT_EQ(model(Dial::AppWind).scales[0].stopAngle, 125.0);
    EXPECT_EQ(model(Dial::AppWind).captions[8].x, -0.03);
    EXPECT_EQ(model(Dial::AppWind).captions[8].y, -0.69);
    EXPECT_EQ(model(Dial::AirTemp).captions[0].y, -0.7);
    EXPECT_EQ(model(Dial::Dewpoint).bands[0].start, 5.0);
    EXPECT_EQ(model(Dial::GPS).scales[0].maximum, 12.0);
    EXPECT_EQ(strip(Dial::GPS)->model().pens[0].rangeUpper, 12.0);
    EXPECT_EQ(strip(Dial::Humidity)->model().pens[0].rangeUpper, 100.0);
    EXPECT_EQ(model(Dial::PitchRoll).needles[0].length, 7.0);
    EXPECT_EQ(model(Dial::PitchRoll).scales[1].minimum, -90.0);
    EXPECT_EQ(model(Dial::Center).tickSets[5].step, 30.0);
    const auto s = strip(Dial::AirTemp)->model();
    EXPECT_EQ(s.capacity, 10000);
    EXPECT_EQ(s.gridColour, 0xFFFFFFu);
    EXPECT_EQ(s.autoScroll, 1);
}

// Without reset the needles keep their values; the parts that are always zeroed still are.
TEST_F(ConfigFixture, RelayoutKeepsNeedles)
{
    screen->ConfigureGauges(true);
    for (Dial g : { Dial::AirTemp, Dial::Dewpoint, Dial::AppWind, Dial::Barometer }) {
        // Property 77 writes the value of the needle that property 66 has just picked, so the two
        // calls can't be swapped. The value is not zero, so that a zeroed needle can be told from
        // a kept one.
        gauge(g)->putProperty(66, instruments::shortValue(0));
        gauge(g)->putProperty(77, instruments::doubleValue(7.0));
    }
    screen->ConfigureGauges(false);
    EXPECT_EQ(model(Dial::AirTemp).needles[0].value, 7.0);
    EXPECT_EQ(model(Dial::Barometer).needles[0].value, 7.0);
    EXPECT_EQ(model(Dial::Dewpoint).needles[0].value, 0.0);
    EXPECT_EQ(model(Dial::AppWind).needles[0].value, 0.0);
}

struct SpeedCase
{
    void (CScreenModel::*pass)();
    int code;
    double maximum, step;
};

TEST_F(ConfigFixture, SpeedPassesShareScalesByUnit)
{
    const SpeedCase cases[] = { { &CScreenModel::ConfigureKnotIndicators, 0, 100, 10 },
        { &CScreenModel::ConfigureMPHIndicators, 1, 100, 10 },
        { &CScreenModel::ConfigureKPHIndicators, 2, 160, 16 },
        { &CScreenModel::ConfigureMPSIndicators, 3, 55, 5 } };
    for (const SpeedCase &c : cases) {
        (screen.get()->*c.pass)();
        // Dial, ticks and chart must end at the same maximum: the KPH pass gives 160 with ten
        // steps of 16, the MPS pass 55 with eleven steps of 5.
        for (Dial g : { Dial::AppWind, Dial::TrueWind, Dial::WaterWind, Dial::WaterSpeed }) {
            EXPECT_EQ(screen->record(g).units, c.code);
            EXPECT_EQ(model(g).scales[0].maximum, c.maximum);
            EXPECT_EQ(model(g).tickSets[0].stop, c.maximum);
            EXPECT_EQ(model(g).tickSets[0].step, c.step);
            EXPECT_EQ(strip(g)->model().pens[0].rangeUpper, c.maximum);
        }
    }
}

TEST_F(ConfigFixture, TemperaturePassesFitTheRecords)
{
    // Records hold Celsius. 20 is 68 Fahrenheit, inside -25 to 125, so the record does not shift
    // the scale.
    screen->records().airTemp.current = 20.0;
    screen->records().airTemp.lowest = 20.0;
    screen->records().airTemp.highest = 20.0;
    screen->ConfigureFahrenheitIndicators();
    EXPECT_EQ(model(Dial::AirTemp).scales[0].minimum, -25.0);
    EXPECT_EQ(model(Dial::AirTemp).scales[0].maximum, 125.0);
    EXPECT_EQ(model(Dial::AirTemp).tickSets[0].step, 10.0);
    EXPECT_EQ(strip(Dial::Dewpoint)->model().pens[0].rangeLower, -50.0);
    EXPECT_EQ(strip(Dial::Dewpoint)->model().pens[0].rangeUpper, 135.0);
    EXPECT_EQ(screen->record(Dial::HeatIndex).units, 1);
    // The wind chill scale follows the record the reference chooses.
    screen->records().windChill.trueWind.lowest = -70.0;
    // Setting 1 makes the trueWind record count, so its lowest of -70 pulls the minimum down to
    // -75. With the apparent record chosen, that value would play no part.
    screen->preferences().windChillSetting = 1;
    screen->ConfigureCelsiusIndicators();
    EXPECT_EQ(model(Dial::WindChill).scales[0].minimum, -75.0);
    EXPECT_EQ(model(Dial::WindChill).scales[0].maximum, 0.0);
    EXPECT_EQ(screen->record(Dial::WindChill).units, 0);
}

TEST_F(ConfigFixture, PressureTicksFollowUnitsAndTheLayoutInForce)
{
    screen->record(Dial::Barometer).units = 0;
    screen->preferences().screenLayout = 1;
    screen->ConfigurePressureIndicators();
    auto m = model(Dial::Barometer);
    EXPECT_EQ(m.scales[0].minimum, 27.6);
    EXPECT_EQ(m.tickSets[1].start, 29.5);
    EXPECT_EQ(m.tickSets[1].step, 0.5);
    EXPECT_EQ(m.tickSets[0].labelFont, 3);
    EXPECT_EQ(strip(Dial::Barometer)->model().pens[0].rangeUpper, 31.4);
    // Only the preference changes here; the pass reads it afresh, which moves the start of tick
    // set 1 from 29.5 to 29.2.
    screen->preferences().screenLayout = 2;
    screen->ConfigurePressureIndicators();
    m = model(Dial::Barometer);
    EXPECT_EQ(m.tickSets[1].start, 29.2);
    EXPECT_EQ(m.tickSets[1].stop, 29.8);
    EXPECT_EQ(m.tickSets[11].labelRadius, 0.88);
    screen->record(Dial::Barometer).units = 2;
    screen->ConfigurePressureIndicators();
    m = model(Dial::Barometer);
    EXPECT_EQ(m.scales[0].minimum, 934.0);
    // With units 2 the main scale starts at 934, while scale 1 still ends at the inch figure.
    EXPECT_EQ(m.scales[1].maximum, 31.4);
    EXPECT_EQ(m.tickSets[0].labelFont, 2);
    EXPECT_FALSE(m.tickSets[11].labelsShown);
    EXPECT_EQ(strip(Dial::Barometer)->model().pens[0].rangeLower, 934.0);
}

} // namespace
