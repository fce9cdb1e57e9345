/*
 * Draws the gauge, knob, LED and strip into images and checks single pixels, or whole images
 * against each other, at places worked out from the settings. The gauge tests start from one plain
 * model, change it or write properties by number, and render at a fixed size whose geometry the
 * constants below describe. Tests of repainting show the widget, let the event loop settle and
 * watch paint events through an event filter, since update requests are delivered later. The last
 * test writes extreme numbers and has no expectation beyond finishing.
 */
#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/led.h"
#include "instruments/strip.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <numbers>

using namespace instruments;
using testsupport::near;
using testsupport::pixel;

namespace {

constexpr std::uint32_t kRedRef = 0x0000FF; // COLORREF red
constexpr std::uint32_t kGreenRef = 0x00FF00;
// A COLORREF holds red in its lowest byte and blue in its third, the reverse of the usual RGB
// order, so this is blue.
constexpr std::uint32_t kBlueRef = 0xFF0000;
const QSize kSize(200, 200);
// The frame reaches 1.1 units from the centre on each side, so a unit is 200 / 2.2 = 90.9 px in an
// image of 200 px, and about 9 px stay outside the face. What is derived from these holds for
// images of kSize alone.
constexpr double kFrame = 1.1;
const double kUnit = 200.0 / (2 * kFrame);

// Where a point at an angle (degrees clockwise from twelve) and radius stands, computed here
// independently of the gauge.
QPointF expectedAt(double angle, double radius, double cx = 0.0, double cy = 0.0)
{
    const double a = angle * std::numbers::pi / 180.0;
    // Image y grows downwards while the gauge's y grows upwards, hence the minus. Angle 90 and
    // radius 0.5 give x = 100 + 0.5 * 90.9 = 145.5 and y = 100; cx and cy move the centre in face
    // units.
    return { 100.0 + (cx + radius * std::sin(a)) * kUnit,
        100.0 - (cy + radius * std::cos(a)) * kUnit };
}

// A white face, one scale of 0 to 100 and one red needle: value v stands at 225 + 2.7 * v degrees.
// Both needle colours are red, so a sample counts whichever of them paints it. The other gauge
// tests build on this model, so a change here reaches them too.
GaugeModel plainGauge()
{
    GaugeModel m;
    m.frameLeft = m.frameBottom = -kFrame;
    m.frameRight = m.frameTop = kFrame;
    m.faceColour = 0xFFFFFF;
    m.scales = { GaugeScale { 0.0, 100.0, 0.0, 0.0, 225.0, 135.0, false } };
    GaugeNeedle n;
    n.length = 0.8;
    n.width = 0.1;
    n.colour = n.colour2 = kRedRef;
    m.needles = { n };
    return m;
}

class NeedleAngle : public ::testing::TestWithParam<std::pair<double, double>>
{
};

// Red at two radii along the expected angle, both within the length of 0.8, shows the direction;
// white 60 degrees to each side shows that the red is the needle and not the face. The gauge's own
// pointOnScale must then agree with the independent formula to a hundredth of a pixel, since the
// mouse tests aim with it.
TEST_P(NeedleAngle, PointsWhereItsValueStandsOnTheScale)
{
    const auto [value, angle] = GetParam();
    CAGauge g(plainGauge());
    g.putProperty(77, doubleValue(value));
    const QImage image = g.renderImage(kSize);
    testsupport::saveArtefact(image, QStringLiteral("needle_%1.png").arg(value));
    EXPECT_TRUE(near(pixel(image, expectedAt(angle, 0.5)), Qt::red)) << "value " << value;
    EXPECT_TRUE(near(pixel(image, expectedAt(angle, 0.65)), Qt::red)) << "value " << value;
    EXPECT_TRUE(near(pixel(image, expectedAt(angle + 60.0, 0.5)), Qt::white)) << "value " << value;
    EXPECT_TRUE(near(pixel(image, expectedAt(angle - 60.0, 0.5)), Qt::white)) << "value " << value;
    const QPointF reported = g.pointOnScale(kSize, 0, value, 0.5);
    EXPECT_NEAR(reported.x(), expectedAt(angle, 0.5).x(), 0.01);
    EXPECT_NEAR(reported.y(), expectedAt(angle, 0.5).y(), 0.01);
}

// 270 degrees from 225 clockwise to 135; values outside the scale peg at its ends.
INSTANTIATE_TEST_SUITE_P(Values, NeedleAngle,
    ::testing::Values(std::pair { 0.0, 225.0 }, std::pair { 25.0, 292.5 },
        std::pair { 50.0, 360.0 }, std::pair { 100.0, 135.0 }, std::pair { -20.0, 225.0 },
        std::pair { 150.0, 135.0 }));

TEST(GaugeRendering, CounterClockwiseScaleAndScaleCentre)
{
    GaugeModel m = plainGauge();
    // Value 90 is halfway, so counter-clockwise from 360 it stands at 360 - 90 = 270. Taken
    // clockwise it would stand at 90, which is the place checked for white. The centre 0.2 below
    // the middle enters both points.
    m.scales[0] = GaugeScale { 0.0, 180.0, 0.0, -0.2, 360.0, 180.0, true };
    CAGauge g(m);
    g.putProperty(77, doubleValue(90.0));
    const QImage image = g.renderImage(kSize);
    EXPECT_TRUE(near(pixel(image, expectedAt(270.0, 0.5, 0.0, -0.2)), Qt::red)); // nine o'clock
    EXPECT_TRUE(near(pixel(image, expectedAt(90.0, 0.5, 0.0, -0.2)), Qt::white));
}

// A needle at 50 would stand straight up through the sampled point, so white there means it is
// gone, whether by the zero length in 73 or by the flag in 68.
TEST(GaugeRendering, HiddenAndZeroLengthNeedlesAreNotDrawn)
{
    for (const auto &[id, value] :
        { std::pair { 73, doubleValue(0.0) }, std::pair { 68, boolValue(false) } }) {
        CAGauge g(plainGauge());
        g.putProperty(77, doubleValue(50.0));
        g.putProperty(id, value);
        const QImage image = g.renderImage(kSize);
        EXPECT_TRUE(near(pixel(image, expectedAt(0.0, 0.5)), Qt::white)) << id;
    }
}

TEST(GaugeRendering, BandCoversItsValuesInItsColour)
{
    GaugeModel m = plainGauge();
    m.needles.clear();
    // The band starts out red and empty, so green at the samples also proves that the colour in 53
    // and the stop value in 59 were taken over, after 52 chose band 0.
    m.bands = { GaugeBand { 0, kRedRef, 0.6, 0.7, 0.0, 0.0 } };
    CAGauge g(m);
    g.putProperty(52, shortValue(0));
    g.putProperty(53, intValue(kGreenRef));
    g.putProperty(58, doubleValue(0.0));
    g.putProperty(59, doubleValue(50.0));
    const QImage image = g.renderImage(kSize);
    testsupport::saveArtefact(image, QStringLiteral("band.png"));
    // Values 0 to 50 cover 225 to 360 degrees: 25 and 45 fall inside at 292.5 and 346.5, while 75
    // falls outside at 427.5, that is 67.5. Radius 0.65 is the middle of the band.
    EXPECT_TRUE(near(pixel(image, expectedAt(225.0 + 0.25 * 270.0, 0.65)), Qt::green));
    EXPECT_TRUE(near(pixel(image, expectedAt(225.0 + 0.45 * 270.0, 0.65)), Qt::green));
    EXPECT_TRUE(near(pixel(image, expectedAt(225.0 + 0.75 * 270.0, 0.65)), Qt::white));
    EXPECT_TRUE(
        near(pixel(image, expectedAt(225.0 + 0.25 * 270.0, 0.5)), Qt::white)); // inside the band

    // An empty band (start equals stop) draws nothing.
    g.putProperty(59, doubleValue(0.0));
    EXPECT_TRUE(
        near(pixel(g.renderImage(kSize), expectedAt(225.0 + 0.25 * 270.0, 0.65)), Qt::white));
}

TEST(GaugeRendering, TickSetRotationTurnsTheTicks)
{
    GaugeModel m = plainGauge();
    m.needles.clear();
    // Scale values equal degrees here, and the marker's equal start and stop leave one tick, at
    // twelve o'clock until it is turned.
    m.scales[0] = GaugeScale { 0.0, 360.0, 0.0, 0.0, 0.0, 360.0, false };
    GaugeTickSet marker;
    marker.innerRadius = 0.3;
    marker.outerRadius = 0.95;
    marker.start = marker.stop = marker.step = 0.0;
    marker.width = 0.06;
    marker.colour = kBlueRef;
    marker.labelsShown = false;
    m.tickSets = { marker };
    CAGauge g(m);
    EXPECT_TRUE(near(pixel(g.renderImage(kSize), expectedAt(0.0, 0.6)), Qt::blue));
    // Property 31 turns the ticks without touching the values they mark: the start stays 0 while
    // the tick goes to three o'clock.
    g.putProperty(31, doubleValue(90.0));
    QImage image = g.renderImage(kSize);
    EXPECT_TRUE(near(pixel(image, expectedAt(90.0, 0.6)), Qt::blue));
    EXPECT_TRUE(near(pixel(image, expectedAt(0.0, 0.6)), Qt::white));
    // A marker hidden by equal radii.
    g.putProperty(33, doubleValue(0.95));
    image = g.renderImage(kSize);
    EXPECT_TRUE(near(pixel(image, expectedAt(90.0, 0.6)), Qt::white));
}

TEST(GaugeRendering, MarkerNeedleSitsInsideItsRadius)
{
    GaugeModel m = plainGauge();
    m.needles[0].style = NeedleStyle::Marker;
    m.needles[0].markerRadius = 0.8;
    // A marker takes length and width on another measure than a plain needle: 20 read as face
    // units would cover the whole gauge, 0.4 included. It hangs inwards from its radius, so the
    // sample at 0.7, about 9 px in from 0.8, is red.
    m.needles[0].length = 20.0;
    m.needles[0].width = 20.0;
    CAGauge g(m);
    g.putProperty(77, doubleValue(50.0));
    const QImage image = g.renderImage(kSize);
    EXPECT_TRUE(near(pixel(image, expectedAt(0.0, 0.7)), Qt::red));
    EXPECT_TRUE(near(pixel(image, expectedAt(0.0, 0.4)), Qt::white));
}

TEST(GaugeRendering, PicturesAndCaption)
{
    GaugeModel m = plainGauge();
    m.needles.clear();
    m.captions = { GaugeCaption { QString(), 0, 0, 0.0, -0.5 } };
    m.fonts[0].size = 0.3;
    CAGauge g(m);
    QImage back(8, 8, QImage::Format_RGB32);
    back.fill(Qt::blue);
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::green);
    g.putProperty(10, pictureValue(back));
    g.putProperty(14, pictureValue(frame));
    g.putProperty(-518, textValue(QStringLiteral("888")));
    const QImage image = g.renderImage(kSize);
    testsupport::saveArtefact(image, QStringLiteral("pictures_caption.png"));
    // Pixel 2, 2 lies in the corner, far outside the face, where the frame picture shows; 45
    // degrees at half the radius lies on the face, where the back picture must show.
    EXPECT_TRUE(near(pixel(image, QPointF(2, 2)), Qt::green));
    EXPECT_TRUE(near(pixel(image, expectedAt(45.0, 0.5)), Qt::blue));
    // Counts dark pixels in a box of 61 by 31 around a point. Pure blue has a lightness of about
    // 127, well over the limit of 60, so the back picture adds nothing and the letters alone are
    // counted; that is why the count must fall to 0 once the text is empty.
    const auto darkPixelsAround = [](const QImage &img, QPointF c) {
        int dark = 0;
        for (int y = -15; y <= 15; ++y)
            for (int x = -30; x <= 30; ++x)
                if (img.pixelColor(c.toPoint() + QPoint(x, y)).lightness() < 60)
                    ++dark;
        return dark;
    };
    const QPointF captionAt(100.0, 100.0 + 0.5 * kUnit);
    EXPECT_GT(darkPixelsAround(image, captionAt), 20);
    g.putProperty(-518, textValue(QString()));
    EXPECT_EQ(darkPixelsAround(g.renderImage(kSize), captionAt), 0);
}

