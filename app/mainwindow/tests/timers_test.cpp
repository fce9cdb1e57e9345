// Heartbeats, data time-outs, the clock, the button countdown, the NMEA 0183 silence watchdog
// and the short waits. A fake clock stands in for time; the timers' ticks are called directly.
#include "behaviourtestsupport.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace mwtest;

namespace {

// 2026-12-14 02:30:15 UTC.
constexpr int64_t kStartMs = 1'797'215'415'000;

// Writes one row of the sentence table in full. The flags are assigned, not merged, so calling it
// again for the same row leaves nothing from the earlier call. The row must be a valid index into
// table.record; the interval is in tenths of a second.
void setSentence(T_WX0183_ENABLES &table, int row, const char *name, bool enabled, int interval)
{
    EN_SENTENCE_T &r = table.record[row];
    std::memset(r.name, 0, sizeof r.name);
    // The copy stops one byte short of the field, and the memset above has zeroed that byte, so a
    // name that is too long is cut but still terminated.
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.flags = enabled ? EN_SENTENCE_T::Enabled : 0;
    r.interval = interval;
    // The count only grows: writing row 4 of an empty table makes it 5, and rewriting row 0
    // afterwards leaves it at 5.
    if (table.count <= row)
        table.count = row + 1;
}

// Members are built in the order declared and destroyed in reverse. The dialog must stay last, so
// that it is created with the fake clock already in force and is gone before the log and the clock
// it uses.
class Timers : public testing::Test
{
protected:
    void tick(uint32_t id, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            dlg.OnTimer(id);
    }
    void checkTimeOuts()
    {
        dlg.ProcessDataTimeOuts();
        platform::pumpMessages(); // the centre gauge's requests
    }

