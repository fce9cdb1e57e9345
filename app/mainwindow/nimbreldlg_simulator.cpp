// The built-in simulator: without any sensor it makes up plausible values for every quantity
// and feeds them through the window's own notification operations, so every display path is the
// real one.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utilityconvert.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <cmath>

namespace {

// Each tick moves a strip on by kStripStep of a day, so at ten ticks a second a 24-hour chart
// fills in about 10 seconds.
constexpr int kStepMs = 100;
constexpr double kStripStep = 0.01; // of a day: a day of chart fills in 100 steps
// Steps that the ramps take in single precision, widened.
constexpr double kStepTenth = static_cast<double>(0.1f);
constexpr double kStepHundredth = static_cast<double>(0.01f);

// Turns at a limit, otherwise one step in the current direction.
void ramp(SimulatorState::Ramp &r, double low, double high, double step)
{
    // A value outside the limits is not clamped but walks back one step per call, so when the
    // limits change under a running value it drifts into the new range. With limits 20 and 35 and
    // a step of 0.1, a value of 35 turns and leaves as about 34.9.
    if (r.value >= high) {
        r.direction = -1;
        r.value -= step;
    } else if (r.value <= low) {
        r.direction = +1;
        r.value += step;
    } else {
        // A direction of 0 counts as upward here, whereas rampScaled stands still between its
        // limits until a direction is set.
        r.value += r.direction >= 0 ? step : -step;
    }
}

// Turns at a limit, then steps by the direction times the step.
void rampScaled(SimulatorState::Ramp &r, double low, double high, double step)
{
    if (r.value >= high)
        r.direction = -1;
    else if (r.value <= low)
        r.direction = +1;
    // With limits 0 and 190 and a step of 2, a value of 190 turns and leaves as 188, and a value
    // of 0 leaves as 2.
    r.value += r.direction * step;
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace nimbreldlg_simulator {

// Runs one body and turns any exception into a debug line. Each Simulate method wraps its own
// body, so a failure drops the rest of that quantity's step while the other quantities of the tick
// still run.
template <typename Body> void guarded(const char *name, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", name);
    }
}

} // namespace nimbreldlg_simulator

} // namespace

// Takes over the options only when SimRun is among them; otherwise the earlier options stay in
// force. The group and heater flags are only switched on here, so applying a smaller set later
// does not switch them off again.
void CNimbrelDlg::ApplySimulatorOptions(uint32_t bits)
{
    if (!(bits & SimRun))
        return;
    m_simulatorOptions = bits;
    if (bits & SimWeather)
        m_groups.weather = true;
    if (bits & SimWater)
        m_groups.water = true;
    if (bits & SimHeater)
        m_records.heater.on = true;
}

void CNimbrelDlg::SimulatorInitialize()
{
    nimbreldlg_simulator::guarded("SimulatorInitialize", [&] {
        // Every strip begins m_chartHours before now, at the old end of the chart; 24 hours, for
        // example, goes back 86400 seconds.
        const uint32_t start = platform::wallSeconds() - static_cast<uint32_t>(m_chartHours * 3600);
        const double t = TimeValue(start);
        for (double *strip : { &m_sim.stripAirTemp, &m_sim.stripAppWind, &m_sim.stripTrueWind,
                 &m_sim.stripHumidity, &m_sim.stripWindChill, &m_sim.stripGPS, &m_sim.stripDewPoint,
                 &m_sim.stripWaterSpeed, &m_sim.stripWaterWind, &m_sim.stripBarometer })
            *strip = t;
        // The strip times must be set before the timer starts, because each tick steps them
        // forward from where they stand.
        m_timerSimulator = m_self.startTimer(IDT_SIMULATOR, kStepMs);
        platform::messageBox("THE TOLVEK NIMBREL IS CURRENTLY RUNNING IN SIMULATOR MODE",
            kProductName, platform::MessageButtons::Ok, platform::MessageIcon::Information, this);
    });
}

void CNimbrelDlg::OnSimulatorTimer()
{
    nimbreldlg_simulator::guarded("OnSimulatorTimer", [&] {
        const double now = TimeValue(platform::wallSeconds());
        m_sim.phase += 0.1;
        // One ripple is shared by all strips, each adding its own offset. It stays within 11 of
        // zero: at phase 0.1 it is 3 * 0.9988 + 8 * 0.0998, about 3.8. The slower cosine makes the
        // pattern repeat after 4 pi of phase, roughly 126 ticks.
        const double w = 3.0 * std::cos(m_sim.phase / 2.0) + 8.0 * std::sin(m_sim.phase);
        const bool weather = m_simulatorOptions & SimWeather;
        const bool cold = m_simulatorOptions & SimCold;
        const bool water = m_simulatorOptions & SimWater;
        SimulateCenterGaugeData();
        SimulateAirTemp(now, w);
        SimulateAppWind(now, w);
        SimulateTrueWind(now, w);
        if (weather)
            SimulateHumidity(now, w);
        // Must follow SimulateAirTemp, which can clear heatIndexMode within the same tick; while
        // that mode is on, no wind chill is simulated.
        if (cold && !m_groups.heatIndexMode)
            SimulateWindChill(now, w);
        SimulateGPS(now, w);
        if (weather)
            SimulateDewpoint(now, w);
        if (water) {
            SimulateWaterSpeed(now, w);
            SimulateWaterDepthTemp();
            SimulateWaterWind(now, w);
        }
        SimulateBarometer(now, w);
        SimulatePitchRoll();
        SimulateRateOfTurn();
    });
}