// The face is kept in cached layers (frame and face; the tick sets before the first that
// changes; the rest of the ticks and the rim over them): after any run of writes the gauge draws
// exactly what a new gauge with the same settings draws.
TEST(GaugeRendering, CachedLayersDrawWhatANewGaugeDraws)
{
    GaugeModel m = plainGauge();
    // A labelled card under the marker and a set of ticks over it.
    GaugeTickSet card;
    card.innerRadius = 0.8;
    card.outerRadius = 0.95;
    card.width = 0.02;
    card.stop = 100.0;
    card.step = 10.0;
    card.labelsShown = true;
    card.labelRadius = 0.65;
    card.colour = kRedRef;
    GaugeTickSet marker;
    marker.innerRadius = 0.3;
    marker.outerRadius = 0.95;
    marker.width = 0.06;
    marker.colour = kBlueRef;
    GaugeTickSet over = card;
    over.labelsShown = false;
    over.innerRadius = 0.5;
    over.outerRadius = 1.2;
    over.step = 25.0;
    over.colour = kGreenRef;
    m.tickSets = { card, marker, over };
    CAGauge g(m);
    QImage frame(300, 300, QImage::Format_RGB32);
    frame.fill(Qt::green);
    QImage back(50, 50, QImage::Format_RGB32);
    back.fill(Qt::yellow);
    // Builds a gauge from the current model, with no earlier drawing it could reuse, and demands
    // equal images. The step text tells which write left a layer out of date.
    const auto sameAsNew = [&](const char *step) {
        CAGauge fresh(g.model());
        EXPECT_EQ(g.renderImage(kSize), fresh.renderImage(kSize)) << step;
    };
    // Selects tick set 1 first, because 39 and 40 go to the set that 44 chose last. Equal start
    // and stop keep the marker to one place.
    const auto moveMarker = [&](double to) {
        g.putProperty(44, shortValue(1));
        g.putProperty(39, doubleValue(to));
        g.putProperty(40, doubleValue(to));
    };
    // The result is dropped: this drawing fills the layers, so that the writes below have
    // something to make out of date.
    g.renderImage(kSize);
    g.putProperty(14, pictureValue(frame));
    sameAsNew("frame");
    moveMarker(40.0);
    sameAsNew("marker moved");
    moveMarker(55.0);
    sameAsNew("marker moved again");
    // Now a set below the marker changes, so a layer that took in the card while the marker alone
    // was moving must be drawn anew.
    g.putProperty(44, shortValue(0));
    g.putProperty(31, doubleValue(30.0));
    sameAsNew("card turned");
    moveMarker(70.0);
    sameAsNew("marker moved over the turned card");
    // Set 2 lies over the marker; its new colour must show although nothing beneath it has
    // changed.
    g.putProperty(44, shortValue(2));
    g.putProperty(30, intValue(static_cast<std::int32_t>(kRedRef)));
    sameAsNew("ticks over the marker");
    // Two kinds of change with no drawing between them: the marker and the scale under all three
    // sets must both show in the next image.
    moveMarker(20.0);
    g.putProperty(20, shortValue(0));
    g.putProperty(22, doubleValue(80.0));
    sameAsNew("marker moved and scale changed");
    g.putProperty(10, pictureValue(back));
    sameAsNew("back picture");
    // The picture keeps its size and format and changes in its pixels alone, so those cannot serve
    // to tell the two frames apart.
    frame.fill(Qt::cyan);
    g.putProperty(14, pictureValue(frame));
    sameAsNew("another frame");
    g.putProperty(11, doubleValue(1.3));
    sameAsNew("frame extent");
    g.putProperty(77, doubleValue(70.0));
    g.callMethod(CAGauge::MethodRedraw);
    sameAsNew("needle and redraw");
}

