/*
 * Checks how the instrument controls store, convert, refuse and record writes to numbered
 * properties and calls of numbered methods. Two tables drive the single-write tests: each row
 * carries a factory, so it runs on a fresh control, and either the value to read back or the
 * expectation of a PropertyError. The tests after them cover what depends on a sequence of calls:
 * selecting an element before writing to it, the order of recorded calls, the strip's point
 * history and its scrolling. The last test writes from a second thread while the control is being
 * rendered.
 */
#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/led.h"
#include "instruments/pushbutton.h"
#include "instruments/strip.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace instruments;
using Call = CActiveControl::RecordedCall;

namespace {

// Two elements in each family make index 1 the last valid one, so a row can select 1 and another
// can show that 2 is refused. With a single element, a write to the wrong index could not be told
// from a right one.
GaugeModel twoOfEach()
{
    GaugeModel m;
    m.scales.resize(2);
    m.tickSets.resize(2);
    m.captions.resize(2);
    m.bands.resize(2);
    m.hubs.resize(2);
    m.needles.resize(2);
    return m;
}

// Two texts, so that property 76 accepts index 1 and refuses index 2.
KnobModel knobWithTexts()
{
    KnobModel k;
    k.texts = { KnobText { QStringLiteral("A"), 0, 0 }, KnobText { QStringLiteral("B"), 1, 0 } };
    k.maximum = 1;
    return k;
}

using Factory = std::function<std::unique_ptr<CActiveControl>()>;

// The value read is kept apart from the value written because a write may convert: a short 7 put
// into a double property reads back as the double 7, and 0.6 put into a short one reads back as 1.
struct RoundTrip
{
    const char *name;
    Factory make;
    int id;
    PropertyValue written;
    PropertyValue read;
};

// The factories must stay above the tables that copy them. Objects in one source file are
// initialised in the order they are defined, so a table placed higher would copy functions not yet
// constructed.
Factory gauge = [] { return std::make_unique<CAGauge>(twoOfEach()); };
Factory knob = [] { return std::make_unique<CKnob>(knobWithTexts()); };
// A default strip has one pen, so pen 0 is valid in the tables and pen 1 is already beyond the
// last.
Factory strip = [] { return std::make_unique<CStrip>(); };
Factory led = [] { return std::make_unique<CLED>(); };
Factory button = [] { return std::make_unique<CPushButton>(); };

// Each call makes a separate image, so a picture row passes only if picture values compare by
// their content and not by identity.
QImage solid(QColor c)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Every property of every control keeps what was written, in its own kind.
const RoundTrip kRoundTrips[] = {
    { "gauge needle value 0", gauge, 0, doubleValue(12.5), doubleValue(12.5) },
    { "gauge back", gauge, 10, pictureValue(solid(Qt::red)), pictureValue(solid(Qt::red)) },
    { "gauge frame right", gauge, 11, doubleValue(1.07), doubleValue(1.07) },
    { "gauge frame left", gauge, 13, doubleValue(-1.07), doubleValue(-1.07) },
    { "gauge frame picture", gauge, 14, pictureValue(solid(Qt::blue)),
        pictureValue(solid(Qt::blue)) },
    { "gauge frame top", gauge, 15, doubleValue(1.1), doubleValue(1.1) },
    { "gauge frame bottom", gauge, 18, doubleValue(-1.1), doubleValue(-1.1) },
    { "gauge current scale", gauge, 20, shortValue(1), shortValue(1) },
    { "gauge scale maximum", gauge, 22, doubleValue(50), doubleValue(50) },
    { "gauge scale minimum", gauge, 23, doubleValue(-30), doubleValue(-30) },
    { "gauge scale x", gauge, 24, doubleValue(0.1), doubleValue(0.1) },
    { "gauge scale y", gauge, 25, doubleValue(0.05), doubleValue(0.05) },
    { "gauge start angle", gauge, 26, doubleValue(235), doubleValue(235) },
    { "gauge stop angle", gauge, 27, doubleValue(125), doubleValue(125) },
    { "gauge tick colour", gauge, 30, intValue(0x0000FF), intValue(0x0000FF) },
    { "gauge tick rotation", gauge, 31, doubleValue(-90), doubleValue(-90) },
    { "gauge tick label font", gauge, 32, shortValue(3), shortValue(3) },
    { "gauge tick inner", gauge, 33, doubleValue(0.28), doubleValue(0.28) },
    { "gauge tick labels hidden", gauge, 34, boolValue(false), boolValue(false) },
    { "gauge tick labels shown", gauge, 34, boolValue(true), boolValue(true) },
    { "gauge tick label radius", gauge, 35, doubleValue(0.87), doubleValue(0.87) },
    { "gauge tick outer", gauge, 37, doubleValue(2.5), doubleValue(2.5) },
    { "gauge tick start", gauge, 39, doubleValue(950), doubleValue(950) },
    { "gauge tick stop", gauge, 40, doubleValue(1050), doubleValue(1050) },
    { "gauge tick width", gauge, 42, doubleValue(0.02), doubleValue(0.02) },
    { "gauge current tick set", gauge, 44, shortValue(1), shortValue(1) },
    { "gauge tick step", gauge, 88, doubleValue(0.05), doubleValue(0.05) },
    { "gauge current caption", gauge, 46, shortValue(1), shortValue(1) },
    { "gauge caption colour", gauge, 47, intValue(0x000080), intValue(0x000080) },
    { "gauge caption font", gauge, 48, shortValue(1), shortValue(1) },
    { "gauge caption x", gauge, 49, doubleValue(-0.03), doubleValue(-0.03) },
    { "gauge caption y", gauge, 50, doubleValue(-0.69), doubleValue(-0.69) },
    { "gauge caption text", gauge, -518, textValue(QStringLiteral("90\u00B0P 12.5")),
        textValue(QStringLiteral("90\u00B0P 12.5")) },
    { "gauge current band", gauge, 52, shortValue(1), shortValue(1) },
    { "gauge band colour", gauge, 53, intValue(0x00FF00), intValue(0x00FF00) },
    { "gauge band inner", gauge, 55, doubleValue(0.45), doubleValue(0.45) },
    { "gauge band outer", gauge, 56, doubleValue(0.5), doubleValue(0.5) },
    { "gauge band start", gauge, 58, doubleValue(20), doubleValue(20) },
    { "gauge band stop", gauge, 59, doubleValue(80), doubleValue(80) },
    { "gauge current hub", gauge, 61, shortValue(1), shortValue(1) },
    { "gauge hub colour", gauge, 62, intValue(0xFFFFFF), intValue(0xFFFFFF) },
    { "gauge current needle", gauge, 66, shortValue(1), shortValue(1) },
    { "gauge needle colour", gauge, 67, intValue(0xFF0000), intValue(0xFF0000) },
    { "gauge needle hidden", gauge, 68, boolValue(false), boolValue(false) },
    { "gauge needle outline", gauge, 69, intValue(0x0000FF), intValue(0x0000FF) },
    { "gauge needle length", gauge, 73, doubleValue(0.65), doubleValue(0.65) },
    { "gauge needle value 77", gauge, 77, doubleValue(29.92), doubleValue(29.92) },
    { "gauge needle width", gauge, 78, doubleValue(0.08), doubleValue(0.08) },
    { "gauge short into double", gauge, 22, shortValue(7), doubleValue(7) },
    { "gauge double into short rounds", gauge, 46, doubleValue(0.6), shortValue(1) },
    { "gauge bool as non-zero short", gauge, 34, shortValue(1), boolValue(true) },
    { "knob value 0", knob, 0, doubleValue(-4), doubleValue(-4) },
    { "knob value 40", knob, 40, doubleValue(1), doubleValue(1) },
    { "knob face colour", knob, 1, intValue(0xC0C0C0), intValue(0xC0C0C0) },
    { "knob range low", knob, 5, doubleValue(-13), doubleValue(-13) },
    { "knob range high", knob, 6, doubleValue(13), doubleValue(13) },
    { "knob back", knob, 7, pictureValue(solid(Qt::green)), pictureValue(solid(Qt::green)) },
    { "knob text colour", knob, 8, intValue(0xFFFFFF), intValue(0xFFFFFF) },
    { "knob mode", knob, 75, shortValue(0), shortValue(0) },
    { "knob current text", knob, 76, shortValue(1), shortValue(1) },
    { "strip back", strip, 9, pictureValue(solid(Qt::gray)), pictureValue(solid(Qt::gray)) },
    { "strip capacity", strip, 11, intValue(10000), intValue(10000) },
    { "strip grid colour", strip, 14, intValue(0xFFFFFF), intValue(0xFFFFFF) },
    { "strip span", strip, 22, doubleValue(1.0), doubleValue(1.0) },
    { "strip auto-scroll", strip, 23, shortValue(1), shortValue(1) },
    { "strip position", strip, 24, doubleValue(9845.5), doubleValue(9845.5) },
    { "strip trace colour", strip, 25, intValue(0xFFFFFF), intValue(0xFFFFFF) },
    { "strip text colour", strip, 28, intValue(0), intValue(0) },
    { "strip current pen", strip, 30, shortValue(0), shortValue(0) },
    { "strip fill", strip, 31, intValue(0), intValue(0) },
    { "strip label lower", strip, 32, doubleValue(934), doubleValue(934) },
    { "strip label upper", strip, 33, doubleValue(1064), doubleValue(1064) },
    { "strip frame colour", strip, 34, intValue(0x808080), intValue(0x808080) },
    { "strip marker colour", strip, 39, intValue(0x00FF00), intValue(0x00FF00) },
    { "strip marker label", strip, 40, shortValue(0), shortValue(0) },
    { "strip range upper", strip, 64, doubleValue(31.4), doubleValue(31.4) },
    { "strip range lower", strip, 65, doubleValue(27.6), doubleValue(27.6) },
    { "strip marker width", strip, 75, intValue(2), intValue(2) },
    { "strip marker shown", strip, 76, intValue(1), intValue(1) },
    { "strip marker size", strip, 78, doubleValue(0.01), doubleValue(0.01) },
    { "strip marker style", strip, 118, intValue(1), intValue(1) },
    { "led lit", led, 0, boolValue(false), boolValue(false) },
    { "led colour", led, 1, intValue(0x0000FF), intValue(0x0000FF) },
    { "led back", led, 16, pictureValue(solid(Qt::black)), pictureValue(solid(Qt::black)) },
    { "button caption", button, -518, textValue(QStringLiteral("SETUP")),
        textValue(QStringLiteral("SETUP")) },
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// in place of the raw bytes of the struct.
void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.name;
}

class PropertyRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// A new control for every row keeps the rows independent: selecting element 1 in one row does not
// change which element the next row writes to.
TEST_P(PropertyRoundTrip, ReadsBackWhatWasWritten)
{
    const RoundTrip &c = GetParam();
    auto control = c.make();
    control->putProperty(c.id, c.written);
    // The text of the value read is built only when the comparison fails.
    EXPECT_EQ(control->getProperty(c.id), c.read) << describe(control->getProperty(c.id));
}

// GoogleTest accepts only letters, digits and underscores in a generated name, so "strip
// auto-scroll" becomes "strip_auto_scroll". Two row names that differ only in punctuation or
// spaces would collide.
INSTANTIATE_TEST_SUITE_P(
    AllControls, PropertyRoundTrip, ::testing::ValuesIn(kRoundTrips), [](const auto &info) {
        std::string name = info.param.name;
        // The cast below matters for characters outside ASCII: where char is signed they are
        // negative, and isalnum is undefined for negative values other than EOF.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// No expected value is needed, since every row must end in a PropertyError.
struct Refusal
{
    const char *name;
    Factory make;
    int id;
    PropertyValue written;
};

// The rows cover unknown ids, read-only counts, indexes outside the family, values of the wrong
// kind and values out of range. For example, 70000 does not fit a short, whose largest value is
// 32767, and a capacity of 50000000 is above the strip's MaximumCapacity of 1000000.
const Refusal kRefusals[] = {
    { "unknown id", gauge, 999, doubleValue(1) },
    { "count is read-only", gauge, 43, shortValue(3) },
    { "needle count is read-only", gauge, 65, shortValue(3) },
    { "tick set beyond the last", gauge, 44, shortValue(2) },
    { "negative caption", gauge, 46, shortValue(-1) },
    { "text into a double", gauge, 22, textValue(QStringLiteral("50")) },
    { "number into a text", gauge, -518, doubleValue(50) },
    { "number into a picture", gauge, 10, intValue(0) },
    { "short out of range", gauge, 20, doubleValue(70000) },
    { "not a number into a short", gauge, 20, doubleValue(std::nan("")) },
    { "empty value", gauge, 22, PropertyValue {} },
    { "knob text beyond the last", knob, 76, shortValue(2) },
    { "knob text count is read-only", knob, 10, shortValue(1) },
    { "strip pen beyond the last", strip, 30, shortValue(1) },
    { "strip capacity zero", strip, 11, intValue(0) },
    { "strip capacity absurd", strip, 11, intValue(50000000) },
    { "led unknown", led, 5, intValue(0) },
    { "button unknown", button, 0, intValue(0) },
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class PropertyRefusal : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(PropertyRefusal, ThrowsAndRecordsNothing)
{
    const Refusal &c = GetParam();
    auto control = c.make();
    // Recording has to be on before the write, or the empty list checked below would prove nothing
    // about refused writes.
    control->setRecording(true);
    EXPECT_THROW(control->putProperty(c.id, c.written), PropertyError);
    EXPECT_TRUE(control->recordedCalls().empty());
}

// The prefix may be the same as for the round trips because the fixture's name is also part of the
// full test name.
INSTANTIATE_TEST_SUITE_P(
    AllControls, PropertyRefusal, ::testing::ValuesIn(kRefusals), [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// An element property goes to whichever element of its family was selected last, so the order of
// the writes below is what is being tested.
TEST(GaugeProperties, CurrentIndexesAddressTheirOwnFamilyOnly)
{
    CAGauge g(twoOfEach());
    g.putProperty(44, shortValue(1));
    g.putProperty(33, doubleValue(0.28));
    // Going back to tick set 0 and writing a different radius shows that the earlier 0.28 stays
    // with tick set 1.
    g.putProperty(44, shortValue(0));
    g.putProperty(33, doubleValue(0.62));
    g.putProperty(66, shortValue(1));
    g.putProperty(77, doubleValue(29.5));
    g.putProperty(20, shortValue(1)); // selecting a scale does not move the current needle
    // Scale 1 is current here, so this sets its maximum, while needle 1 remains the current
    // needle.
    g.putProperty(22, doubleValue(31.4));

    const GaugeModel m = g.model();
    EXPECT_DOUBLE_EQ(m.tickSets[0].innerRadius, 0.62);
    EXPECT_DOUBLE_EQ(m.tickSets[1].innerRadius, 0.28);
    EXPECT_DOUBLE_EQ(m.needles[1].value, 29.5);
    EXPECT_DOUBLE_EQ(m.needles[0].value, 0.0);
    EXPECT_DOUBLE_EQ(m.scales[1].maximum, 31.4);
    EXPECT_EQ(g.getProperty(0), doubleValue(29.5)); // property 0 reads the current needle too
    // These five ids read the sizes of the element families, and the model was built with two of
    // each.
    EXPECT_EQ(g.getProperty(43), shortValue(2));
    EXPECT_EQ(g.getProperty(45), shortValue(2));
    EXPECT_EQ(g.getProperty(51), shortValue(2));
    EXPECT_EQ(g.getProperty(60), shortValue(2));
    EXPECT_EQ(g.getProperty(65), shortValue(2));
}

// Covers both kinds of refused write: a selection that is out of range must leave the old
// selection in force, and a value of the wrong kind must leave the selected element's field alone.
TEST(GaugeProperties, RefusedWriteLeavesTheStateAsItWas)
{
    CAGauge g(twoOfEach());
    g.putProperty(44, shortValue(1));
    EXPECT_THROW(g.putProperty(44, shortValue(5)), PropertyError);
    EXPECT_EQ(g.getProperty(44), shortValue(1));
    EXPECT_THROW(g.putProperty(33, textValue(QStringLiteral("x"))), PropertyError);
    // Compared with a newly made tick set, so the test still holds if the default radius changes.
    EXPECT_DOUBLE_EQ(g.model().tickSets[1].innerRadius, GaugeTickSet {}.innerRadius);
}

// With no elements there is nothing for the current index to point at, so a write to an element
// property must throw and not touch an empty list.
TEST(GaugeProperties, ElementWritesOnAGaugeWithoutThatFamilyAreRefused)
{
    CAGauge g { GaugeModel {} };
    EXPECT_THROW(g.putProperty(33, doubleValue(0.5)), PropertyError);
    EXPECT_THROW(g.putProperty(77, doubleValue(1)), PropertyError);
    // Reading a count needs no current element, so it works on an empty family and gives 0.
    EXPECT_EQ(g.getProperty(43), shortValue(0));
}

TEST(Recording, KeepsWritesAndMethodsInOrderOnlyWhileOn)
{
    CStrip s;
    // Written before recording starts, so 0.5 must not appear in the expected list. The same goes
    // for the 2.0 written after recording stops.
    s.putProperty(22, doubleValue(0.5));
    s.setRecording(true);
    s.putProperty(24, doubleValue(100.25));
    s.putProperty(22, doubleValue(1.0));
    s.callMethod(130, { shortValue(0) });
    s.callMethod(125, { shortValue(0), doubleValue(100.0), doubleValue(3.0) });
    s.setRecording(false);
    s.putProperty(22, doubleValue(2.0));

    // The first member tells a method call (true) from a property write (false). Both kinds share
    // one list, which keeps their order relative to each other.
    const std::vector<Call> expected = {
        { false, 24, { doubleValue(100.25) } },
        { false, 22, { doubleValue(1.0) } },
        { true, 130, { shortValue(0) } },
        { true, 125, { shortValue(0), doubleValue(100.0), doubleValue(3.0) } },
    };
    // Recording is already off at this point: switching it off keeps what was recorded, and only
    // clearRecordedCalls empties the list.
    EXPECT_EQ(s.recordedCalls(), expected);
    s.clearRecordedCalls();
    EXPECT_TRUE(s.recordedCalls().empty());
}

TEST(StripHistory, KeepsTheNewestPointsUpToItsCapacityWhateverTheOrderOfArrival)
{
    CStrip s;
    // Ten points follow, at 109 down to 100. The first five fill the history, and each later one
    // is older than all that are kept, so it is the one dropped and 105 to 109 remain.
    s.putProperty(11, intValue(5));
    // Newest first, as a history load delivers them.
    for (int i = 9; i >= 0; --i)
        s.callMethod(125, { shortValue(0), doubleValue(100.0 + i), doubleValue(i) });
    const StripModel m = s.model();
    // An assertion that stops the test, because the loop below indexes five points and would read
    // past the end of a shorter list.
    ASSERT_EQ(m.pens[0].points.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(m.pens[0].points[static_cast<std::size_t>(i)].x(), 105.0 + i);

    // A newer point pushes the oldest out; one in between is sorted in.
    s.callMethod(125, { shortValue(0), doubleValue(110.0), doubleValue(0) });
    // The point at 110 has already pushed out 105, leaving 106 to 110. This one goes in between
    // 107 and 108, which makes six, so 106 is dropped.
    s.callMethod(125, { shortValue(0), doubleValue(107.5), doubleValue(0) });
    std::vector<double> xs;
    const StripModel after = s.model();
    for (const QPointF &p : after.pens[0].points)
        xs.push_back(p.x());
    EXPECT_EQ(xs, (std::vector<double> { 107.0, 107.5, 108.0, 109.0, 110.0 }));

    // Lowering the capacity trims the stored points at once, without waiting for the next point to
    // arrive.
    s.putProperty(11, intValue(2));
    EXPECT_EQ(s.pointCount(0), 2u);
    // Clearing removes the pen's points but not the pen, so its count can still be read and is 0.
    s.callMethod(130, { shortValue(0) });
    EXPECT_EQ(s.pointCount(0), 0u);
}

TEST(StripHistory, AutoScrollFollowsTheNewestPoint)
{
    // Auto-scroll is on in a default strip. The first half of the test relies on that, as it never
    // writes property 23.
    CStrip s;
    s.putProperty(24, doubleValue(200.0));
    // Older than the position of 200, so the axis stays: auto-scroll moves it forward only.
    s.callMethod(125, { shortValue(0), doubleValue(150.0), doubleValue(1) });
    EXPECT_DOUBLE_EQ(s.model().position, 200.0);
    s.callMethod(125, { shortValue(0), doubleValue(201.5), doubleValue(1) });
    EXPECT_DOUBLE_EQ(s.model().position, 201.5);
    // With auto-scroll off, even a point at 300 leaves the axis at 201.5.
    s.putProperty(23, shortValue(0));
    s.callMethod(125, { shortValue(0), doubleValue(300.0), doubleValue(1) });
    EXPECT_DOUBLE_EQ(s.model().position, 201.5);
}

TEST(StripTimeAxis, DayNumbersReadAsTimesOfDay)
{
    // Only the fraction of the day counts: 90 / 1440 of a day is 90 minutes, so 01:30. A negative
    // day number is measured from the whole day below it, so -0.25 is 0.75 of a day after -1 and
    // reads 18:00.
    const std::pair<double, const char *> cases[] = {
        { 1.0, "00:00" },
        { 9000.5, "12:00" },
        { 9000.75, "18:00" },
        { 367.0 + 90.0 / 1440.0, "01:30" },
        { 9000.0 + 1439.6 / 1440.0, "00:00" }, // rounds to the next midnight
        { -0.25, "18:00" },
        { std::nan(""), "--:--" },
    };
    for (const auto &[day, text] : cases)
        EXPECT_EQ(CStrip::timeOfDay(day).toStdString(), text) << day;
}

// A method call that must be refused, with the name used to tell the cases apart in a failure
// message.
struct BadMethod
{
    const char *name;
    int id;
    std::vector<PropertyValue> args;
};

TEST(StripMethods, BadCallsAreRefusedWithoutChange)
{
    const BadMethod cases[] = {
        { "unknown method", 7, {} },
        { "point without y", 125, { shortValue(0), doubleValue(1) } },
        { "point on a missing pen", 125, { shortValue(3), doubleValue(1), doubleValue(1) } },
        { "point at infinity", 125, { shortValue(0), doubleValue(INFINITY), doubleValue(1) } },
        { "point with a text", 125,
            { shortValue(0), textValue(QStringLiteral("1")), doubleValue(1) } },
        { "clear a missing pen", 130, { shortValue(1) } },
        { "marker without y", 139, { doubleValue(1) } },
    };
    for (const auto &c : cases) {
        // A new strip for each case, so that a point or a record left by one bad call could not be
        // blamed on the next.
        CStrip s;
        s.setRecording(true);
        EXPECT_THROW(s.callMethod(c.id, c.args), PropertyError) << c.name;
        // The arguments must be checked before the pen is touched, so no part of a refused point
        // is stored.
        EXPECT_EQ(s.pointCount(0), 0u) << c.name;
        EXPECT_TRUE(s.recordedCalls().empty()) << c.name;
    }
}

TEST(StripMethods, MarkerAndAxisMethods)
{
    CStrip s;
    s.putProperty(64, doubleValue(31.4));
    s.putProperty(65, doubleValue(27.6));
    // Takes the pen's range as it is at the time of the call: the value at the bottom, 27.6,
    // becomes the lower text and the value at the top, 31.4, the upper one.
    s.callMethod(131, { shortValue(0) });
    EXPECT_EQ(s.getProperty(32), doubleValue(27.6));
    EXPECT_EQ(s.getProperty(33), doubleValue(31.4));
    // Unlike the other two methods that take arguments, this one has no pen argument, because the
    // marker belongs to the strip as a whole.
    s.callMethod(139, { doubleValue(9000.5), doubleValue(29.92) });
    EXPECT_TRUE(s.model().markerPlaced);
    EXPECT_DOUBLE_EQ(s.model().markerY, 29.92);
    s.callMethod(132);
    EXPECT_FALSE(s.model().markerPlaced);
}

// Redraw is called without arguments. Other ids have to throw, as an unknown property does, so
// that a mistaken call is not silently ignored.
TEST(GaugeMethods, RedrawIsTheOnlyMethod)
{
    CAGauge g(twoOfEach());
    EXPECT_NO_THROW(g.callMethod(CAGauge::MethodRedraw));
    EXPECT_THROW(g.callMethod(101), PropertyError);
}

// Properties may be written from a thread other than the one that paints, so the control has to
// guard its model against being read halfway through a write.
TEST(Threads, WritesFromAnotherThreadWhileTheControlPaints)
{
    CAGauge g(twoOfEach());
    g.resize(120, 120);
    // Atomic because one thread sets it while the other polls it; with a plain bool that would be
    // a data race.
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Selecting a needle and writing its value are two separate calls. The pair works here
            // because this is the only thread that changes the selection.
            g.putProperty(66, shortValue(i % 2));
            g.putProperty(77, doubleValue(i % 100));
            g.putProperty(33, doubleValue(0.5 + (i % 10) * 0.01));
        }
        done = true;
    });
    while (!done)
        (void)g.renderImage();
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program. It also ensures that the writes are finished before the value
    // is checked.
    writer.join();
    QCoreApplication::processEvents(); // the queued repaints of the writer's thread
    // The last pass has i = 1999, which selects needle 1999 % 2 = 1 and writes 1999 % 100 = 99 to
    // it.
    EXPECT_DOUBLE_EQ(g.model().needles[1].value, 99.0);
}

} // namespace
