// The compass card in the middle of every layout: heading, the two wind markers and their
// captions, in one of three orientations.
#include "app/mainwindow/screenmodel.h"

#include "app/common/utilityconvert.h"
#include "instruments/instruments.h"
#include "platform/debugoutput.h"

#include <atomic>

using namespace screenlayouts;
using instruments::boolValue;
using instruments::doubleValue;
using instruments::shortValue;
using instruments::textValue;

namespace {

constexpr QChar kDeg(0x00B0);
constexpr int kAppMarker = 2;
constexpr int kTrueMarker = 3;
constexpr double kMarkerInner = 0.28;

// Two threads may ask for the fonts at once; the second leaves it to the first.
std::atomic<bool> g_fontsBusy { false };

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace centregauge {

// Whatever the body throws is logged here and goes no further, so the caller carries on with its
// next statement. Properties written before the throw keep their new values. A return inside the
// body leaves only the lambda, not the method around it.
template <typename Body> void guarded(const char *function, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", function);
    }
}

// Property 46 picks the caption that the next write acts on, so the index has to go in first.
void caption(CAGauge *gauge, int index, const QString &text)
{
    gauge->putProperty(46, shortValue(index));
    gauge->putProperty(-518, textValue(text));
}

} // namespace centregauge

// Selects the tick set that later property reads and writes act on. The choice holds until the
// next selection, so code that turns to another set must select it first.
void tickSet(CAGauge *gauge, int index)
{
    gauge->putProperty(44, shortValue(index));
}

void labels(CAGauge *gauge, int index, bool shown)
{
    tickSet(gauge, index);
    gauge->putProperty(34, boolValue(shown));
}

void rotation(CAGauge *gauge, int index, double degrees)
{
    tickSet(gauge, index);
    gauge->putProperty(31, doubleValue(degrees));
}

// The needle points at value while the caption shows headingText; the two differ when the card is
// turned. Without a valid heading the needle gets zero length and width. The cast drops the
// fraction, so 359.9 reads 359.
void heading(CAGauge *gauge, bool valid, double value, double headingText)
{
    gauge->putProperty(66, shortValue(0));
    gauge->putProperty(73, doubleValue(valid ? 0.35 : 0.0));
    gauge->putProperty(78, doubleValue(valid ? 0.08 : 0.0));
    gauge->putProperty(77, doubleValue(valid ? value : 0.0));
    centregauge::caption(gauge, 0,
        valid ? QStringLiteral("%1%2HDG").arg(static_cast<int>(headingText)).arg(kDeg)
              : QStringLiteral("---%1HDG").arg(kDeg));
}

QString degrees(double value)
{
    return IsValidValue(value) ? QStringLiteral("%1%2").arg(static_cast<int>(value)).arg(kDeg)
                               : QStringLiteral("---%1").arg(kDeg);
}

// The direction is on the card, the turn is the card's own rotation. The design gives a marker
// 0.28 for both radii, so the first call raises the outer one to 2.5; later calls find it above
// 2.4 and leave it.
void placeMarker(CAGauge *gauge, int index, double direction, double turn)
{
    tickSet(gauge, index);
    gauge->putProperty(39, doubleValue(direction));
    gauge->putProperty(40, doubleValue(direction));
    gauge->putProperty(88, doubleValue(direction));
    gauge->putProperty(31, doubleValue(turn));
    gauge->putProperty(33, doubleValue(kMarkerInner));
    if (instruments::toDouble(gauge->getProperty(37)) < 2.4)
        gauge->putProperty(37, doubleValue(2.5));
}

// Equal inner and outer radii leave a tick of no length. The outer radius stays, so placeMarker
// only has to put the inner one back to bring the marker into view.
void hideMarker(CAGauge *gauge, int index)
{
    tickSet(gauge, index);
    gauge->putProperty(33, gauge->getProperty(37));
}

void marker(CAGauge *gauge, int index, double direction, double turn)
{
    if (IsValidValue(direction))
        placeMarker(gauge, index, direction, turn);
    else
        hideMarker(gauge, index);
}

} // namespace