// Ticks, needles, captions and bands are clipped to the face: nothing is drawn beyond the rim, and
// an element draws the same pixels whether or not another one, over the rim, makes the gauge clip.
// (The rim itself, 3 % of the radius wide, stands a little beyond the face.)
struct ClipCase
{
    const char *name;
    double needleLength; // 0: no needle
    double bandOuter; // 0: no band
    double captionY; // 0: no caption
    double tickOuter = 0.0; // 0: no ticks
    double labelRadius = 0.0; // 0: no labels
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case in messages;
// without it the bytes of the struct would be printed.
void PrintTo(const ClipCase &c, std::ostream *os)
{
    *os << c.name;
}

class FaceClip : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(FaceClip, AnElementDrawsTheSameWhetherOrNotAnotherNeedsTheClip)
{
    // Compares two gauges that differ by one caption and one tick set over the rim. The elements
    // under test lie in the upper half and the additions in the lower, so comparing the rows above
    // the centre shows whether the clip alone changed a pixel. A new case has to keep to the upper
    // half.
    const ClipCase &c = GetParam();
    GaugeModel m = plainGauge();
    m.needles.clear();
    if (c.needleLength > 0.0) {
        GaugeNeedle n = plainGauge().needles.front();
        n.length = c.needleLength;
        n.value = 50.0; // straight up
        m.needles = { n };
    }
    // Values 40 to 60 run from 333 degrees through twelve o'clock to 27, well inside the rows
    // compared.
    if (c.bandOuter > 0.0)
        m.bands = { GaugeBand { 0, kGreenRef, c.bandOuter - 0.3, c.bandOuter, 40.0, 60.0 } };
    if (c.captionY > 0.0)
        m.captions = { GaugeCaption { QStringLiteral("NNW"), kBlueRef, 0, 0.0, c.captionY } };
    // Ticks every 5 between two values, labelled at a radius unless it is 0.
    const auto ticks = [](double start, double stop, double inner, double outer,
                           std::uint32_t colour, double labelRadius) {
        GaugeTickSet t;
        t.start = start;
        t.stop = stop;
        t.step = 5.0;
        t.width = 0.03;
        t.colour = colour;
        t.innerRadius = inner;
        t.outerRadius = outer;
        t.labelsShown = labelRadius > 0.0;
        t.labelRadius = labelRadius;
        return t;
    };
    if (c.tickOuter > 0.0 || c.labelRadius > 0.0) // around the top of the scale
        m.tickSets = { ticks(35.0, 65.0, c.tickOuter - 0.2, c.tickOuter, kRedRef, c.labelRadius) };
    // A black frame picture makes the pixels outside the face predictable, so that whatever is not
    // black there can be counted.
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // Has to be built before the additions to m below, as it keeps the model as it stood at this
    // moment.
    CAGauge alone(m);
    alone.putProperty(14, pictureValue(frame));
    // Low on the left, over the rim: the gauge must clip.
    m.captions.push_back(GaugeCaption { QStringLiteral("W"), kBlueRef, 0, -0.75, -0.75 });
    // Values 0 to 5 stand at 225 to 238.5 degrees, low on the left, out of the rows compared.
    m.tickSets.push_back(ticks(0.0, 5.0, 0.9, 1.2, kBlueRef, 0.0)); // and ticks through the rim
    CAGauge withRimCaption(m);
    withRimCaption.putProperty(14, pictureValue(frame));
    const QImage expected = withRimCaption.renderImage(kSize);
    const QImage actual = alone.renderImage(kSize);
    int differing = 0;
    int beyondTheRim = 0;
    for (int y = 0; y < kSize.height() / 2; ++y)
        for (int x = 0; x < kSize.width(); ++x) {
            differing += expected.pixel(x, y) != actual.pixel(x, y);
            // Distances are taken from pixel centres, hence the 0.5. The rim is 3 % of 90.9 px,
            // about 2.7 px wide, so beyond 90.9 + 3 = 93.9 px it has ended and a colour other than
            // black has escaped the clip.
            const double fromCentre = std::hypot(x + 0.5 - 100.0, y + 0.5 - 100.0);
            beyondTheRim += fromCentre > kUnit + 3.0 && actual.pixel(x, y) != qRgb(0, 0, 0);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(beyondTheRim, 0);
}

// The sizes are in face units, with the rim at 1: 1.1 to 1.2 run through it, and a text centred at
// 0.97 crosses it by its own height. The lambda names each test after its case; GoogleTest needs
// these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Elements, FaceClip,
    ::testing::Values(ClipCase { "NeedleInside", 0.8, 0.0, 0.0 },
        ClipCase { "NeedleThroughTheRim", 1.2, 0.0, 0.0 }, ClipCase { "BandInside", 0.0, 0.8, 0.0 },
        ClipCase { "BandThroughTheRim", 0.0, 1.1, 0.0 },
        ClipCase { "CaptionInside", 0.0, 0.0, 0.5 }, ClipCase { "CaptionOnTheRim", 0.0, 0.0, 0.97 },
        ClipCase { "AllInside", 0.8, 0.8, 0.5 }, ClipCase { "TicksInside", 0, 0, 0, 0.8, 0.45 },
        ClipCase { "TicksThroughTheRim", 0, 0, 0, 1.15, 0 },
        ClipCase { "LabelsOnTheRim", 0, 0, 0, 0, 0.97 }),
    [](const auto &info) { return std::string(info.param.name); });

// A caption stands centred on its point as a text laid out centred there would: in text faces of
// several sizes, at points that fall between pixels.
TEST(GaugeRendering, ACaptionStandsCentredOnItsPoint)
{
    const struct
    {
        const char *text;
        const char *family;
        double size;
        bool bold;
        double x, y;
    } cases[] = {
        { "212\u00B0HDG", "DejaVu Sans", 0.12, true, 0.0, 0.3 },
        { "APP", "Liberation Sans", 0.09, false, -0.33, -0.4 },
        { "37\u00B0S 14.4", "DejaVu Sans", 0.07, false, 0.013, -0.52 },
        { "W", "Liberation Sans", 0.2, true, 0.21, 0.117 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        GaugeModel m = plainGauge();
        m.needles.clear();
        m.fonts[0] = FontSpec { QString::fromLatin1(c.family), c.size, c.bold };
        // The expected image starts as a gauge without the caption, onto which Qt's own text
        // layout is painted, so both images share the same background.
        QImage expected = CAGauge(m).renderImage(kSize);
        {
            // The inner block ends the painter, and with it the drawing, before the image is read.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            QFont font(QString::fromLatin1(c.family));
            // The font size is rounded to whole pixels, 0.12 * 90.9 = 10.9 to 11 and 0.07 * 90.9 =
            // 6.4 to 6, whereas the caption's point keeps its fraction.
            font.setPixelSize(static_cast<int>(std::lround(c.size * kUnit)));
            font.setBold(c.bold);
            painter.setFont(font);
            painter.setPen(Qt::blue);
            const QPointF at(100.0 + c.x * kUnit, 100.0 - c.y * kUnit);
            // The rectangle of 400 by 200 is far larger than the texts, so its edges have no say
            // and AlignCenter puts the middle of the text on the point.
            painter.drawText(
                QRectF(at.x() - 200.0, at.y() - 100.0, 400.0, 200.0), Qt::AlignCenter, text);
        }
        m.captions = { GaugeCaption { text, kBlueRef, 0, c.x, c.y } };
        const QImage actual = CAGauge(m).renderImage(kSize);
        // There is no tolerance: antialiased edges have to match as well, so a caption shifted by
        // part of a pixel fails.
        int differing = 0;
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x)
                differing += expected.pixel(x, y) != actual.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A needle, caption, band, hub cap or tick set that changes asks for the repaint of where it
// stood and where it stands, not of the whole control: every pixel that differs lies in what is
// repainted.
TEST(GaugeRendering, AChangedElementRepaintsWhereItStoodAndStands)
{
    // Collects the regions of the paint events sent to the gauge. Returning false passes each
    // event on, so the gauge still paints.
    struct PaintRegions : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    };
    GaugeModel m = plainGauge();
    m.captions = { GaugeCaption { QStringLiteral("12\u00B0"), kBlueRef, 0, 0.0, -0.5 } };
    m.bands = { GaugeBand { 0, kGreenRef, 0.55, 0.7, 10.0, 30.0 } };
    m.hubs = { GaugeHub { kBlueRef, 0.1, 0 } };
    GaugeTickSet marker; // one wide tick, as the centre gauge's wind markers
    marker.colour = kGreenRef;
    marker.start = marker.stop = 40.0;
    marker.innerRadius = 0.5;
    marker.outerRadius = 0.95;
    marker.width = 0.04;
    marker.labelsShown = false;
    GaugeTickSet labels; // labels alone, at 0, 50 and 100
    // Equal radii leave no tick lines, so a repaint worked out from the ticks alone would miss
    // these labels.
    labels.innerRadius = labels.outerRadius = 0.8;
    labels.step = 50.0;
    labels.labelRadius = 0.6;
    m.tickSets = { marker, labels };
    m.fonts[1].size = 0.2;
    m.fonts[1].bold = true;
    CAGauge g(m);
    g.resize(kSize);
    g.show();
    // The first showing paints the whole control. It has to be delivered before changes are
    // watched, or it would cover up a repaint region that is too small.
    QCoreApplication::processEvents();
    PaintRegions regions;
    g.installEventFilter(&regions);
    // Each row holds the property that selects an element, the element's index, and the property
    // to write with its value. The rows build on one another: what an earlier row wrote stays in
    // force, so their order matters.
    const struct
    {
        const char *name;
        int selector, index, id;
        PropertyValue value;
    } changes[] = {
        { "needle", 66, 0, 77, doubleValue(70.0) },
        { "needle back", 66, 0, 77, doubleValue(20.0) },
        { "caption", 46, 0, -518, textValue(QStringLiteral("345\u00B0 W")) },
        { "caption font", 46, 0, 48, shortValue(1) },
        { "band", 52, 0, 59, doubleValue(60.0) },
        { "hub", 61, 0, 62, intValue(static_cast<std::int32_t>(kRedRef)) },
        { "marker moved", 44, 0, 39, doubleValue(75.0) },
        { "marker turned", 44, 0, 31, doubleValue(-30.0) },
        { "marker widened", 44, 0, 42, doubleValue(0.08) },
        { "marker hidden", 44, 0, 33, doubleValue(0.95) },
        { "labels moved out", 44, 1, 35, doubleValue(0.72) },
        { "labels in another font", 44, 1, 32, shortValue(1) },
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        // Rendered at the widget's own size, so that image pixels and the coordinates of the
        // painted region match one to one.
        const QImage before = g.renderImage(kSize);
        regions.painted = QRegion();
        g.putProperty(change.selector, shortValue(static_cast<std::int16_t>(change.index)));
        g.putProperty(change.id, change.value);
        // Qt gathers update requests and delivers them from the event loop, so the region is known
        // once the events have been processed.
        QCoreApplication::processEvents();
        const QImage after = g.renderImage(kSize);
        EXPECT_FALSE(regions.painted.isEmpty());
        // Without this line a gauge that repaints itself whole would pass too. In the row that
        // hides the marker nothing stands anywhere new, and the old place alone has to be painted.
        EXPECT_NE(regions.painted, QRegion(g.rect()));
        // Counts the pixels that changed without being repainted; on the screen these would keep
        // the old look.
        int outside = 0;
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x)
                outside += before.pixel(x, y) != after.pixel(x, y)
                    && !regions.painted.contains(QPoint(x, y));
        EXPECT_EQ(outside, 0);
    }
}

// Writing a property again as it is, or choosing the element later writes address, leaves the
// look alone: no repaint is asked for.
TEST(GaugeRendering, OnlyAChangeAsksForARepaint)
{
    // Counts update requests as well as paints, so that a repaint shows up at either stage.
    struct UpdateCounter : QObject
    {
        int requests = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            requests += e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint;
            return false;
        }
    };
    CAGauge g(plainGauge());
    g.resize(kSize);
    g.show();
    QCoreApplication::processEvents();
    UpdateCounter counter;
    g.installEventFilter(&counter);
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::green);
    g.putProperty(14, pictureValue(frame));
    QCoreApplication::processEvents();
    const int afterChange = counter.requests;
    // The real change must have been counted, or the equality below would also hold for a filter
    // that sees nothing.
    EXPECT_GT(afterChange, 0);
    // copy() makes separate pixel data with the same contents, so the gauge has to compare
    // pictures by what they show and not by whether they share their data.
    g.putProperty(14, pictureValue(frame.copy())); // the same picture, loaded again
    g.putProperty(66, shortValue(0));
    g.putProperty(77, g.getProperty(77));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.requests, afterChange);
    // A real change at the end shows that requests still arrive, so the quiet before it was not a
    // gauge that had stopped repainting.
    g.putProperty(77, doubleValue(30.0));
    QCoreApplication::processEvents();
    EXPECT_GT(counter.requests, afterChange);
    g.removeEventFilter(&counter);
}