// The strip time advances even when no point is added. A call moves it by 0.01 day, which is 864
// seconds, while calls come about 100 ms apart, so it soon overtakes the clock and from then on no
// further points are added here.
void CNimbrelDlg::BackFillStrip(double &stripTime, double now, Gauge gauge, double y)
{
    stripTime += kStripStep;
    if (stripTime <= now)
        AddStripPoint(gauge, stripTime, y);
}

void CNimbrelDlg::SimulateCenterGaugeData()
{
    nimbreldlg_simulator::guarded("SimulateCenterGaugeData", [&] {
        auto &s = m_sim;
        s.course += 0.5;
        s.speedOverGround += kStepTenth;
        s.heading += 0.25;
        // Testing the whole part lets 359.5 through and resets at 360. Speed likewise starts again
        // at 20, and heading at 360.
        if (std::trunc(s.course) > 359)
            s.course = 0;
        if (std::trunc(s.speedOverGround) > 19)
            s.speedOverGround = 0;
        if (std::trunc(s.heading) > 359)
            s.heading = 0;
        // A fixed 15 degrees separates true from magnetic. The argument order differs: the reduced
        // value goes second for the course but first for the heading.
        NotifyGPSCog(s.course, s.course - 15);
        NotifyGPSSogKts(s.speedOverGround);
        NotifyHeading(s.heading - 15, s.heading);
    });
}

void CNimbrelDlg::SimulateAirTemp(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateAirTemp", [&] {
        BackFillStrip(m_sim.stripAirTemp, now, Gauge::AirTemp, w + 50);
        auto &v = m_sim.airTemp;
        if (m_simulatorOptions & SimCold)
            ramp(v, -5, 20, kStepTenth);
        else
            ramp(v, 20, 35, kStepTenth);
        NotifyAirTempC(v.value);
        // The heat index is made up as the air temperature plus 15, so 30 gives 45. At 27 or below
        // the mode is left once; testing the flag keeps m_skinChange from being raised again on
        // every tick.
        if (v.value > 27 && (m_simulatorOptions & SimWeather)) {
            NotifyHeatIndexC(v.value + 15);
        } else if (v.value <= 27 && m_groups.heatIndexMode) {
            m_groups.heatIndexMode = false;
            m_skinChange = true;
        }
    });
}

void CNimbrelDlg::SimulateAppWind(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateAppWind", [&] {
        BackFillStrip(m_sim.stripAppWind, now, Gauge::AppWind, w + 20);
        ramp(m_sim.appWindSpeed, 20, 80, kStepTenth);
        NotifyWindSpeedAppKts(m_sim.appWindSpeed.value);
        double &a = m_sim.appWindAngle;
        // The angle is brought into range before it is sent and lowered only afterwards: 0 goes
        // out, becomes -1, and the next tick sends 359. A full turn takes 360 ticks, about 36
        // seconds.
        if (a > 359)
            a = 0;
        else if (a < 0)
            a = 359;
        NotifyWindDirAppTBow(a);
        a -= 1;
    });
}

void CNimbrelDlg::SimulateTrueWind(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateTrueWind", [&] {
        BackFillStrip(m_sim.stripTrueWind, now, Gauge::TrueWind, w + 10);
        ramp(m_sim.trueWindSpeed, 20, 80, kStepTenth);
        NotifyWindSpeedTrueKts(m_sim.trueWindSpeed.value);
        double &a = m_sim.trueWindDirection;
        if (a < 0)
            a = 359;
        double magnetic = a - 15;
        // A direction below 15 gives a negative difference, 10 becoming -5, so the bearing is
        // wrapped in place before it is sent.
        CUtilityConvert::Wrap360(magnetic);
        NotifyWindDirTrueTNorth(a, magnetic);
        a -= 1;
    });
}

void CNimbrelDlg::SimulateHumidity(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateHumidity", [&] {
        BackFillStrip(m_sim.stripHumidity, now, Gauge::Humidity, w + 60);
        ramp(m_sim.humidity, 10, 90, 0.1);
        NotifyHumidityRel(m_sim.humidity.value);
    });
}

void CNimbrelDlg::SimulateWindChill(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateWindChill", [&] {
        BackFillStrip(m_sim.stripWindChill, now, Gauge::WindChill, w + 15);
        ramp(m_sim.windChill, -40, 5, kStepTenth);
        NotifyWindChillAppC(m_sim.windChill.value);
        NotifyWindChillTrueC(m_sim.windChill.value + 2);
    });
}