    platform::FakeClock clock { kStartMs };
    platform::ScopedClock scoped { clock };
    Log log;
    BehaviourDlg dlg { log };
};

// --- Data time-outs of every quantity ------------------------------------------------------------

struct TimeOutCase
{
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    std::function<void(CNimbrelDlg &)> feed;
    // Reads back one number that the feed sets; it must turn into 999999.0 when the quantity times
    // out.
    std::function<double(const MeasurementRecords &)> value;
    // Returns a reference into the records. The lambdas in the table need their explicit return
    // type for this: without it they would return a copy, and the reference would point to a dead
    // temporary.
    std::function<const HeartBeat &(const MeasurementRecords &)> beat;
    // The longest silence at which the value still stands; one second more blanks it.
    int seconds;
    // Log entries that must be among those of the check that blanks the value. Other entries are
    // allowed, since quantities that were never fed time out in the same check.
    Log onTimeOut;
    // Log entries that must be among those of the first check after the value has come back.
    Log onReturn;
};

// Sets the depth and its valid bit and no other field, so a test that needs more of the record
// must fill it in itself.
T_N2KWATERDEPTH depthRecord(double feet)
{
    T_N2KWATERDEPTH d;
    d.validBits = T_N2KWATERDEPTH::DepthValid;
    d.depthFeet = feet;
    return d;
}

// The entries are those seen with screen layout 3. Heading has 3 seconds, the other rows 10.
// Heading therefore goes while both winds are still valid, and the centre gauge is redrawn, not
// disabled. The two satellite counts share gauge 5 and run out in the same check here; "Enable 5
// 0" is logged once for the pair, so the SatsInView row asks only for "Draw 5".
const TimeOutCase kTimeOutCases[] = {
    { "AirTemp", [](CNimbrelDlg &d) { d.NotifyAirTempC(20); },
        [](const MeasurementRecords &r) { return r.airTemp.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.airTemp.heartBeat; }, 10,
        { "Enable 0 0", "AnimateTemperature", "Digital 0" },
        { "Enable 0 1", "AnimateTemperature", "Digital 0" } },
    { "Barometer", [](CNimbrelDlg &d) { d.NotifyBarometricPressureBars(1013); },
        [](const MeasurementRecords &r) { return r.pressure.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.pressure.heartBeat; }, 10,
        { "Enable 2 0", "Digital 2" }, { "Enable 2 1", "Digital 2" } },
    { "DewPoint", [](CNimbrelDlg &d) { d.NotifyDewpointC(11); },
        [](const MeasurementRecords &r) { return r.dewPoint.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.dewPoint.heartBeat; }, 10,
        { "Enable 4 0", "Digital 4" }, { "Enable 4 1", "Digital 4" } },
    { "Course", [](CNimbrelDlg &d) { d.NotifyGPSCog(10, 5); },
        [](const MeasurementRecords &r) { return r.gps.cogMagnetic; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.gps.cogBeat; }, 10,
        { "Text 7 1" }, { "Text 7 1" } },
    { "Position", [](CNimbrelDlg &d) { d.NotifyGPSPosition(45.5, -63.25, 2); },
        [](const MeasurementRecords &r) { return r.gps.longitude; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.gps.positionBeat; }, 10,
        { "AnimateSatellite", "Text 4 1", "Text 12 1", "Text 13 1" },
        { "AnimateSatellite", "Text 4 1", "Text 12 1", "Text 13 1" } },
    { "SatsInUse", [](CNimbrelDlg &d) { d.NotifyGPSNumSatsUsed(6); },
        [](const MeasurementRecords &r) { return double(r.satsUsed.current); },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.satsUsed.heartBeat; }, 10,
        { "Enable 5 0", "Draw 5", "Text 13 1" }, { "Enable 5 1", "Text 13 1" } },
    { "SatsInView", [](CNimbrelDlg &d) { d.NotifyGPSNumSatsInView(9); },
        [](const MeasurementRecords &r) { return double(r.satsInView.current); },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.satsInView.heartBeat; }, 10,
        { "Draw 5" }, { "Enable 5 1" } },
    { "Sog", [](CNimbrelDlg &d) { d.NotifyGPSSogKts(6.5); },
        [](const MeasurementRecords &r) { return r.gps.sogKts; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.gps.sogBeat; }, 10,
        { "Text 8 1" }, { "Text 8 1" } },
    { "Heading", [](CNimbrelDlg &d) { d.NotifyHeading(10, 25); },
        [](const MeasurementRecords &r) { return r.heading.headingTrue; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.heading.heartBeat; }, 3,
        { "RedrawCenterGauge" }, { "EnableCenterGauge 1" } },
    { "HeatIndex", [](CNimbrelDlg &d) { d.NotifyHeatIndexC(33); },
        [](const MeasurementRecords &r) { return r.heatIndex.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.heatIndex.heartBeat; }, 10,
        { "Enable 6 0", "Digital 5" }, { "Enable 6 1", "Digital 5" } },
    { "Humidity", [](CNimbrelDlg &d) { d.NotifyHumidityRel(55); },
        [](const MeasurementRecords &r) { return r.humidity.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.humidity.heartBeat; }, 10,
        { "Enable 7 0", "Digital 6" }, { "Enable 7 1", "Digital 6" } },
    { "Pitch", [](CNimbrelDlg &d) { d.NotifyAttPitchD(2); },
        [](const MeasurementRecords &r) { return r.pitch.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.pitch.heartBeat; }, 10,
        { "Enable 13 0", "Text 5 1" }, { "Enable 13 1", "Text 5 1" } },
    { "Roll", [](CNimbrelDlg &d) { d.NotifyAttRollD(-4); },
        [](const MeasurementRecords &r) { return r.roll.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.roll.heartBeat; }, 10,
        { "Enable 14 0", "Text 6 1" }, { "Enable 14 1", "Text 6 1" } },
    { "RateOfTurn", [](CNimbrelDlg &d) { d.NotifyRateOfTurnD(3); },
        [](const MeasurementRecords &r) { return r.rateOfTurn.value; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.rateOfTurn.heartBeat; }, 10,
        { "Text 9 1" }, { "Text 9 1" } },
    { "WaterTemp", [](CNimbrelDlg &d) { d.NotifyWaterTempC(12); },
        [](const MeasurementRecords &r) { return r.waterTemp.value; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.waterTemp.heartBeat; }, 10,
        { "Text 11 1" }, { "Text 11 1" } },
    { "WaterSpeed", [](CNimbrelDlg &d) { d.NotifyWaterSpeedKts(4, 0); },
        [](const MeasurementRecords &r) { return r.waterSpeed.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.waterSpeed.heartBeat; }, 10,
        { "Enable 10 0", "Digital 9" }, { "Enable 10 1", "Digital 9" } },
    { "WaterDepth",
        [](CNimbrelDlg &d) {
            // NotifyWaterDepth takes a pointer, so the record needs a named local that lives until
            // the call returns.
            const auto depth = depthRecord(30);
            d.NotifyWaterDepth(&depth);
        },
        [](const MeasurementRecords &r) { return r.waterDepth.value; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.waterDepth.heartBeat; }, 10,
        { "Text 10 1" }, { "Text 10 1" } },
    { "WaterWind", [](CNimbrelDlg &d) { d.NotifyWindDirSpeedTrueTBow(30, 12); },
        [](const MeasurementRecords &r) { return r.waterWind.bowCopy; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.waterWind.heartBeat; }, 10,
        { "Enable 9 0", "Digital 10" }, { "Enable 9 1", "Digital 10" } },
    { "WindChill", [](CNimbrelDlg &d) { d.NotifyWindChillAppC(-3); },
        [](const MeasurementRecords &r) { return r.windChill.apparent.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.windChill.heartBeat; }, 10,
        { "Enable 11 0", "Digital 11" }, { "Enable 11 1", "Digital 11" } },
    { "AppWind", [](CNimbrelDlg &d) { d.NotifyWindSpeedAppKts(12); },
        [](const MeasurementRecords &r) { return r.appWind.speed.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.appWind.heartBeat; }, 10,
        { "Enable 1 0", "Digital 1" }, { "Enable 1 1", "EnableCenterGauge 1", "Digital 1" } },
    { "TrueWind", [](CNimbrelDlg &d) { d.NotifyWindSpeedTrueKts(14); },
        [](const MeasurementRecords &r) { return r.trueWind.speed.current; },
        [](const MeasurementRecords &r) -> const HeartBeat & { return r.trueWind.heartBeat; }, 10,
        { "Enable 8 0", "AnimateWindsock", "Digital 8" },
        { "Enable 8 1", "EnableCenterGauge 1", "AnimateWindsock", "Digital 8" } },
};