// A gauge whose frame picture hides the window under it repaints alone when a value moves; one
// whose frame lets the window show through has the window under it painted first, as before.
TEST(GaugeRendering, TheWindowUnderAGaugeIsRepaintedOnlyWhereItShowsThrough)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    const struct
    {
        const char *name;
        QColor frame;
        bool windowRepainted;
    } cases[] = {
        { "opaque frame", QColor(0, 128, 0), false },
        { "frame that shows through", QColor(0, 128, 0, 128), true },
        { "no frame", QColor(), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the gauge, so that the gauge is destroyed first and leaves its parent.
        // The other way round the window would delete a child that lives on the stack.
        QWidget window;
        window.resize(kSize + QSize(40, 40));
        CAGauge g(plainGauge(), &window);
        g.setGeometry(QRect(QPoint(20, 20), kSize));
        // A default QColor is invalid and stands for a gauge without a frame picture. The ARGB32
        // format is needed to keep the alpha of 128 in the second case.
        if (c.frame.isValid()) {
            QImage frame(8, 8, QImage::Format_ARGB32);
            frame.fill(c.frame);
            g.putProperty(14, pictureValue(frame));
        }
        window.show();
        QCoreApplication::processEvents();
        g.putProperty(77, doubleValue(30.0)); // the first paint has shown what the frame covers
        QCoreApplication::processEvents();
        // Counting starts after the first needle write, so that neither the showing of the window
        // nor the first paints are in the numbers.
        PaintCounter windowPaints, gaugePaints;
        window.installEventFilter(&windowPaints);
        g.installEventFilter(&gaugePaints);
        g.putProperty(77, doubleValue(70.0));
        QCoreApplication::processEvents();
        // One write makes one paint of the gauge in all three cases; the window's paints are what
        // differs. Qt paints the parent beneath a child first unless the child is marked as
        // painting itself opaque.
        EXPECT_EQ(gaugePaints.paints, 1);
        EXPECT_EQ(windowPaints.paints > 0, c.windowRepainted);
        window.removeEventFilter(&windowPaints);
        g.removeEventFilter(&gaugePaints);
    }
}

