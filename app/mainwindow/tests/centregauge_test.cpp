/*
 * Checks what the centre gauge holds once the screen has drawn it: needle, captions, card
 * rotation, wind markers, fonts and blanking. A test writes the screen's records and preferences,
 * calls draw with a course setting, then reads the outcome from the gauge's model. Settings 0, 1
 * and 2 put north, the course and the bow at the top, and 999999.0 in a record stands for a
 * missing value. The last test compares rendered pictures instead, taking parts of the gauge away
 * to find which pixels they cover.
 */
#include "screentestfixture.h"

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace centregauge_test {

using namespace screenlayouts;

namespace {

// Each '~' becomes the degree sign, so "90~P" is compared as 90, U+00B0, P and the source stays
// plain ASCII.
QString deg(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('~'), QChar(0x00B0));
}

class CentreFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        screen->ConfigureGauges(true);
    }
    MeasurementRecords &rec() { return screen->records(); }
    instruments::GaugeModel model() { return gauge(Dial::Center)->model(); }
    QString caption(int n) { return model().captions.at(n).text; }
    // Returned by value because model() gives a temporary; a reference into it would dangle.
    const instruments::GaugeTickSet tickSet(int n) { return model().tickSets.at(n); }
    // A marker is hidden by giving it zero length, its inner radius equal to its outer one.
    bool markerShown(int n) { return tickSet(n).innerRadius != tickSet(n).outerRadius; }
    void draw(int courseSetting)
    {
        screen->preferences().courseSetting = courseSetting;
        screen->DrawGaugeCenter();
    }
    // Apparent wind first, then true wind, each as bow angle and magnetic direction. trueCopy is
    // left alone, so a test on true north sets it itself.
    void wind(double appBow, double appNorth, double trueBow, double trueNorth)
    {
        rec().appWind.bowCopy = appBow;
        rec().appWind.magneticCopy = appNorth;
        rec().trueWind.bowCopy = trueBow;
        rec().trueWind.magneticCopy = trueNorth;
    }
};

TEST_F(CentreFixture, NorthUpShowsHeadingAndMarkersFromNorth)
{
    rec().heading.headingMagnetic = 123.7;
    wind(270.0, 33.0, 20.0, 143.0);
    draw(0);
    EXPECT_EQ(caption(0), deg("123~HDG"));
    // The needle keeps the fraction that the caption cuts off: 123.7 reads 123, not 124.
    EXPECT_EQ(model().needles[0].value, 123.7);
    EXPECT_EQ(model().needles[0].length, 0.35);
    // Bow angles past 180 are shown from the port side: 360 - 270 = 90, hence P.
    EXPECT_EQ(caption(2), deg("90~P"));
    EXPECT_EQ(caption(4), deg("143~"));
    EXPECT_EQ(tickSet(2).start, 33.0);
    EXPECT_EQ(tickSet(2).innerRadius, 0.28);
    EXPECT_GE(tickSet(2).outerRadius, 2.4);
    EXPECT_EQ(tickSet(3).start, 143.0);
    EXPECT_EQ(tickSet(0).rotation, 0.0);
    EXPECT_TRUE(tickSet(0).labelsShown);
    EXPECT_FALSE(tickSet(4).labelsShown);
    // A direction that is gone hides its marker.
    wind(270.0, 999999.0, 20.0, 999999.0);
    draw(0);
    EXPECT_FALSE(markerShown(2));
    EXPECT_FALSE(markerShown(3));
    EXPECT_EQ(caption(4), deg("---~"));
}

