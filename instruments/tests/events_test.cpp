/*
 * Plays mouse and wheel input to the gauge, knob, strip and push button and compares the events
 * they raise, in order, with an expected list. The gauge tests share a fixture whose log is
 * attached before each test; the others build, size and log their own control. A control gets its
 * size first, because the points to press are computed from it. An expected list covers all since
 * the log was attached or cleared, so an extra event fails too.
 */
#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/pushbutton.h"
#include "instruments/strip.h"
#include "testsupport.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace instruments;
using testsupport::EventLog;

namespace {

constexpr int Click = CActiveControl::EventClick;
constexpr int DblClick = CActiveControl::EventDblClick;
constexpr int Change = CActiveControl::EventChange;
constexpr int Turn = CActiveControl::EventTurn;

// A barometer-like gauge: a fixed needle on scale 0 and a user-movable one on scale 1.
GaugeModel withReferenceNeedle()
{
    GaugeModel m;
    // Both scales sweep 270 degrees from 225 clockwise to 135, so 29.5, halfway between 27.6 and
    // 31.4, stands at 225 + 135 = 360, straight up.
    m.scales = { GaugeScale { 934.0, 1064.0, 0.0, 0.05, 225.0, 135.0, false },
        GaugeScale { 27.6, 31.4, 0.0, 0.05, 225.0, 135.0, false } };
    GaugeNeedle fixed;
    fixed.value = 1013.0;
    GaugeNeedle reference;
    reference.scale = 1;
    reference.length = 0.45;
    reference.width = 0.06;
    reference.value = 29.5;
    reference.draggable = true;
    m.needles = { fixed, reference };
    return m;
}

class GaugeEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gauge.resize(186, 186);
        log.attach(gauge);
    }
    // The default radius of 0.3 lies within the reference needle's length of 0.45, so a press
    // there lands on that needle.
    QPointF onScale(int scale, double value, double radius = 0.3) const
    {
        return gauge.pointOnScale(gauge.size(), scale, value, radius);
    }
    double referenceValue() const { return gauge.model().needles[1].value; }

    CAGauge gauge { withReferenceNeedle() };
    EventLog log;
};

TEST_F(GaugeEvents, ClickAndDoubleClick)
{
    testsupport::click(&gauge, QPointF(20, 170));
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
    log.events.clear();
    testsupport::doubleClick(&gauge, QPointF(20, 170));
    EXPECT_EQ(log.events, (std::vector<int> { Click, DblClick }));
}

TEST_F(GaugeEvents, DraggingTheReferenceNeedleIsOneChangeThenAClick)
{
    double readInChange = 0.0;
    // Reads the needle back from inside the event: the value must already be the final one, equal
    // to what the model holds after the release.
    gauge.addEventListener([&](CActiveControl &c, int id) {
        if (id == Change) { // what the program does when told the needle moved
            c.putProperty(66, shortValue(1));
            readInChange = toDouble(c.getProperty(0));
        }
    });
    testsupport::press(&gauge, onScale(1, 29.5));
    testsupport::move(&gauge, onScale(1, 30.5));
    testsupport::move(&gauge, onScale(1, 31.0));
    EXPECT_TRUE(log.events.empty()) << "the needle follows the mouse silently";
    EXPECT_NEAR(referenceValue(), 31.0, 0.05);
    testsupport::release(&gauge, onScale(1, 31.0));
    EXPECT_EQ(log.events, (std::vector<int> { Change, Click }));
    EXPECT_NEAR(referenceValue(), 31.0, 0.05);
    EXPECT_DOUBLE_EQ(readInChange, referenceValue());
    EXPECT_DOUBLE_EQ(gauge.model().needles[0].value, 1013.0);
}

TEST_F(GaugeEvents, PressOnTheNeedleWithoutMovingIsAPlainClick)
{
    testsupport::press(&gauge, onScale(1, 29.5));
    testsupport::release(&gauge, onScale(1, 29.5));
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
    EXPECT_DOUBLE_EQ(referenceValue(), 29.5);
}

// Radius 0.55 is past the tip of the reference needle, and 1013 stands about 29 degrees right of
// twelve, so the press cannot take hold of the movable needle.
TEST_F(GaugeEvents, ThePlainNeedleCannotBeDragged)
{
    testsupport::press(&gauge, onScale(0, 1013.0, 0.55));
    testsupport::move(&gauge, onScale(0, 1040.0, 0.55));
    testsupport::release(&gauge, onScale(0, 1040.0, 0.55));
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
    EXPECT_DOUBLE_EQ(gauge.model().needles[0].value, 1013.0);
    EXPECT_DOUBLE_EQ(referenceValue(), 29.5);
}