KnobModel fourPositions()
{
    KnobModel k;
    for (int i = 0; i < 4; ++i)
        k.texts.push_back(KnobText { QString::number(i), double(i), 0xFFFFFF });
    k.maximum = 3;
    // The dark grey face lets a white pixel at 0.6 of the radius be told as the pointer, even with
    // the wide tolerance of 60.
    k.faceColour = 0x404040;
    return k;
}

TEST(KnobRendering, PointerStandsAtTheSelectedPosition)
{
    const QSize size(152, 60);
    for (int position = 0; position < 4; ++position) {
        CKnob k(fourPositions());
        k.putProperty(40, doubleValue(position));
        const QImage image = k.renderImage(size);
        testsupport::saveArtefact(image, QStringLiteral("knob_%1.png").arg(position));
        EXPECT_TRUE(near(pixel(image, k.pointerPoint(size, position, 0.6)), Qt::white, 60))
            << position;
        // The place two positions on, wrapped round, so 0 checks 2 and 3 checks 1. That is farther
        // off than a neighbour, so the width of the pointer does not blur the check.
        const int other = (position + 2) % 4;
        EXPECT_FALSE(near(pixel(image, k.pointerPoint(size, other, 0.6)), Qt::white, 60))
            << position;
    }
}

// The LED starts out lit, so the colour in property 1 is the one write before the first image;
// property 0 then switches it off. The dark image is judged against the lit one, with red below
// half, and not by a fixed colour.
TEST(LedRendering, LitAndDarkInItsColour)
{
    CLED led;
    led.putProperty(1, intValue(kRedRef));
    const QSize size(30, 30);
    const QImage lit = led.renderImage(size);
    led.putProperty(0, boolValue(false));
    const QImage dark = led.renderImage(size);
    testsupport::saveArtefact(lit, QStringLiteral("led_lit.png"));
    testsupport::saveArtefact(dark, QStringLiteral("led_dark.png"));
    const QColor l = pixel(lit, QPointF(15, 17));
    const QColor d = pixel(dark, QPointF(15, 17));
    EXPECT_GT(l.red(), 200);
    EXPECT_LT(l.green(), 80);
    EXPECT_LT(d.red(), l.red() / 2);
}

