/*
 * Checks the gauge, knob and button designs that the main window looks up by control id, first as
 * data and then as drawn pictures. The gauge tests compare each design with a table of minimum
 * element counts, and the knob tests compare ranges, stops and starting values. Two further tests
 * configure a gauge through CUtilityActiveX, render it off screen and sample single pixels at
 * places worked out from the gauge's own coordinates. Rendered pictures are also saved through
 * testsupport, but the saved files are not compared with anything.
 */
#include "app/mainwindow/controldesigns.h"
#include "app/mainwindow/utilityactivex.h"

#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/pushbutton.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace instruments;

namespace {

// The elements the program addresses on each gauge: every index it selects must exist.
struct Needs
{
    int id;
    // Lower limits, not exact counts: a design may hold more. Indices start at 0, so 12 tick sets
    // means that indices 0 to 11 must exist, and a 0 demands nothing.
    std::size_t scales, tickSets, captions, bands, needles;
    int size; // in layout 1
};

const Needs kNeeds[] = {
    { 1038, 1, 1, 1, 2, 1, 118 },
    { 1037, 4, 4, 9, 2, 2, 118 },
    { 1048, 2, 12, 1, 2, 2, 186 },
    { 1039, 1, 6, 6, 0, 1, 264 },
    { 1040, 2, 2, 1, 0, 3, 118 },
    { 1043, 1, 1, 1, 2, 1, 118 },
    { 1047, 1, 1, 2, 2, 2, 118 },
    { 1045, 1, 1, 1, 2, 1, 118 },
    { 1044, 1, 1, 1, 2, 1, 118 },
    { 1448, 2, 0, 4, 0, 2, 242 },
    { 1046, 4, 4, 9, 2, 2, 118 },
    { 1041, 4, 4, 9, 2, 2, 118 },
    { 1042, 1, 1, 1, 2, 1, 118 },
    { 1054, 1, 1, 1, 2, 1, 118 },
};

// GoogleTest finds this by argument-dependent lookup and shows the id in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const Needs &n, std::ostream *os)
{
    *os << n.id;
}

// Each row of kNeeds runs as a separate test, so a fatal assertion for one gauge does not stop the
// others.
class GaugeDesigns : public ::testing::TestWithParam<Needs>
{
};

TEST_P(GaugeDesigns, HaveTheElementsTheProgramAddressesAndDraw)
{
    const Needs &n = GetParam();
    const controldesigns::GaugeDesign *design = controldesigns::findGauge(n.id);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(design, nullptr) << n.id;
    const GaugeModel &m = design->model;
    EXPECT_GE(m.scales.size(), n.scales);
    EXPECT_GE(m.tickSets.size(), n.tickSets);
    EXPECT_GE(m.captions.size(), n.captions);
    EXPECT_GE(m.bands.size(), n.bands);
    EXPECT_GE(m.needles.size(), n.needles);
    // Tick sets, bands, needles and hubs refer to their scale by index, so an index that is
    // negative or past the end would point at no scale.
    const auto scaleExists = [&](int s) { return s >= 0 && s < static_cast<int>(m.scales.size()); };
    for (const auto &t : m.tickSets)
        EXPECT_TRUE(scaleExists(t.scale));
    for (const auto &b : m.bands)
        EXPECT_TRUE(scaleExists(b.scale));
    for (const auto &nd : m.needles)
        EXPECT_TRUE(scaleExists(nd.scale));
    for (const auto &h : m.hubs)
        EXPECT_TRUE(scaleExists(h.scale));

    CAGauge gauge(m);
    const QImage image = gauge.renderImage(QSize(n.size, n.size));
    testsupport::saveArtefact(
        image, QStringLiteral("design_%1_%2.png").arg(n.id).arg(QString::fromLatin1(design->name)));
    // Samples a point on the vertical axis, a quarter of the picture below the centre: (59, 88)
    // for size 118. Full alpha there means that something opaque was painted.
    EXPECT_EQ(image.pixelColor(n.size / 2, n.size / 2 + n.size / 4).alpha(), 255)
        << "the dial is drawn";
}

// The id becomes the test's name suffix. GoogleTest needs unique names, so an id may appear in the
// table only once.
INSTANTIATE_TEST_SUITE_P(MainWindow, GaugeDesigns, ::testing::ValuesIn(kNeeds),
    [](const auto &info) { return std::to_string(info.param.id); });

TEST(KnobDesigns, PositionsAndRangesTheHandlersRelyOn)
{
    const struct
    {
        int id;
        std::size_t positions; // 0: a continuous knob
        double minimum, maximum;
        // Before any preference is loaded each knob stands at the window's own starting value:
        // knots, the second theme, Fahrenheit, course up, magnetic, inHg, apparent wind chill,
        // heat lamp off, feet, four hours behind UTC, 24 chart hours.
        double initial;
    } cases[] = {
        { 1014, 4, 0, 3, 1 },
        { 1015, 3, 0, 2, 1 },
        { 1016, 2, 0, 1, 0 },
        { 1017, 3, 0, 2, 1 },
        { 1018, 2, 0, 1, 1 },
        { 1021, 3, 0, 2, 0 },
        { 1022, 2, 0, 1, 0 },
        { 1026, 2, 0, 1, 1 },
        { 1023, 2, 0, 1, 0 },
        { 1020, 0, -13, 13, -4 },
        { 1019, 0, 3, 75, 24 },
    };
    for (const auto &c : cases) {
        const controldesigns::KnobDesign *design = controldesigns::findKnob(c.id);
        ASSERT_NE(design, nullptr) << c.id;
        const KnobModel &k = design->model;
        EXPECT_DOUBLE_EQ(k.minimum, c.minimum) << c.id;
        EXPECT_DOUBLE_EQ(k.maximum, c.maximum) << c.id;
        EXPECT_DOUBLE_EQ(k.value, c.initial) << c.id;
        // On a knob with stops, the value of each stop equals its index, so four positions run
        // from 0 to 3. A handler can then take the knob's value as the choice itself.
        if (c.positions > 0) {
            EXPECT_NE(k.positionMode, 0) << c.id;
            // Fatal, because the loop below indexes texts up to this count.
            ASSERT_EQ(k.texts.size(), c.positions) << c.id;
            for (std::size_t p = 0; p < c.positions; ++p)
                EXPECT_DOUBLE_EQ(k.texts[p].value, double(p)) << c.id;
        } else {
            EXPECT_EQ(k.positionMode, 0) << c.id;
        }
        CKnob knob(k);
        const QSize size(152, c.positions > 0 ? 60 : 96);
        testsupport::saveArtefact(knob.renderImage(size),
            QStringLiteral("design_knob_%1_%2.png")
                .arg(c.id)
                .arg(QString::fromLatin1(design->name)));
    }
    // Equals the number of rows in cases, so a knob added to the designs without a row here fails
    // the test.
    EXPECT_EQ(controldesigns::knobs().size(), 11u);
}

TEST(ButtonDesigns, EveryButtonOfTheWindow)
{
    for (int id : { 1058, 1056, 1055, 1049, 1036, 1057, 1030 })
        EXPECT_NE(controldesigns::findButton(id), nullptr) << id;
    // An unknown id must give null, not some default design.
    EXPECT_EQ(controldesigns::findButton(1), nullptr);
    CPushButton button(controldesigns::buttonDesign(1058));
    testsupport::saveArtefact(
        button.renderImage(QSize(78, 38)), QStringLiteral("design_button_setup.png"));
}

QPointF at(double size, double frame, double cx, double cy, double angle, double radius)
{
    const double unit = size / (2.0 * frame);
    const double a = angle * std::numbers::pi / 180.0;
    return { size / 2.0 + (cx + radius * std::sin(a)) * unit,
        size / 2.0 - (cy + radius * std::cos(a)) * unit };
}

// The air-temperature gauge set up and drawn as the main window does it.
TEST(ConfiguredGauges, AirTemperatureNeedleAndBands)
{
    CAGauge gauge(controldesigns::gaugeDesign(1038));
    CUtilityActiveX u;
    u.SetGaugeFrameOffset(&gauge, 1.07);
    u.SetGaugeTicRadii(&gauge, 0, 0.62, 0.55, 0.85);
    u.SetGaugeScaleXY(&gauge, 0, 0, 0.05);
    u.SetGaugeCaptionY(&gauge, 0, -0.7);
    u.SetTemperatureScale(&gauge, 50, -30, 5);
    // Colours carry red in the low byte: 0x0000FF is red and 0xFF0000 is blue, as the pixel checks
    // below expect.
    u.SetGaugeColor(&gauge, 0x0000FF, 0xFF0000, 0, false, 0x000080);
    u.SetGaugeAnnular(&gauge, 0, 0.45, 0.5, 0, 0);
    u.SetGaugeAnnular(&gauge, 1, 0.45, 0.5, 0, 0);
    u.SetGaugeNeedleValue(&gauge, 0, 20.0);
    gauge.putProperty(46, shortValue(0));
    gauge.putProperty(-518, textValue(QStringLiteral("20\u00B0")));
    u.SetGaugeAnnularRange(&gauge, 0, 1, -30, 50, 10, 25);

    const QImage image = gauge.renderImage(QSize(118, 118));
    testsupport::saveArtefact(image, QStringLiteral("configured_airtemp.png"));
    // 20 on -30..50 over 270 degrees from 225: 33.75 degrees.
    const auto px
        = [&](double angle, double radius) { return at(118, 1.07, 0, 0.05, angle, radius); };
    EXPECT_TRUE(testsupport::near(testsupport::pixel(image, px(33.75, 0.35)), Qt::black));
    // A quarter turn away at the same radius must not be black, or a wholly black dial would pass
    // the needle check.
    EXPECT_FALSE(testsupport::near(testsupport::pixel(image, px(33.75 + 90, 0.35)), Qt::black));
    // Low band (colour 1, red) from -30 up to the lowest value 10; high band (blue) from 25 up
    // to 50.
    const auto angleOf = [](double v) { return 225.0 + (v + 30.0) / 80.0 * 270.0; };
    // Radius 0.475 is the middle of the 0.45 to 0.5 ring. The value -10 falls at 292.5 degrees and
    // 40 at 461.25, which needs no wrapping because sine and cosine repeat every 360.
    EXPECT_TRUE(testsupport::near(testsupport::pixel(image, px(angleOf(-10), 0.475)), Qt::red));
    EXPECT_TRUE(testsupport::near(testsupport::pixel(image, px(angleOf(40), 0.475)), Qt::blue));
    // 17 lies in the gap between 10 and 25, so neither band may reach it.
    EXPECT_FALSE(testsupport::near(testsupport::pixel(image, px(angleOf(17), 0.475)), Qt::red));
    EXPECT_FALSE(testsupport::near(testsupport::pixel(image, px(angleOf(17), 0.475)), Qt::blue));
}

// The centre gauge north up: heading needle and the two wind markers.
TEST(ConfiguredGauges, CentreGaugeNorthUp)
{
    CAGauge gauge(controldesigns::gaugeDesign(1039));
    CUtilityActiveX u;
    u.SetGaugeFrameOffset(&gauge, 1.09);
    u.SetGaugeNeedleValue(&gauge, 0, 45.0);
    // Start and stop are the same direction, so the tick set covers no arc and stands as a single
    // mark at that angle.
    const auto placeMarker = [&](int tickSet, double direction) {
        u.SetGaugeTicStartStop(&gauge, tickSet, direction, direction, direction);
        gauge.putProperty(31, doubleValue(0.0));
        u.SetGaugeTicInnerOuter(&gauge, tickSet, 0.28, 2.5);
    };
    placeMarker(2, 300.0);
    placeMarker(3, 120.0);
    u.SetGaugeTicColor(&gauge, 2, 0x00FF00);
    u.SetGaugeTicColor(&gauge, 3, 0x0000FF);
    gauge.putProperty(46, shortValue(0));
    gauge.putProperty(-518, textValue(QStringLiteral("45\u00B0HDG")));

    const QImage image = gauge.renderImage(QSize(264, 264));
    testsupport::saveArtefact(image, QStringLiteral("configured_centre_264.png"));
    const auto px = [](double angle, double radius) { return at(264, 1.09, 0, 0, angle, radius); };
    // With north up, a direction is its own angle on the dial: heading 45 is looked for at 45
    // degrees, and the markers at 300 and 120.
    EXPECT_TRUE(
        testsupport::near(testsupport::pixel(image, px(45, 0.2)), Qt::blue)); // heading, blue
    EXPECT_TRUE(
        testsupport::near(testsupport::pixel(image, px(300, 0.6)), Qt::green)); // apparent wind
    EXPECT_TRUE(testsupport::near(testsupport::pixel(image, px(120, 0.6)), Qt::red)); // true wind
    // No marker stands at 200 degrees, so green there would mean that the colour had spread beyond
    // its mark.
    EXPECT_FALSE(testsupport::near(testsupport::pixel(image, px(200, 0.6)), Qt::green));
}

} // namespace