TEST_F(CentreFixture, CourseUpTurnsTheCardAndTheMarkers)
{
    rec().heading.headingMagnetic = 10.0;
    rec().gps.cogMagnetic = 350.0;
    wind(40.0, 50.0, 90.0, 100.0);
    draw(1);
    // Heading less course, brought into the circle: 10 - 350 = -340, and + 360 gives 20.
    EXPECT_EQ(model().needles[0].value, 20.0);
    EXPECT_EQ(tickSet(0).rotation, -350.0);
    EXPECT_EQ(tickSet(1).rotation, -350.0);
    EXPECT_EQ(tickSet(2).rotation, -350.0);
    EXPECT_EQ(caption(2), deg("40~"));
    // Without a course the card turns with the heading and the needle points up.
    rec().gps.cogMagnetic = 999999.0;
    draw(1);
    EXPECT_EQ(model().needles[0].value, 0.0);
    EXPECT_EQ(tickSet(0).rotation, -10.0);
    EXPECT_EQ(tickSet(3).rotation, -10.0);
}

TEST_F(CentreFixture, BowUpShowsBowAnglesWithTheirSides)
{
    rec().heading.headingMagnetic = 200.0;
    wind(90.0, 10.0, 180.0, 20.0);
    draw(2);
    EXPECT_EQ(model().needles[0].value, 0.0);
    EXPECT_EQ(caption(0), deg("200~HDG"));
    EXPECT_EQ(caption(2), deg("90~S"));
    // Dead astern belongs to neither side, so 180 carries no letter.
    EXPECT_EQ(caption(4), deg("180~"));
    EXPECT_EQ(tickSet(2).start, 90.0);
    EXPECT_EQ(tickSet(3).start, 180.0);
    // With the bow up, the figures of set 0 give way to those of sets 4 and 5.
    EXPECT_FALSE(tickSet(0).labelsShown);
    EXPECT_TRUE(tickSet(4).labelsShown);
    EXPECT_TRUE(tickSet(5).labelsShown);
    EXPECT_EQ(tickSet(5).outerRadius, 0.55);
    // Without a heading the needle goes.
    rec().heading.headingMagnetic = 999999.0;
    draw(2);
    EXPECT_EQ(model().needles[0].length, 0.0);
    EXPECT_EQ(caption(0), deg("---~HDG"));
}

TEST_F(CentreFixture, CompassUnitsChooseTheNorth)
{
    rec().heading.headingMagnetic = 100.0;
    rec().heading.headingTrue = 110.0;
    // Units 0 select true north: the captions must take 110 and 77 from the true fields, not the
    // magnetic heading of 100.
    screen->preferences().compassUnits = 0;
    rec().trueWind.trueCopy = 77.0;
    draw(0);
    EXPECT_EQ(caption(0), deg("110~HDG"));
    EXPECT_EQ(caption(4), deg("77~"));
}

TEST_F(CentreFixture, FontsByLayout)
{
    screen->preferences().screenLayout = 3;
    screen->AssignCenterGaugeFonts();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(model().captions[i].font, 3);
    EXPECT_EQ(tickSet(0).labelFont, 1);
    // Same gauge, second layout: the fonts left by layout 3 must be overwritten, not merely set on
    // a fresh gauge.
    screen->preferences().screenLayout = 1;
    screen->AssignCenterGaugeFonts();
    EXPECT_EQ(model().captions[0].font, 1);
    EXPECT_EQ(model().captions[1].font, 0);
    EXPECT_EQ(tickSet(4).labelFont, 0);
}

TEST_F(CentreFixture, BlankingOnceWhenItWasEnabled)
{
    rec().heading.headingMagnetic = 45.0;
    wind(30.0, 75.0, 60.0, 105.0);
    draw(0);
    // Blanking acts only while this flag is set, and clears it, so the second call below finds
    // nothing to do.
    screen->record(Dial::Center).enabled = true;
    screen->BlankCenterGauge();
    EXPECT_FALSE(screen->record(Dial::Center).enabled);
    EXPECT_EQ(model().needles[0].length, 0.0);
    EXPECT_EQ(caption(0), deg("---~HDG"));
    EXPECT_EQ(caption(2), deg("---~"));
    EXPECT_FALSE(markerShown(2));
    EXPECT_FALSE(markerShown(3));
    // Not enabled: nothing is written.
    gauge(Dial::Center)->setRecording(true);
    screen->BlankCenterGauge();
    EXPECT_TRUE(gauge(Dial::Center)->recordedCalls().empty());
}