// Any pixel within a pixel of the point in the colour: antialiased lines spread.
bool traceNear(const QImage &image, QPointF at, const QColor &colour)
{
    // toPoint rounds to the nearest pixel and the loops add one each way, nine pixels in all.
    // Where a test expects no trace, none of the nine may come near the colour. The point has to
    // lie at least a pixel inside the image.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (near(image.pixelColor(at.toPoint() + QPoint(dx, dy)), colour, 70))
                return true;
    return false;
}

TEST(StripRendering, TenThousandPointsOnTheDayNumberAxis)
{
    CStrip s;
    const QSize size(156, 130);
    // Time runs in days. Property 22 is the span shown, 24 the time at the right edge, and 64 and
    // 65 are the values at the top and bottom: a span of 1 ending at 9001 shows 9000 to 9001.
    s.putProperty(22, doubleValue(1.0));
    s.putProperty(64, doubleValue(100.0));
    s.putProperty(65, doubleValue(0.0));
    s.putProperty(25, intValue(0xFFFFFF));
    s.putProperty(31, intValue(0));
    s.putProperty(14, intValue(0x404040)); // grid apart from the trace
    // First half of the day at 25, second half at 75.
    for (int i = 0; i < 10000; ++i)
        s.callMethod(125,
            { shortValue(0), doubleValue(9000.0 + i / 10000.0),
                doubleValue(i < 5000 ? 25.0 : 75.0) });
    s.putProperty(24, doubleValue(9001.0));
    // Each point is kept, although the control is just 156 px wide and many of them share a
    // column.
    EXPECT_EQ(s.pointCount(0), 10000u);
    const QImage image = s.renderImage(size);
    testsupport::saveArtefact(image, QStringLiteral("strip_10000.png"));

    const QRectF plot = s.plotArea(size);
    // Turns a fraction of the span shown and a value into a pixel: value 25 stands a quarter of
    // the plot's height above its bottom.
    const auto at = [&](double dayFraction, double value) {
        return QPointF(plot.left() + dayFraction * plot.width(),
            plot.bottom() - value / 100.0 * plot.height());
    };
    EXPECT_TRUE(traceNear(image, at(0.25, 25.0), Qt::white));
    EXPECT_TRUE(traceNear(image, at(0.75, 75.0), Qt::white));
    EXPECT_FALSE(traceNear(image, at(0.25, 75.0), Qt::white));
    EXPECT_FALSE(traceNear(image, at(0.75, 25.0), Qt::white));

    // Half a day later the first half has left the plot on the left.
    s.putProperty(24, doubleValue(9001.5));
    // The plot now shows 9000.5 to 9001.5. A quarter of the way in is 9000.75, where the value is
    // 75; three quarters in is 9001.25, later than the last point, so no trace stands there.
    const QImage later = s.renderImage(size);
    EXPECT_TRUE(traceNear(later, at(0.25, 75.0), Qt::white));
    EXPECT_FALSE(traceNear(later, at(0.25, 25.0), Qt::white));
    EXPECT_FALSE(traceNear(later, at(0.75, 75.0), Qt::white));
}