void CScreenModel::AssignCenterGaugeFonts()
{
    // The exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together only one sees false and goes on.
    if (g_fontsBusy.exchange(true))
        return;
    centregauge::guarded("AssignCenterGaugeFonts", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        const bool large = m_prefs.screenLayout != 1 && m_prefs.screenLayout != 2;
        for (int i = 0; i < 6; ++i) {
            gauge->putProperty(46, shortValue(i));
            // Outside the large layouts the even captions, which are the heading and the two wind
            // read-outs, take bold font 1 and the odd ones small font 0.
            gauge->putProperty(48, shortValue(large ? 3 : (i % 2 == 0 ? 1 : 0)));
        }
        for (int i : { 0, 4, 5 }) {
            tickSet(gauge, i);
            gauge->putProperty(32, shortValue(large ? 1 : 0));
        }
    });
    // Reached after an exception or an early return in the lambda too. If the flag stayed set, no
    // later call would assign fonts.
    g_fontsBusy = false;
}

void CScreenModel::InitCenterGauge()
{
    AssignCenterGaugeFonts();
    centregauge::guarded("InitCenterGauge", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        // Any setting but 0 and 1 counts as bow up, as in the last branch of DrawGaugeCenter. Tick
        // set 0 carries the compass figures, sets 4 and 5 the two half circles counted from the
        // bow.
        const bool bowUp = m_prefs.courseSetting != 0 && m_prefs.courseSetting != 1;
        labels(gauge, 0, !bowUp);
        labels(gauge, 4, bowUp);
        labels(gauge, 5, bowUp);
    });
}

void CScreenModel::DrawGaugeCenter()
{
    centregauge::guarded("DrawGaugeCenter", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        const bool magnetic = m_prefs.compassUnits == 1;
        const double head
            = magnetic ? m_values->heading.headingMagnetic : m_values->heading.headingTrue;
        const double course = magnetic ? m_values->gps.cogMagnetic : m_values->gps.cogTrue;
        AssignCenterGaugeFonts();
        m_activeX.SetGaugeTicStartStop(gauge, 5, 30.0, 0.0, 180.0);
        tickSet(gauge, 5);
        gauge->putProperty(37, doubleValue(0.55));
        if (m_prefs.courseSetting == 0)
            DrawGaugeCenterNorthUp(head);
        else if (m_prefs.courseSetting == 1)
            DrawGaugeCenterCogUp(course, head);
        else
            DrawGaugeCenterBowUp(head);
    });
}

double CScreenModel::centreDirection(const WindRecord &wind) const
{
    // Follows the same preference as the heading and course in DrawGaugeCenter, so wind markers
    // and needle refer to one north.
    return m_prefs.compassUnits == 1 ? wind.magneticCopy : wind.trueCopy;
}

void CScreenModel::DrawGaugeCenterNorthUp(double head)
{
    centregauge::guarded("DrawGaugeCenterNorthUp", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        rotation(gauge, 0, 0.0);
        rotation(gauge, 1, 0.0);
        labels(gauge, 0, true);
        labels(gauge, 4, false);
        labels(gauge, 5, false);
        heading(gauge, IsValidValue(head), head, head);
        centregauge::caption(gauge, 2, AngleText(m_values->appWind.bowCopy, true));
        const double trueDirection = centreDirection(m_values->trueWind);
        centregauge::caption(gauge, 4, degrees(trueDirection));
        centregauge::caption(gauge, 5, QString());
        marker(gauge, kAppMarker, centreDirection(m_values->appWind), 0.0);
        // The true-wind marker asks for a redraw only when it appears or goes.
        tickSet(gauge, kTrueMarker);
        // Both radii are read before placeMarker or hideMarker changes them, because they tell the
        // present state: 0.28 and 2.5 mean the marker is showing, 2.5 and 2.5 that it is hidden.
        const double inner = instruments::toDouble(gauge->getProperty(33));
        const double outer = instruments::toDouble(gauge->getProperty(37));
        if (IsValidValue(trueDirection)) {
            placeMarker(gauge, kTrueMarker, trueDirection, 0.0);
            if (inner != kMarkerInner)
                gauge->callMethod(CAGauge::MethodRedraw);
        } else if (inner != outer) {
            hideMarker(gauge, kTrueMarker);
            gauge->callMethod(CAGauge::MethodRedraw);
        }
    });
}