TEST_F(GaugeEvents, DraggedIntoTheGapOfTheScaleTheNeedleStopsAtTheNearerEnd)
{
    // Radius 0 gives the centre of the scale. The gap is the 90 degrees around six o'clock; 5 px
    // aside at 60 px below is about 5 degrees off, enough to settle which end is nearer.
    const QPointF centre = gauge.pointOnScale(gauge.size(), 1, 29.5, 0.0);
    testsupport::press(&gauge, onScale(1, 29.5));
    testsupport::move(&gauge, centre + QPointF(-5, 60)); // just left of six o'clock: minimum side
    EXPECT_DOUBLE_EQ(referenceValue(), 27.6);
    testsupport::move(&gauge, centre + QPointF(5, 60));
    EXPECT_DOUBLE_EQ(referenceValue(), 31.4);
    testsupport::release(&gauge, centre + QPointF(5, 60));
    EXPECT_EQ(log.events, (std::vector<int> { Change, Click }));
}

TEST_F(GaugeEvents, TheWheelTurnsTheReferenceNeedleStepByStep)
{
    const auto wheel = [&](int notches) {
        const QPointF at(93, 93);
        QWheelEvent event(at, gauge.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&gauge, &event);
    };
    // A notch moves the needle by a hundredth of the span, 3.8 / 100 = 0.038. Two notches back in
    // one event take it from 29.538 to 29.462 and raise a single Turn.
    wheel(1);
    EXPECT_NEAR(referenceValue(), 29.5 + 0.038, 1e-9);
    wheel(-2);
    EXPECT_NEAR(referenceValue(), 29.5 - 0.038, 1e-9);
    EXPECT_EQ(log.events, (std::vector<int> { Turn, Turn }));
    wheel(200); // pegs at the end of the scale
    EXPECT_DOUBLE_EQ(referenceValue(), 31.4);
    wheel(1); // nothing left to turn
    EXPECT_EQ(log.events, (std::vector<int> { Turn, Turn, Turn }));
}

TEST_F(GaugeEvents, AHiddenNeedleCannotBeGrabbed)
{
    // Property 66 picks the reference needle and 73 sets its length to zero; the press then ends
    // as a plain click with no Change.
    gauge.putProperty(66, shortValue(1));
    gauge.putProperty(73, doubleValue(0.0));
    testsupport::press(&gauge, onScale(1, 29.5));
    testsupport::move(&gauge, onScale(1, 31.0));
    testsupport::release(&gauge, onScale(1, 31.0));
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
}

TEST_F(GaugeEvents, ReleaseOutsideIsNoClick)
{
    testsupport::press(&gauge, QPointF(20, 170));
    testsupport::release(&gauge, QPointF(400, 400));
    EXPECT_TRUE(log.events.empty());
}

KnobModel selector()
{
    KnobModel k;
    for (int i = 0; i < 4; ++i)
        k.texts.push_back(KnobText { QString::number(i), double(i), 0 });
    k.maximum = 3;
    return k;
}

// Unlike the gauge needle, the knob reports Change on the press already, and the release adds the
// Click. A press where the pointer stands raises no Change.
TEST(KnobEvents, TurningToAPositionChangesThenClicks)
{
    CKnob knob(selector());
    knob.resize(152, 60);
    EventLog log;
    log.attach(knob);
    const QPointF towardsTwo = knob.pointerPoint(knob.size(), 2.0, 1.2);
    testsupport::press(&knob, towardsTwo);
    EXPECT_EQ(log.events, (std::vector<int> { Change }));
    testsupport::release(&knob, towardsTwo);
    EXPECT_EQ(log.events, (std::vector<int> { Change, Click }));
    EXPECT_EQ(knob.getProperty(40), doubleValue(2.0));

    log.events.clear();
    testsupport::click(&knob, towardsTwo); // already there
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
}

TEST(KnobEvents, ContinuousKnobMovesInWholeSteps)
{
    KnobModel k;
    k.minimum = 3;
    k.maximum = 75;
    k.value = 3;
    // Position mode 0 makes a continuous range with no texts to snap to, yet 24.3 has to come out
    // as a whole number.
    k.positionMode = 0;
    CKnob knob(k);
    knob.resize(152, 96);
    testsupport::click(&knob, knob.pointerPoint(knob.size(), 24.3, 1.0));
    const double v = toDouble(knob.getProperty(40));
    EXPECT_NEAR(v, 24.0, 1.0);
    EXPECT_DOUBLE_EQ(v, std::round(v));
}

TEST(StripEvents, ClickAndDoubleClick)
{
    CStrip strip;
    strip.resize(156, 130);
    EventLog log;
    log.attach(strip);
    testsupport::click(&strip, QPointF(50, 50));
    // The log is not cleared in between, so the first Click is the single click's and the pair
    // after it the double click's.
    testsupport::doubleClick(&strip, QPointF(50, 50));
    EXPECT_EQ(log.events, (std::vector<int> { Click, Click, DblClick }));
}

TEST(ButtonEvents, ClickOnlyWhenEnabled)
{
    CPushButton button;
    button.resize(78, 38);
    EventLog log;
    log.attach(button);
    testsupport::click(&button, QPointF(30, 20));
    // Qt widgets drop mouse events while disabled, so the one Click comes from before this call.
    button.setEnabled(false);
    testsupport::click(&button, QPointF(30, 20));
    EXPECT_EQ(log.events, (std::vector<int> { Click }));
}

} // namespace