// Each row of the table gets a new fixture, so the clock, the log and the records start afresh and
// no row sees the values of another.
class DataTimeOut : public Timers, public testing::WithParamInterface<TimeOutCase>
{
};

// Takes one quantity through fed, silent to the limit, silent past it, and fed again. The feed
// only stamps the heartbeat; the change of state and the drawing that goes with it come from
// ProcessDataTimeOuts.
TEST_P(DataTimeOut, BlanksAfterSilenceAndComesBackWithTheNextValue)
{
    const auto &c = GetParam();
    // The expected entries of the table hold for this layout, so it is set before anything is fed.
    dlg.m_screenLayout = 3;
    dlg.InitHeartBeats();
    c.feed(dlg);
    // Makes sure the feed really stored something; otherwise the later comparison with 999999.0
    // could pass on a value that was never there.
    ASSERT_NE(c.value(dlg.Records()), 999999.0);
    clock.advance(c.seconds * 1000); // silent for exactly the time-out: still there
    checkTimeOuts();
    EXPECT_FALSE(c.beat(dlg.Records()).timedOut);

    // Now 11 seconds of silence for a limit of 10, or 4 for the heading's 3: the limit has to be
    // exceeded, not just reached.
    clock.advance(1000);
    // Drops what the feed and the first check logged, so that the entries looked for below can
    // only come from the blanking.
    log.clear();
    checkTimeOuts();
    EXPECT_TRUE(c.beat(dlg.Records()).timedOut);
    EXPECT_EQ(c.value(dlg.Records()), 999999.0);
    for (const auto &entry : c.onTimeOut)
        EXPECT_TRUE(has(log, entry)) << entry;

    c.feed(dlg); // stamped, but the state changes only at the next check
    EXPECT_TRUE(c.beat(dlg.Records()).timedOut);
    // Cleared after the feed, so the entries of the return must come from the check and not from
    // the notification.
    log.clear();
    checkTimeOuts();
    EXPECT_FALSE(c.beat(dlg.Records()).timedOut);
    for (const auto &entry : c.onReturn)
        EXPECT_TRUE(has(log, entry)) << entry;
}

INSTANTIATE_TEST_SUITE_P(Quantities, DataTimeOut, testing::ValuesIn(kTimeOutCases),
    [](const auto &info) { return std::string(info.param.name); });