// The pixels where two pictures differ, each grown by one pixel: what touches a set is in it.
std::vector<bool> inkOf(const QImage &a, const QImage &b)
{
    // One flag per pixel, row by row. Both pictures must have the same size, since b is read at
    // a's coordinates.
    std::vector<bool> ink(std::size_t(a.width()) * std::size_t(a.height()), false);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int px = x + dx, py = y + dy;
                        // Growing a pixel on the border would otherwise index outside the picture
                        // or wrap into the next row.
                        if (px >= 0 && py >= 0 && px < a.width() && py < a.height())
                            ink[std::size_t(py) * std::size_t(a.width()) + std::size_t(px)] = true;
                    }
    return ink;
}

// In every layout's fonts the wind read-outs stand clear of the card's figures however far the
// card is turned: no pixel of a read-out touches one of a figure.
TEST_F(CentreFixture, ReadOutsStandClearOfTheCardsFigures)
{
    for (int layout : { 1, 3 }) {
        screen->preferences().screenLayout = layout;
        screen->AssignCenterGaugeFonts();
        CAGauge *g = gauge(Dial::Center);
        const QSize size(648, 648);
        // With no course, setting 1 turns the card by the heading, so stepping the heading turns
        // the card.
        rec().gps.cogMagnetic = 999999.0;
        wind(163.0, 163.0, 188.0, 188.0);
        const auto render
            = [&] { return g->renderImage(size).convertToFormat(QImage::Format_RGB32); };
        for (int setting : { 0, 1, 2 }) {
            // Setting 1 tries 72 headings, 5 degrees apart; the step of 360 gives the other
            // settings a single pass at heading 0.
            for (int heading = 0; heading < 360; heading += setting == 1 ? 5 : 360) {
                rec().heading.headingMagnetic = heading;
                draw(setting);
                const QImage full = render();
                // Kept from before anything is removed, as the source for putting texts and
                // figures back.
                const auto model = g->model();
                // Without the read-outs, then without the card's figures too.
                for (int c : { 1, 2, 3, 4 }) {
                    // Property 46 selects the caption that -518 then writes, so the order matters;
                    // 44 and 34 pair up likewise for a tick set and its figures.
                    g->putProperty(46, instruments::shortValue(std::int16_t(c)));
                    g->putProperty(-518, instruments::textValue(QString()));
                }
                // Read-outs go first, so that figures lying beneath one still show up in the
                // second comparison.
                const QImage noReadOuts = render();
                for (int t = 0; t < int(model.tickSets.size()); ++t) {
                    g->putProperty(44, instruments::shortValue(std::int16_t(t)));
                    g->putProperty(34, instruments::shortValue(0));
                }
                const QImage bare = render();
                const auto readOuts = inkOf(full, noReadOuts);
                const auto figures = inkOf(noReadOuts, bare);
                // Both sets are grown, so near misses count too: ink at x = 10 and x = 12 shares
                // column 11, while 10 and 13 stay clear.
                int touching = 0;
                for (std::size_t i = 0; i < readOuts.size(); ++i)
                    touching += readOuts[i] && figures[i];
                EXPECT_EQ(touching, 0) << "layout " << layout << ", course setting " << setting
                                       << ", heading " << heading;
                // Undoes the removal so that the next pass starts from a complete gauge.
                for (int c : { 1, 2, 3, 4 }) {
                    g->putProperty(46, instruments::shortValue(std::int16_t(c)));
                    g->putProperty(
                        -518, instruments::textValue(model.captions[std::size_t(c)].text));
                }
                for (int t = 0; t < int(model.tickSets.size()); ++t) {
                    g->putProperty(44, instruments::shortValue(std::int16_t(t)));
                    g->putProperty(
                        34, instruments::shortValue(model.tickSets[std::size_t(t)].labelsShown));
                }
            }
        }
    }
}

} // namespace

} // namespace centregauge_test