// The trace keeps the colour it is given wherever it stands out from what lies behind the plot
// (the fill, or the back picture there); where it would vanish it turns black or white.
TEST(StripRendering, TheTraceStandsOutFromThePlotBehindIt)
{
    // Contrast decides, not equality: yellow on white turns black although the two colours differ,
    // while red on the pale picture is kept. The numbers are COLORREFs, which makes 0x00FFFF
    // yellow and 0x0000FF red.
    const struct
    {
        const char *name;
        std::uint32_t behind; // fill, or the whole back picture when pictured
        bool pictured;
        std::uint32_t trace;
        QColor seen;
    } cases[] = {
        { "white on black", 0x000000, false, 0xFFFFFF, Qt::white },
        { "white on white", 0xFFFFFF, false, 0xFFFFFF, Qt::black },
        { "white on a pale picture", 0xF8F5F1, true, 0xFFFFFF, Qt::black },
        { "black on a dark picture", 0x201810, true, 0x000000, Qt::white },
        { "red on a pale picture", 0xF8F5F1, true, 0x0000FF, Qt::red },
        { "yellow on white", 0xFFFFFF, false, 0x00FFFF, Qt::black },
    };
    const QSize size(156, 130);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CStrip s;
        s.putProperty(22, doubleValue(1.0));
        s.putProperty(24, doubleValue(9001.0));
        s.putProperty(64, doubleValue(100.0));
        s.putProperty(65, doubleValue(0.0));
        s.putProperty(25, intValue(static_cast<std::int32_t>(c.trace)));
        s.putProperty(14, intValue(static_cast<std::int32_t>(c.behind))); // no grid to be seen
        if (c.pictured) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(colorFromColorref(c.behind));
            s.putProperty(9, pictureValue(picture));
            // Mid-grey stands apart from white and from black, so a choice made from the fill
            // instead of the picture would keep those traces as given, and the test would fail.
            s.putProperty(31, intValue(0x808080)); // the picture hides the fill
        } else {
            s.putProperty(31, intValue(static_cast<std::int32_t>(c.behind)));
        }
        // Eleven points of the same value from one edge to the other give a level line through the
        // middle of the plot.
        for (int i = 0; i <= 10; ++i)
            s.callMethod(125, { shortValue(0), doubleValue(9000.0 + i / 10.0), doubleValue(50.0) });
        const QImage image = s.renderImage(size);
        const QRectF plot = s.plotArea(size);
        const QPointF middle(plot.center().x(), plot.bottom() - 0.5 * plot.height());
        EXPECT_TRUE(traceNear(image, middle, c.seen))
            << qPrintable(image.pixelColor(middle.toPoint()).name());
    }
}

// The times of charts from too narrow for two to wide: the newest last, each spanning its grid
// line, every line or every second (third, ...) from the newest back, 6 px apart at the least,
// the row as far from the frame on the right as on the left, as many as fit so.
TEST(StripRendering, TimesAsManyAsFitEachUnderItsLineTheRowCentredInTheFrame)
{
    // Steps of 3 px take the chart through the widths at which one more time begins to fit, where
    // the rules for the row are most easily broken.
    for (int width = 60; width <= 420; width += 3) {
        SCOPED_TRACE(width);
        StripModel design;
        design.frameWidth = 6;
        CStrip s(design);
        // Times of 4.8 hours apart, no two alike.
        const double position = 9001.0 + 7.0 / 24.0, span = 0.8;
        // The newest time is 07:00 and the span 0.8 * 24 = 19.2 hours. The texts have to differ,
        // because a time's line is found again by its text below.
        s.putProperty(22, doubleValue(span));
        s.putProperty(24, doubleValue(position));
        const QSize size(width, 130);
        const QRectF plot = s.plotArea(size);
        const QRectF inside = QRectF(QPointF(0, 0), size).adjusted(6, 6, -6, -6);
        const std::vector<CStrip::TimeLabel> times = s.timeLabels(size);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back().text, CStrip::timeOfDay(position));
        const double spacing = plot.width() / design.timeDivisions;
        std::vector<int> lines;
        for (const CStrip::TimeLabel &t : times) {
            EXPECT_GE(t.box.left(), inside.left() - 1e-9);
            EXPECT_LE(t.box.right(), inside.right() + 1e-9);
            // The line of the time.
            int line = 0;
            while (line < design.timeDivisions
                && CStrip::timeOfDay(position - span + span * line / design.timeDivisions)
                    != t.text)
                ++line;
            const double x = plot.left() + spacing * line;
            // A lone time is held to the inside of the frame and need not reach across its line.
            if (times.size() > 1) {
                EXPECT_LT(t.box.left(), x) << t.text.toStdString();
                EXPECT_GT(t.box.right(), x) << t.text.toStdString();
            }
            lines.push_back(line);
        }
        EXPECT_EQ(lines.back(), design.timeDivisions);
        const double widest = times.front().box.width();
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i].box.left() - times[i - 1].box.right(), 6.0 - 1e-9);
            // Each gap has to equal the last one, so the lines with a time are evenly spaced from
            // the newest back.
            EXPECT_EQ(lines[i] - lines[i - 1], lines.back() - lines[lines.size() - 2]);
        }
        // A lone time counts as a step one larger than the number of divisions, so that the check
        // below tries the next best row, a time at the first line and one at the last.
        const int step = times.size() > 1 ? lines[1] - lines[0] : design.timeDivisions + 1;
        // One line fewer between two times would have run them together, or past the frame.
        if (step > 1) {
            const double closer = (step - 1) * spacing;
            const int first = design.timeDivisions % (step - 1);
            const double row
                = plot.width() * (design.timeDivisions - first) / design.timeDivisions + widest;
            EXPECT_TRUE(closer < widest + 6.0 || row > inside.width()) << "step " << step;
        }
        // Equal margins are asked for from 120 px on; below that a row is held to the other rules
        // alone.
        if (times.size() > 1 && width >= 120) {
            EXPECT_NEAR(times.front().box.left() - inside.left(),
                inside.right() - times.back().box.right(), 1e-6);
        }
    }
}