// Follows a window that gets no data at all. InitHeartBeats starts the silence of the quantities,
// so they run out in steps: at 4 seconds the heading, at 11 the ones with ten seconds.
TEST_F(Timers, NothingAfterStartBlanksEachQuantityOnceAndZAzoreAtOnce)
{
    platform::DebugOutputCapture capture;
    dlg.InitHeartBeats();
    // The fourth byte is 4, so the 0xFF found in states[3] below was written by the time-out and
    // not by this call.
    dlg.NotifyRSense(std::array<uint8_t, 8> { 1, 2, 3, 4, 5, 6, 7, 8 }.data());
    dlg.m_records.zAzore.heartBeat.lastUpdate = 0; // as if it never came
    checkTimeOuts();
    EXPECT_EQ(dlg.Records().zAzore.states[3], 0xFF);
    EXPECT_TRUE(capture.contains("CNimbrelDlg::ProcessGPSPositionTimer: Z-Azore timed out\n"));
    EXPECT_FALSE(dlg.Records().airTemp.heartBeat.timedOut);

    clock.advance(4000); // the heading goes first
    checkTimeOuts();
    EXPECT_TRUE(dlg.Records().heading.heartBeat.timedOut);
    EXPECT_FALSE(dlg.Records().airTemp.heartBeat.timedOut);

    // 11 seconds since the start in all, one more than the ten-second limit.
    clock.advance(7000);
    log.clear();
    checkTimeOuts();
    EXPECT_TRUE(dlg.Records().airTemp.heartBeat.timedOut);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Enable 5 0"), 1); // the GPS gauge, once
    // The last of heading, apparent and true wind blanks the centre gauge.
    EXPECT_TRUE(has(log, "EnableCenterGauge 0"));
    // A further check must log nothing: a quantity that is already timed out is not blanked again.
    log.clear();
    checkTimeOuts();
    EXPECT_TRUE(log.empty());

    // The content does not matter here; the call stamps the heartbeat, and the next check reports
    // the return.
    dlg.NotifyRSense(std::array<uint8_t, 8> {}.data());
    checkTimeOuts();
    EXPECT_TRUE(capture.contains("CNimbrelDlg::ProcessGPSPositionTimer: Z-Azore timed in\n"));
}

// In use falls silent at 0 s and in view at 5 s. The check at 11 s finds 11 and 6 seconds of
// silence and disables gauge 5; the check at 16 s finds in view silent for 11 seconds too and must
// not disable the gauge again.
TEST_F(Timers, SatelliteCountsTimingOutApartDisableTheGaugeOnce)
{
    dlg.InitHeartBeats();
    clock.advance(5000);
    dlg.NotifyGPSNumSatsInView(8); // in view lasts five seconds longer
    clock.advance(6000);
    log.clear();
    checkTimeOuts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Enable 5 0"), 1);
    // The log is deliberately not cleared here, so the count of one below covers both checks.
    clock.advance(5000);
    checkTimeOuts();
    EXPECT_TRUE(dlg.Records().satsInView.heartBeat.timedOut);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Enable 5 0"), 1);
}

// --- The adaptive time-out of NMEA 2000 ----------------------------------------------------------

struct HeartBeatCase
{
    const char *name;
    // Gaps between arrivals; the test sends a first value before the first gap, so n gaps mean n +
    // 1 arrivals.
    std::vector<int> intervalsMs;
    int count;
    // In seconds, unlike the mean and the gaps, which are in milliseconds.
    int timeOut;
    double mean;
};

// Gaps that do not fit leave the mean as it was and put the count back to 1. In the last row 200,
// 300 and 400 average 300; taking in the 50 as well would give 237.5. In the third row the mean
// likewise stays at 100 after the pause of 2000. Gaps of a full second from the start never begin
// a mean, which stays 0.
const HeartBeatCase kHeartBeatCases[] = {
    { "SteadyTenthSecond", { 100, 100, 100, 100, 100, 100 }, 5, 10, 100 },
    { "OneSecondApartNeverStartsTheMean", { 1000, 1000, 1000 }, 1, 10, 0 },
    { "PauseStartsAgainAtTheBase", { 100, 100, 100, 100, 100, 2000 }, 1, 10, 100 },
    { "BurstKeepsMean", { 200, 300, 400, 50 }, 1, 10, 300 },
};

TEST_F(Timers, HeartBeatMeanFollowsSteadyArrivals)
{
    for (const auto &c : kHeartBeatCases) {
        // The rows share one dialog, so each depends on this reset: the second expects a mean of 0
        // right after the first has left 100.
        dlg.InitHeartBeats();
        // A reference to the live record, so the checks after the loop see what the notifications
        // have changed.
        const auto &beat = dlg.Records().rateOfTurn.heartBeat;
        dlg.NotifyRateOfTurnD(1);
        for (int ms : c.intervalsMs) {
            clock.advance(ms);
            dlg.NotifyRateOfTurnD(1);
        }
        EXPECT_EQ(beat.count, c.count) << c.name;
        EXPECT_EQ(beat.timeOut, c.timeOut) << c.name;
        EXPECT_NEAR(beat.meanInterval, c.mean, 0.5) << c.name;
    }
}