void CNimbrelDlg::SimulateGPS(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateGPS", [&] {
        m_sim.stripGPS += kStripStep;
        // The strip time counts days, so its whole part changes every 100 ticks and the counts
        // alternate between 5 of 7 and 6 of 8 satellites about every 10 seconds. The step is taken
        // here rather than in BackFillStrip because the plotted value depends on the new strip
        // time.
        const bool even = static_cast<int64_t>(std::trunc(m_sim.stripGPS)) % 2 == 0;
        const int inView = even ? 7 : 8;
        NotifyGPSNumSatsUsed(even ? 5 : 6);
        NotifyGPSNumSatsInView(inView);
        if (m_sim.stripGPS <= now)
            AddStripPoint(Gauge::GPS, m_sim.stripGPS, w + inView);
    });
}

void CNimbrelDlg::SimulateDewpoint(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateDewpoint", [&] {
        BackFillStrip(m_sim.stripDewPoint, now, Gauge::DewPoint, w + 60);
        ramp(m_sim.dewPoint, 12, 17, kStepTenth);
        NotifyDewpointC(m_sim.dewPoint.value);
    });
}

void CNimbrelDlg::SimulateWaterSpeed(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateWaterSpeed", [&] {
        BackFillStrip(m_sim.stripWaterSpeed, now, Gauge::WaterSpeed, w + 20);
        ramp(m_sim.waterSpeed, 10, 90, kStepTenth);
        NotifyWaterSpeedKts(m_sim.waterSpeed.value, 255);
    });
}

void CNimbrelDlg::SimulateWaterDepthTemp()
{
    nimbreldlg_simulator::guarded("SimulateWaterDepthTemp", [&] {
        auto &record = m_sim.depthRecord;
        // Sets the fields that stay constant just once. The depth given here is replaced below
        // before the record is first sent.
        if (!m_sim.depthRecordSet) {
            record.validBits = T_N2KWATERDEPTH::DepthValid | T_N2KWATERDEPTH::OffsetValid;
            record.sequenceId = 255;
            record.depthFeet = 15;
            record.depthMetres = CUtilityConvert::Feet_to_Meters(15);
            record.offsetMetres = 0;
            m_sim.depthRecordSet = true;
        }
        rampScaled(m_sim.depth, 0, 190, 2);
        rampScaled(m_sim.waterTemp, -20, 20, 2);
        record.depthFeet = m_sim.depth.value;
        // Both units are refreshed from the same ramp, so feet and metres in the record agree on
        // every tick.
        record.depthMetres = CUtilityConvert::Feet_to_Meters(m_sim.depth.value);
        NotifyWaterDepth(&record);
        NotifyWaterTempC(m_sim.waterTemp.value);
    });
}

void CNimbrelDlg::SimulateWaterWind(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateWaterWind", [&] {
        BackFillStrip(m_sim.stripWaterWind, now, Gauge::WaterWind, w + 30);
        ramp(m_sim.waterWindSpeed, 20, 80, kStepTenth);
        double &a = m_sim.waterWindAngle;
        if (a < 0)
            a = 359;
        NotifyWindDirSpeedTrueTBow(a, m_sim.waterWindSpeed.value);
        a -= 1;
    });
}

void CNimbrelDlg::SimulateBarometer(double now, double w)
{
    nimbreldlg_simulator::guarded("SimulateBarometer", [&] {
        BackFillStrip(m_sim.stripBarometer, now, Gauge::Barometer, w + 30);
        // The ramp runs in inches of mercury, about 280 ticks from one limit to the other, and is
        // converted to millibars on the way out, whatever the name of the receiving operation
        // suggests.
        ramp(m_sim.barometer, 28.6, 31.4, kStepHundredth);
        NotifyBarometricPressureBars(CUtilityConvert::InHg_to_MBar(m_sim.barometer.value));
    });
}

void CNimbrelDlg::SimulatePitchRoll()
{
    nimbreldlg_simulator::guarded("SimulatePitchRoll", [&] {
        // Roll covers in 20 ticks the 40 degrees that pitch covers in 40, so it completes two
        // swings for each one of pitch.
        rampScaled(m_sim.pitch, -20, 20, 1);
        rampScaled(m_sim.roll, -20, 20, 2);
        NotifyAttPitchD(m_sim.pitch.value);
        NotifyAttRollD(m_sim.roll.value);
    });
}

void CNimbrelDlg::SimulateRateOfTurn()
{
    nimbreldlg_simulator::guarded("SimulateRateOfTurn", [&] {
        // Crossing from one limit to the other takes 190 ticks, about 19 seconds, and passes
        // through zero, so turns to both sides are shown.
        rampScaled(m_sim.rateOfTurn, -190, 190, 2);
        NotifyRateOfTurnD(m_sim.rateOfTurn.value);
    });
}