void CScreenModel::DrawGaugeCenterCogUp(double course, double head)
{
    centregauge::guarded("DrawGaugeCenterCogUp", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        labels(gauge, 0, true);
        labels(gauge, 4, false);
        labels(gauge, 5, false);
        const bool courseValid = IsValidValue(course);
        const bool headValid = IsValidValue(head);
        // The card turns back by the course to bring it to the top: course 90 gives -90. Without a
        // course the heading goes to the top instead, and with neither the card stands north up.
        const double turn = courseValid ? -course : headValid ? -head : 0.0;
        rotation(gauge, 0, turn);
        rotation(gauge, 1, turn);
        labels(gauge, 1, false);
        double needle = 0.0;
        if (headValid && courseValid) {
            // The needle is measured from the top, not from north. Adding 360 keeps the difference
            // from going negative: heading 10 on course 350 gives 20, heading 100 on course 90
            // gives 370, which wraps to 10. Without a course it stays 0, which fits a card turned
            // by the heading.
            needle = head - course + 360.0;
            CUtilityConvert::Wrap360(needle);
        }
        heading(gauge, headValid, needle, head);
        centregauge::caption(gauge, 2, degrees(m_values->appWind.bowCopy));
        centregauge::caption(gauge, 4, degrees(centreDirection(m_values->trueWind)));
        centregauge::caption(gauge, 5, QString());
        // Markers keep their compass direction and take the card's turn as well; without it they
        // would point at the wrong figures.
        marker(gauge, kAppMarker, centreDirection(m_values->appWind), turn);
        marker(gauge, kTrueMarker, centreDirection(m_values->trueWind), turn);
    });
}

void CScreenModel::DrawGaugeCenterBowUp(double head)
{
    centregauge::guarded("DrawGaugeCenterBowUp", [&] {
        CAGauge *gauge = record(Dial::Center).gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        for (int i : { 0, 1 }) {
            labels(gauge, i, false);
            rotation(gauge, i, 0.0);
        }
        for (int i : { 4, 5 }) {
            rotation(gauge, i, 0.0);
            labels(gauge, i, true);
        }
        // The bow is fixed at the top, so the needle stays at 0 and only the caption tells the
        // heading. The markers below take angles from the bow for the same reason.
        heading(gauge, IsValidValue(head), 0.0, head);
        centregauge::caption(gauge, 2, AngleText(m_values->appWind.bowCopy, true));
        centregauge::caption(gauge, 4, AngleText(m_values->trueWind.bowCopy, true));
        centregauge::caption(gauge, 5, QString());
        marker(gauge, kAppMarker, m_values->appWind.bowCopy, 0.0);
        marker(gauge, kTrueMarker, m_values->trueWind.bowCopy, 0.0);
    });
}

void CScreenModel::BlankCenterGauge()
{
    GaugeView &r = record(Dial::Center);
    // The flag is cleared before the gauge is looked at, so the blanking is tried once; further
    // calls return until something enables the dial again.
    const bool wasEnabled = std::exchange(r.enabled, false);
    if (!wasEnabled)
        return;
    centregauge::guarded("EnableCenterGauge", [&] {
        CAGauge *gauge = r.gauge;
        if (!gauge || !gauge->hasWindow())
            return;
        gauge->putProperty(66, shortValue(0));
        gauge->putProperty(73, doubleValue(0.0));
        gauge->putProperty(78, doubleValue(0.0));
        gauge->putProperty(77, doubleValue(0.0));
        centregauge::caption(gauge, 0, QStringLiteral("---%1HDG").arg(kDeg));
        centregauge::caption(gauge, 2, QStringLiteral("---%1").arg(kDeg));
        centregauge::caption(gauge, 4, QStringLiteral("---%1").arg(kDeg));
        centregauge::caption(gauge, 5, QString());
        for (int i : { kAppMarker, kTrueMarker }) {
            tickSet(gauge, i);
            gauge->putProperty(33, gauge->getProperty(37));
            for (int id : { 39, 40, 88, 31 })
                gauge->putProperty(id, doubleValue(0.0));
        }
    });
}