TEST_F(Timers, OnNmea2000TheTimeOutGrowsWithTheMeanInterval)
{
    auto &station = dlg.UseStation();
    station.bus = WxBus2000;
    setSentence(dlg.m_enables0183, 0, "ROT", true, 700); // not used on NMEA 2000
    dlg.InitHeartBeats();
    const auto &beat = dlg.Records().rateOfTurn.heartBeat;
    dlg.NotifyRateOfTurnD(1);
    // The limit of 60 rounds ends the loop if the time-out never grows; the assertion after it
    // then reports the failure.
    for (int i = 0; i < 60 && beat.timeOut == 10; ++i) {
        // Each gap is just 190 ms above the present mean, which draws the mean upwards step by
        // step. A large jump would count as a pause and start again, as in the row
        // PauseStartsAgainAtTheBase.
        clock.advance(static_cast<int>(beat.meanInterval) + 190);
        dlg.NotifyRateOfTurnD(1);
    }
    // The base of 10 seconds has gained one second, and the next line shows that the mean had by
    // then reached a full second.
    ASSERT_EQ(beat.timeOut, 11);
    EXPECT_GE(beat.meanInterval, 1000);

    // Silent for exactly the lengthened limit, which would already be too long for the base of 10.
    clock.advance(11'000);
    checkTimeOuts();
    EXPECT_FALSE(beat.timedOut);
    clock.advance(1000);
    checkTimeOuts();
    EXPECT_TRUE(beat.timedOut);

    dlg.NotifyRateOfTurnD(1); // after a long pause the base again
    EXPECT_EQ(beat.timeOut, 10);
    EXPECT_EQ(beat.count, 1);
}

// --- NMEA 0183 time-outs from the sentence intervals ---------------------------------------------

struct SentenceCase
{
    const char *name;
    int bus;
    bool enabled;
    // Counts only when it is longer than five seconds; it is then added, in whole seconds, to the
    // base.
    int interval; // tenths of a second
    int expected;
};

// With a base of 10, an interval of 700 is 70 seconds and gives 80, and 60 is 6 seconds and gives
// 16. An interval of 50 is exactly five seconds and adds nothing. A disabled sentence or the other
// bus leaves the base as it is.
const SentenceCase kSentenceCases[] = {
    { "SeventySeconds", WxBus0183, true, 700, 80 },
    { "FortyFiveSeconds", WxBus0183, true, 450, 55 },
    { "SixSeconds", WxBus0183, true, 60, 16 },
    { "FiveSecondsIsNotLonger", WxBus0183, true, 50, 10 },
    { "Disabled", WxBus0183, false, 700, 10 },
    { "OtherBus", WxBus2000, true, 700, 10 },
};

TEST_F(Timers, SentenceIntervalLengthensTheTimeOut)
{
    auto &station = dlg.UseStation();
    for (const auto &c : kSentenceCases) {
        station.bus = c.bus;
        // Rewrites the same row for each case, so the enabled state and the interval of the case
        // before do not linger.
        setSentence(dlg.m_enables0183, 4, "MDA", c.enabled, c.interval);
        // The list of row numbers has no length of its own; the -1 ends it.
        const int rows[] = { 4, -1 };
        EXPECT_EQ(dlg.CalculateDataTimeOut(10, rows), c.expected) << c.name;
    }
}

// The rows are tried in list order and the first enabled one settles the result, even if a later
// one has a longer interval.
TEST_F(Timers, FirstEnabledRowDecidesAndTheListEndsAtAnOutsideRow)
{
    auto &station = dlg.UseStation();
    station.bus = WxBus0183;
    setSentence(dlg.m_enables0183, 0, "VTG", false, 900);
    setSentence(dlg.m_enables0183, 1, "RMC", true, 300);
    setSentence(dlg.m_enables0183, 2, "GGA", true, 900);
    const int both[] = { 0, 1, 2, -1 };
    // VTG is disabled and passed over; RMC gives 30 + 10 = 40. GGA would have given 100 but is not
    // reached.
    EXPECT_EQ(dlg.CalculateDataTimeOut(10, both), 40);
    // Row 50 lies outside the table and ends the list there, so the enabled RMC in row 1 adds
    // nothing and the base remains.
    const int ended[] = { 0, 50, 1, -1 };
    EXPECT_EQ(dlg.CalculateDataTimeOut(10, ended), 10);
    EXPECT_EQ(dlg.CalculateDataTimeOut(10, nullptr), 10);

    // The course over ground follows its sentences: 40 s here.
    dlg.InitHeartBeats();
    // The 40 seconds are the base of 10 plus the 30 of the RMC row set above; the disabled VTG row
    // does not count.
    dlg.NotifyGPSCog(1, 2);
    clock.advance(40'000);
    checkTimeOuts();
    EXPECT_FALSE(dlg.Records().gps.cogBeat.timedOut);
    clock.advance(1000);
    checkTimeOuts();
    EXPECT_TRUE(dlg.Records().gps.cogBeat.timedOut);
}

// --- Clock and countdown -------------------------------------------------------------------------

struct ClockCase
{
    int64_t utcMs;
    // Whole hours added to UTC; may carry the time into the day before or after.
    int gmtOffset;
    // The hour hand on a twelve-hour dial with the minutes as a fraction, then the minutes, the
    // seconds and the text.
    const char *entry;
    const char *text;
};

// The first row is 02:30:15 less 4 hours, so 22:30:15 on the day before, and the hour hand stands
// at 22.5 - 12 = 10.5. The last is 23:59:59 plus 2 hours, so 01:59:59 on the next day; its hand is
// 1 + 59/60 = 1.98333, without the seconds. The third shows that midnight gives 0 and not 12.
const ClockCase kClockCases[] = {
    { kStartMs, -4, "Clock 10.5 30 15 22:30", "22:30" },
    { kStartMs + ((11 * 60 + 14) * 60 + 45) * 1000LL, 0, "Clock 1.75 45 0 13:45", "13:45" },
    { kStartMs - (2 * 60 + 30) * 60'000LL, 0, "Clock 0 0 15 00:00", "00:00" },
    { kStartMs + (21 * 60 + 29) * 60'000LL + 44'000, 2, "Clock 1.98333 59 59 01:59", "01:59" },
};

TEST_F(Timers, ClockShowsUtcPlusTheOffset)
{
    for (const auto &c : kClockCases) {
        clock.setWallMs(c.utcMs);
        dlg.m_gmtOffset = c.gmtOffset;
        log.clear();
        dlg.ProcessClockTimer();
        EXPECT_TRUE(has(log, c.entry)) << c.entry << " got " << (log.empty() ? "" : log[0]);
        EXPECT_EQ(dlg.ClockText(), c.text);
    }
}

TEST_F(Timers, LayoutThreeRedrawsTheTimeWhenTheMinuteChanges)
{
    dlg.m_screenLayout = 3;
    // Narrows the log to the digital displays; the comparisons below are exact and would otherwise
    // fail on the clock's own entries.
    dlg.filter = { "Digital" };
    dlg.ProcessClockTimer();
    EXPECT_EQ(log, (Log { "Digital 3" }));
    clock.advance(1000);
    dlg.ProcessClockTimer();
    EXPECT_EQ(log, (Log { "Digital 3" }));
    // 61 seconds after the start, so 02:31:16: the minute has changed, while the single second
    // before had left it at 30.
    clock.advance(60'000);
    dlg.m_simulating = true;
    dlg.ProcessClockTimer();
    EXPECT_EQ(log, (Log { "Digital 3", "Digital 7", "Digital 3" }));
}

// The interval is counted in ticks, 60 of them, and not read from the clock, which stands still in
// this test.
TEST_F(Timers, DataStoreIsCheckedEveryHourOfTicks)
{
    dlg.UseStation();
    dlg.filter = { "SetDataStore" };
    dlg.ProcessClockTimer(); // the counter starts full
    EXPECT_EQ(log.size(), 1u);
    for (int i = 0; i < 59; ++i)
        dlg.ProcessClockTimer();
    EXPECT_EQ(log.size(), 1u);
    // This is the 60th tick since the check, so one is due now. It is held back, not dropped: the
    // first tick after the update makes up for it.
    dlg.m_flashRunning = true; // not during a firmware update
    dlg.ProcessClockTimer();
    EXPECT_EQ(log.size(), 1u);
    dlg.m_flashRunning = false;
    dlg.ProcessClockTimer();
    EXPECT_EQ(log.size(), 2u);
    dlg.m_simulating = true;
    // Twice the interval, so a check that was only delayed by the simulation would show up.
    for (int i = 0; i < 120; ++i)
        dlg.ProcessClockTimer();
    EXPECT_EQ(log.size(), 2u);
}

// When the buttons come back, a program that filters the PGNs itself puts the gateway back into
// its filter mode through the station link.
struct FilterModeCase
{
    const char *name;
    int bus;
    uint32_t softwareMode;
    Log calls;
};

// The mode is set only when both conditions hold: the NMEA 2000 bus and a software mode other than
// 0.
const FilterModeCase kFilterModeCases[] = {
    { "Nmea2000ProgramFilters", WxBus2000, 1, { "DefineMode 2" } },
    { "Nmea2000GatewayFilters", WxBus2000, 0, {} },
    { "Nmea0183", WxBus0183, 1, {} },
};

TEST_F(Timers, ButtonsComeBackWithTheGatewayInFilterMode)
{
    for (const auto &c : kFilterModeCases) {
        Log own;
        // A dialog and a log of its own for each case, so a countdown that has run out or a call
        // already logged does not reach the next one.
        BehaviourDlg d(own);
        auto &station = d.UseStation();
        station.bus = c.bus;
        station.portInRegistry = false; // no watchdog
        d.m_softwareMode = c.softwareMode;
        d.filter = { "DefineMode" };
        // Two ticks to go: the first must log nothing, the second ends the countdown and makes the
        // call.
        d.m_buttonCountdown = 2;
        d.OnTimer(CNimbrelDlg::IDT_CLOCK);
        EXPECT_TRUE(own.empty()) << c.name;
        d.OnTimer(CNimbrelDlg::IDT_CLOCK);
        EXPECT_EQ(own, c.calls) << c.name;
        for (int i = 0; i < 3; ++i) // once only
            d.OnTimer(CNimbrelDlg::IDT_CLOCK);
        EXPECT_EQ(own, c.calls) << c.name;
    }
}

// --- The NMEA 0183 silence watchdog --------------------------------------------------------------

struct WatchdogCase
{
    const char *name;
    // Applied to a station that would otherwise be asked again; a row that expects no question
    // spoils just one of the conditions.
    std::function<void(FakeStation &, BehaviourDlg &)> change;
    bool asks;
};

// The limit is 10 seconds. The test starts from 11 seconds of silence, which asks, and the row
// with 10 does not, so reaching the limit is not enough. A version text that is still filled in
// also holds the question back.
const WatchdogCase kWatchdogCases[] = {
    { "SilentPortAsksAgain", [](FakeStation &, BehaviourDlg &) {}, true },
    { "OtherBus", [](FakeStation &s, BehaviourDlg &) { s.bus = WxBus2000; }, false },
    { "PortNotKnown", [](FakeStation &s, BehaviourDlg &) { s.portInRegistry = false; }, false },
    { "NoStream", [](FakeStation &s, BehaviourDlg &) { s.streaming = false; }, false },
    { "DataWithinTheTimeOut",
        [](FakeStation &s, BehaviourDlg &) { s.dataTime = kStartMs / 1000 - 10; }, false },
    { "VersionsNotEmptied",
        [](FakeStation &, BehaviourDlg &d) { std::strcpy(d.m_replies.version.pairs[0][0], "1.2"); },
        false },
};

TEST_F(Timers, WatchdogAsksASilentSensorAgain)
{
    for (const auto &c : kWatchdogCases) {
        Log own;
        BehaviourDlg d(own);
        auto &station = d.UseStation();
        station.bus = WxBus0183;
        // The station keeps its data time in seconds, while the fake clock counts milliseconds.
        station.dataTime = kStartMs / 1000 - 11;
        std::memset(d.m_replies.version.pairs[0][0], 0, kReplyTextBytes);
        // Must come after the common settings above, which would otherwise overwrite what the row
        // changes.
        c.change(station, d);
        d.CheckCommTime();
        EXPECT_EQ(has(own, "QueryInfo"), c.asks) << c.name;
        EXPECT_EQ(has(own, "DisableAllGauges"), c.asks) << c.name;
    }
}

// Before it asks, the watchdog empties the texts of the previous answers. Attempts are spaced: 5
// seconds after one nothing happens, after 6 the next may follow.
TEST_F(Timers, WatchdogClearsTheSensorTextsAndWaitsBetweenAttempts)
{
    auto &station = dlg.UseStation();
    station.bus = WxBus0183;
    station.dataTime = kStartMs / 1000 - 100;
    std::memset(dlg.m_replies.version.pairs[0][0], 0, kReplyTextBytes);
    std::strcpy(dlg.m_replies.model.model, "NWS-4");
    std::strcpy(dlg.m_replies.identity.text[1], "SN-1");
    dlg.filter = { "QueryInfo", "RequestData" };
    dlg.CheckCommTime();
    EXPECT_EQ(log, (Log { "QueryInfo" }));
    EXPECT_STREQ(dlg.m_replies.model.model, "");
    EXPECT_STREQ(dlg.m_replies.identity.text[1], "");
    EXPECT_STREQ(dlg.m_replies.version.pairs[1][1], "");
    clock.advance(5000);
    dlg.CheckCommTime();
    EXPECT_EQ(log.size(), 1u);
    clock.advance(1000);
    // The open hardware page of the setup sheet asks instead.
    CSetupHardwareDlg &page = dlg.SetupDlg().HardwarePage();
    // The page gets its dialog before it is created, since it is through this page that the next
    // question goes out.
    page.SetDataPtr(&dlg);
    ASSERT_TRUE(page.Create());
    {
        platform::DebugOutputCapture capture;
        dlg.CheckCommTime();
        EXPECT_TRUE(capture.contains("CSetupHardwareDlg::RequestData: Leaving\n"));
    }
    EXPECT_EQ(log, (Log { "QueryInfo" }));
    // With the page gone the dialog asks by itself again, which the second QueryInfo shows.
    page.Destroy();
    clock.advance(6000);
    dlg.CheckCommTime();
    EXPECT_EQ(log, (Log { "QueryInfo", "QueryInfo" }));

    // A sentence interval lengthens the silence allowed.
    setSentence(dlg.m_enables0183, 0, "MDA", true, 1200); // 130 s
    // 18 seconds have passed by now, so the silence is 118 seconds, below the 120 + 10 allowed.
    // Six seconds since the last attempt would be enough for another, so only the longer limit
    // keeps the log at two entries.
    clock.advance(6000);
    dlg.CheckCommTime();
    EXPECT_EQ(log.size(), 2u);
}

// --- Short waits ---------------------------------------------------------------------------------

TEST_F(Timers, DelayReturnsAtOnceWithoutTheTickTimer)
{
    dlg.DelayTenthSeconds(50); // the fake clock stands still: only the missing timer ends it
    EXPECT_TRUE(dlg.m_tickDone);
}

// Does not use the fixture, because its fake clock stands still; the delay needs the running tick
// timer that StartClock provides.
TEST(TimersRunning, DelayEndsAfterItsTicks)
{
    Log log;
    BehaviourDlg dlg(log);
    ASSERT_TRUE(dlg.StartClock());
    dlg.DelayTenthSeconds(2);
    EXPECT_TRUE(dlg.m_tickDone);
    dlg.StopClock();
    dlg.DelayTenthSeconds(2); // stopped: at once
    EXPECT_TRUE(dlg.m_tickDone);
}

// --- Start-up and clean-up
// ------------------------------------------------------------------------

TEST(TimersAtStartUp, WindowStartsItsTimersHeartbeatsAndAlarmsAndStopsThem)
{
    // The answers are queued before OnInitDialog, which asks its questions while it runs.
    platform::ScriptedPrompter prompter;
    for (int i = 0; i < 3; ++i)
        prompter.answer(platform::MessageAnswer::Ok); // the disclaimer, a skin complaint
    Log log;
    BehaviourDlg dlg(log);
    dlg.SetStationLinkFactory(nullptr);
    dlg.OnInitDialog();
    // The members hold the id of a running timer, and 0 once it is stopped, as the checks after
    // Clean show.
    EXPECT_EQ(dlg.m_timerClock, CNimbrelDlg::IDT_CLOCK);
    EXPECT_EQ(dlg.m_timerTick, CNimbrelDlg::IDT_TICK);
    EXPECT_EQ(dlg.m_timerDataTimeOut, CNimbrelDlg::IDT_DATATIMEOUT);
    EXPECT_EQ(dlg.Records().airTemp.heartBeat.timeOut, 10);
    EXPECT_EQ(dlg.Records().heading.heartBeat.timeOut, 3);
    // Zero counts as never received, so Z-Azore is timed out at the first check, while the other
    // quantities get their full limit from the start.
    EXPECT_EQ(dlg.Records().zAzore.heartBeat.lastUpdate, 0);
    for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i) {
        // An assertion, not an expectation, because the next line uses the pointer.
        ASSERT_NE(dlg.AlarmBox(i), nullptr);
        EXPECT_FALSE(dlg.AlarmBox(i)->isVisible());
    }
    dlg.Clean();
    EXPECT_EQ(dlg.m_timerClock, 0u);
    EXPECT_EQ(dlg.m_timerTick, 0u);
    EXPECT_EQ(dlg.m_timerDataTimeOut, 0u);
}

} // namespace