TEST(StripRendering, ReferenceMarkerAtItsPlace)
{
    CStrip s;
    const QSize size(216, 190);
    s.putProperty(22, doubleValue(1.0));
    s.putProperty(24, doubleValue(9001.0));
    s.putProperty(64, doubleValue(31.4));
    s.putProperty(65, doubleValue(27.6));
    s.putProperty(76, intValue(1));
    s.putProperty(39, intValue(kGreenRef));
    s.putProperty(75, intValue(2));
    s.putProperty(118, intValue(1));
    s.putProperty(78, doubleValue(0.01));
    // The plot shows 9000 to 9001 and 27.6 to 31.4, so a level of 29.5 set at 9000.5 stands in the
    // middle both ways: (29.5 - 27.6) / 3.8 = 0.5.
    s.callMethod(139, { doubleValue(9000.5), doubleValue(29.5) });
    const QImage image = s.renderImage(size);
    testsupport::saveArtefact(image, QStringLiteral("strip_marker.png"));
    const QRectF plot = s.plotArea(size);
    const double y = plot.bottom() - (29.5 - 27.6) / 3.8 * plot.height();
    EXPECT_TRUE(traceNear(image, QPointF(plot.center().x(), y), Qt::green));
    // The level line runs from the moment the level was set to now, not back over the hours
    // before it.
    EXPECT_TRUE(traceNear(image, QPointF(plot.right() - 10, y), Qt::green));
    EXPECT_FALSE(traceNear(image, QPointF(plot.left() + 10, y), Qt::green))
        << "the level is drawn before it was set";
    // Set before the hours shown, it runs across them all.
    s.callMethod(139, { doubleValue(8999.5), doubleValue(29.5) });
    EXPECT_TRUE(traceNear(s.renderImage(size), QPointF(plot.left() + 10, y), Qt::green));
    // Checked at the very point where the line was just seen, so its absence comes from the switch
    // in 76 and not from a badly chosen sample.
    s.putProperty(76, intValue(0));
    EXPECT_FALSE(traceNear(s.renderImage(size), QPointF(plot.left() + 10, y), Qt::green));
}

} // namespace

namespace {

// Settings no program should write still leave a drawable control (and no undefined arithmetic).
TEST(OddSettings, DrawWithoutFault)
{
    // Each value strains something else: NaN fails every ordered comparison and so slips past a
    // limit tested with < alone, the infinities and 1e300 exceed the range of an int, and 0
    // endangers divisions by a span or a step.
    const double odd[] = { std::nan(""), INFINITY, -INFINITY, 1e300, -1e300, 0.0 };
    for (double v : odd) {
        GaugeModel m = plainGauge();
        // One tick set, one band and one caption, so that the properties that address such an
        // element have one to change and to draw.
        m.tickSets = { GaugeTickSet {} };
        m.bands = { GaugeBand {} };
        m.captions = { GaugeCaption { QStringLiteral("x"), 0, 0, 0, 0 } };
        for (int id : { 11, 13, 22, 23, 24, 26, 31, 33, 39, 40, 42, 88, 49, 58, 59, 73, 77, 78 }) {
            // A new gauge for each property, so that one odd value at a time meets settings that
            // are otherwise ordinary, and a failure points to a single id.
            CAGauge g(m);
            g.putProperty(id, doubleValue(v));
            (void)g.renderImage(kSize);
        }
        for (int id : { 22, 24, 32, 33, 64, 65, 78 }) {
            CStrip s;
            // An ordinary point and then one at the extremes give the strip data far outside the
            // plot, in addition to the odd setting. The marker gets the odd value for its time and
            // its level, and 76 switches its line on so that it is drawn.
            s.callMethod(125, { shortValue(0), doubleValue(1.0), doubleValue(1.0) });
            s.callMethod(125, { shortValue(0), doubleValue(-1e300), doubleValue(1e300) });
            s.callMethod(139, { doubleValue(v), doubleValue(v) });
            s.putProperty(76, intValue(1));
            s.putProperty(id, doubleValue(v));
            (void)s.renderImage(QSize(156, 130));
        }
        for (int id : { 0, 5, 6 }) {
            KnobModel k;
            // Mode 0 with no texts makes the knob continuous, as in the mouse tests, so there are
            // no fixed positions for an odd value to fall back on.
            k.positionMode = 0;
            CKnob knob(k);
            knob.putProperty(id, doubleValue(v));
            (void)knob.renderImage(QSize(152, 96));
        }
    }
}

} // namespace
