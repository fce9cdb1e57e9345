// The window's timers: the clock, the tick of short waits, and once a second the data time-outs
// that blank a quantity whose sensor has gone silent and evaluate the alarm that watches it. Each
// quantity's heartbeat says when it last arrived and, on NMEA 2000, how long it may stay away.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utility0183.h"
#include "app/setup/setuphardwaredlg.h"
#include "instruments/pushbutton.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "stationif/wxinterface.h"

#include <QString>

#include <ctime>
#include <vector>

namespace {

// In seconds. On NMEA 0183 this is the default that a slow sentence interval lengthens; on NMEA
// 2000 it is the base to which UpdateHeartBeat adds the mean arrival interval.
constexpr int kBaseTimeOut = 10;
constexpr int kHeadingTimeOut = 3;
constexpr int kWaterTimeOut = 10;
// Applied as it stands on either bus; neither sentence intervals nor the measured arrival rate
// change it.
constexpr int kZAzoreTimeOut = 5;
// The sentences that carry the heat index and the wind chill on NMEA 0183.
constexpr std::initializer_list<const char *> kHeatIndexSentences = { "XDRA" };
// The order matters: the first of these that is found and enabled decides the time-out, so XDR is
// considered before XDRA.
constexpr std::initializer_list<const char *> kWindChillSentences = { "XDR", "XDRA" };
constexpr int kRedrawSeconds = 5;
constexpr int kWatchdogRetrySeconds = 5;
// Arrival intervals within this many milliseconds of the running mean move it.
constexpr double kMeanWindowMs = 200.0;
constexpr int kMeanCount = 5;
constexpr double kLongestIntervalMs = 86'400'000.0;
// 100 ns units between 1601-01-01 and 1970-01-01: arrivals keep the system's file-time form.
constexpr uint64_t kFileTimeEpoch = 116'444'736'000'000'000ull;

// Signed, so that a time-out can be subtracted and two times compared without an unsigned wrap
// below zero.
int32_t nowSeconds()
{
    return static_cast<int32_t>(platform::wallSeconds());
}

uint64_t fileTimeNow()
{
    // A millisecond holds 10,000 units of 100 ns. The finer unit lets UpdateHeartBeat measure
    // intervals that whole seconds would hide.
    return static_cast<uint64_t>(platform::currentClock().wallMs()) * 10'000ull + kFileTimeEpoch;
}

// Only the current reading is replaced by the marker. The heartbeat in the same record stays,
// because it is what later shows that the quantity has returned.
void invalidate(ValueRecord &record)
{
    record.current = kInvalidated;
}

void invalidate(IntValueRecord &record)
{
    record.current = kInvalidatedInt;
}

// Blanks the speed as well as the directions. The copies have to go with their originals, or a
// reader of a copy would still find the old direction.
void invalidateDirections(WindRecord &wind)
{
    wind.speed.current = kInvalidated;
    wind.dirMagnetic = wind.dirTrue = wind.angleBow = kInvalidated;
    wind.bowCopy = wind.magneticCopy = wind.trueCopy = kInvalidated;
}

} // namespace

// --- Heartbeats
// -----------------------------------------------------------------------------------

void CNimbrelDlg::ClearHeartBeats()
{
    // Puts the listed beats back to their default state, among them the two rain beats, which
    // InitHeartBeats does not touch. The Z-Azore beat and the wind chill's sensorArrival are not
    // in this list.
    auto &r = m_records;
    for (HeartBeat *beat :
        { &r.airTemp.heartBeat, &r.appWind.heartBeat, &r.pitch.heartBeat, &r.roll.heartBeat,
            &r.pressure.heartBeat, &r.dewPoint.heartBeat, &r.heatIndex.heartBeat,
            &r.humidity.heartBeat, &r.satsUsed.heartBeat, &r.satsInView.heartBeat, &r.gps.cogBeat,
            &r.gps.positionBeat, &r.gps.sogBeat, &r.heading.heartBeat, &r.rateOfTurn.heartBeat,
            &r.trueWind.heartBeat, &r.waterDepth.heartBeat, &r.waterSpeed.heartBeat,
            &r.waterTemp.heartBeat, &r.waterWind.heartBeat, &r.windChill.heartBeat,
            &r.rain.firstBeat, &r.rain.fourthBeat })
        *beat = HeartBeat();
    if (m_debug)
        platform::debugOutput("CNimbrelDlg::ClearHeartBeats: Clearing Heartbeats\n");
}

// Starts lastUpdate at the present time, so a quantity that has not arrived yet still gets its
// full time-out before it is blanked.
void CNimbrelDlg::InitHeartBeat(HeartBeat &beat, int seconds)
{
    beat = HeartBeat();
    beat.lastUpdate = nowSeconds();
    beat.timedOut = 0;
    beat.baseTimeOut = beat.timeOut = seconds;
}

void CNimbrelDlg::InitHeartBeats()
{
    auto &r = m_records;
    for (HeartBeat *beat : { &r.airTemp.heartBeat, &r.pitch.heartBeat, &r.roll.heartBeat,
             &r.pressure.heartBeat, &r.dewPoint.heartBeat, &r.heatIndex.heartBeat,
             &r.humidity.heartBeat, &r.rateOfTurn.heartBeat, &r.waterDepth.heartBeat,
             &r.waterSpeed.heartBeat, &r.waterTemp.heartBeat, &r.waterWind.heartBeat,
             &r.windChill.heartBeat, &r.appWind.heartBeat, &r.trueWind.heartBeat, &r.gps.cogBeat,
             &r.gps.positionBeat, &r.satsUsed.heartBeat, &r.satsInView.heartBeat, &r.gps.sogBeat })
        InitHeartBeat(*beat, kBaseTimeOut);
    // The heading is given up sooner than the rest, after 3 seconds instead of 10, matching the
    // default its check passes on NMEA 0183.
    InitHeartBeat(r.heading.heartBeat, kHeadingTimeOut);
    // SensorWindChillArriving goes by this time and not by the heartbeat, so it needs a starting
    // value of its own.
    r.windChill.sensorArrival = nowSeconds();
    // Z-Azore has no time yet: its states count as gone at the first check.
    r.zAzore.heartBeat = HeartBeat();
    r.zAzore.heartBeat.baseTimeOut = kBaseTimeOut;
}

// The time-out on NMEA 2000 follows the rate at which values arrive: a steady rate (within a
// fifth of a second of the running mean over five intervals) adds the mean's whole seconds to
// the base; a longer pause puts it back to the base.
void CNimbrelDlg::UpdateHeartBeat(HeartBeat &beat)
{
    // Set ahead of the early return below, so that even a first arrival, which yields no interval,
    // keeps the quantity on the screen.
    beat.lastUpdate = nowSeconds();
    const uint64_t arrival = fileTimeNow();
    const uint64_t previous = beat.previousArrival;
    beat.previousArrival = arrival;
    if (previous == 0)
        return;
    // A clock that went back gives a huge difference and counts as the longest interval.
    const uint64_t units = (arrival - previous) >> 13; // 0.8192 ms
    // Dividing by 1.220703125 is the same as multiplying by 0.8192, which turns the shifted units
    // into milliseconds. One second is 10,000,000 units of 100 ns, 1220 after the shift, and comes
    // out as about 999.4 ms.
    const double interval = units > 0xFFFFFFFFull || units >= 86'400'000ull
        ? kLongestIntervalMs
        : static_cast<double>(units) / 1.220703125;
    if (interval >= beat.meanInterval - kMeanWindowMs
        && interval <= beat.meanInterval + kMeanWindowMs) {
        // With a count of 4, a mean of 2500 ms and a new interval of 2600 ms, the mean becomes
        // (2600 + 4 * 2500) / 5 = 2520 ms. That is the fifth interval, so a base of 10 gives a
        // time-out of 12 seconds.
        const int n = beat.count + 1;
        beat.meanInterval = (interval + beat.count * beat.meanInterval) / n;
        if (n >= kMeanCount)
            beat.timeOut = beat.baseTimeOut + static_cast<int32_t>(beat.meanInterval / 1000.0);
        // Capping the count makes this a moving mean: from here on each new interval weighs one
        // sixth, and a slow change of rate is still followed.
        beat.count = n > kMeanCount ? kMeanCount : n;
    } else if (interval > beat.meanInterval + kMeanWindowMs) {
        beat.count = 1;
        beat.timeOut = beat.baseTimeOut;
    } else {
        // An interval that is too short restarts the count but leaves the time-out alone, so a
        // burst of values does not shorten it.
        beat.count = 1;
    }
}

// Answering true also books the next redraw, so ask only when the redraw will really follow. The
// state is kept per heartbeat, so quantities do not hold each other back.
bool CNimbrelDlg::IsRedrawDue(HeartBeat &beat)
{
    const int32_t now = nowSeconds();
    // The comparison includes the booked second: after a redraw at 100 the next is booked for 105,
    // is still refused at 105 and is granted from 106 on.
    if (now <= beat.nextRedraw)
        return false;
    beat.nextRedraw = now + kRedrawSeconds;
    return true;
}

// --- Timers
// ---------------------------------------------------------------------------------------

bool CNimbrelDlg::StartClock()
{
    m_timerClock = m_self.startTimer(IDT_CLOCK, 1000);
    m_buttonCountdown = 0;
    m_timerTick = m_self.startTimer(IDT_TICK, 100);
    m_timerDataTimeOut = m_self.startTimer(IDT_DATATIMEOUT, 1000);
    // A false result does not stop the timers that did start; their ids are kept, and StopClock
    // stops whichever are running.
    return m_timerClock && m_timerTick && m_timerDataTimeOut;
}

void CNimbrelDlg::StopClock()
{
    // Includes the simulator's timer, which SimulatorInitialize starts and not StartClock. Zeroing
    // each id makes a second call do nothing and tells SetTickCountdown that no tick will come.
    for (uint32_t *timer : { &m_timerClock, &m_timerTick, &m_timerDataTimeOut, &m_timerSimulator })
        if (*timer) {
            m_self.stopTimer(*timer);
            *timer = 0;
        }
}

// A timer's id is the one it was started with, so the ids themselves tell the ticks apart.
void CNimbrelDlg::OnTimer(uint32_t id)
{
    try {
        switch (id) {
        case IDT_CLOCK:
            ProcessClockTimer();
            CheckCommTime();
            if (m_buttonCountdown > 0) {
                // Counts down in seconds, one per clock tick. In simulation the wait is cut short
                // and the buttons come back on the first tick.
                m_buttonCountdown = m_simulating ? 0 : m_buttonCountdown - 1;
                if (m_buttonCountdown <= 0) {
                    EnableFrameButtons(true);
                    // Mode 2 is entered only at the moment the countdown ends, and only with a
                    // station on NMEA 2000 and the lowest bit of m_softwareMode set.
                    if (m_station && (m_softwareMode & 1) && m_station->CommBus() == WxBus2000)
                        DefineMode(2);
                }
            }
            break;
        case IDT_TICK:
            // The tick that brings the countdown to zero also sets the done flag, so a countdown
            // of 3 ends on the third tick. As the first tick may come at once, the wait can be up
            // to one tick short.
            if (m_tickCountdown != 0)
                --m_tickCountdown;
            if (m_tickCountdown == 0)
                m_tickDone = true;
            break;
        case IDT_DATATIMEOUT:
            // Time-outs go first, so that AlarmTick already finds silent quantities marked
            // invalid.
            ProcessDataTimeOuts();
            AlarmTick();
            break;
        case IDT_SIMULATOR:
            OnSimulatorTimer();
            break;
        default:
            break;
        }
    }
    NIMBREL_CATCH_ALL("OnTimer")
}

// Without a running tick timer nothing would ever count down, so the wait is declared over at once
// and DelayTenthSeconds returns without blocking.
void CNimbrelDlg::SetTickCountdown(int n)
{
    if (m_timerTick) {
        m_tickCountdown = n;
        m_tickDone = false;
    } else {
        m_tickCountdown = 0;
        m_tickDone = true;
    }
}

// Messages are still handled during the wait, so timers and other handlers run inside this call
// and may change the window's state before it returns. There is a single countdown: a delay begun
// by such a handler replaces the one in progress.
void CNimbrelDlg::DelayTenthSeconds(int n)
{
    try {
        const int64_t t0 = platform::wallSeconds();
        const int64_t end = t0 + int64_t(n) * 10;
        SetTickCountdown(n);
        if (m_tickDone)
            return;
        // Blocks between messages; the tick timer or the wall-clock bound ends the wait.
        platform::pumpUntil([&] { return m_tickDone || int64_t(platform::wallSeconds()) >= end; },
            platform::kInfinite);
    }
    NIMBREL_CATCH_ALL("DelayTenthSeconds")
}

void CNimbrelDlg::ProcessClockTimer()
{
    try {
        // The offset in hours is added by hand and the sum is split as UTC, so the computer's own
        // time zone plays no part in the displayed time.
        const std::time_t t
            = std::time_t(platform::wallSeconds()) + std::time_t(m_gmtOffset) * 3600;
        std::tm parts {};
        gmtime_r(&t, &parts);
        // Noon and midnight both become 0 for the dial, while the text keeps 24 hours. At 15:30
        // the hour needle stands at 3.5 and the text reads 15:30.
        const int hour12 = parts.tm_hour >= 12 ? parts.tm_hour - 12 : parts.tm_hour;
        const double hourNeedle = static_cast<float>(hour12 + parts.tm_min / 60.0);
        const QString text = QString::asprintf("%02d:%02d", parts.tm_hour, parts.tm_min);
        DrawClock(hourNeedle, parts.tm_min, parts.tm_sec, text);
        m_clockText = text.toStdString();
        // Item 7 is redrawn on every tick while simulating, item 3 only when the minute has
        // changed.
        if (m_screenLayout == 3) {
            if (m_simulating)
                InvalidateDigital(7);
            if (parts.tm_min != m_lastClockMinute)
                InvalidateDigital(3);
        }
        // The counter goes up once per clock tick, so despite its name it counts seconds, and the
        // store falls due after about one minute. While m_flashRunning is set it keeps counting,
        // and the store follows on the first tick after that. In simulation nothing is stored from
        // here.
        if (!m_simulating) {
            ++m_dataStoreMinutes;
            if (m_dataStoreMinutes >= 60 && !m_flashRunning)
                SetDataStore();
        }
        // Updated last, because the comparison above needs the minute of the previous tick.
        m_lastClockMinute = parts.tm_min;
    }
    NIMBREL_CATCH_ALL("ProcessClockTimer")
}

// The result tells the caller whether the page took over the request; on false, CheckCommTime
// queries the station itself.
bool CNimbrelDlg::RequestHardwarePageData()
{
    CSetupHardwareDlg &page = m_setupDlg.HardwarePage();
    if (!page.Exists())
        return false;
    page.RequestData(1);
    return true;
}

// On NMEA 0183 a sensor that has gone quiet on a known port is asked again for its information,
// at most every few seconds, once its versions have been cleared.
void CNimbrelDlg::CheckCommTime()
{
    try {
        if (!m_station || m_station->CommBus() != WxBus0183)
            return;
        if (!m_station->IsPortInRegistry(m_station->CommPort())
            || !m_station->DataStreamInitiated())
            return;
        // Gathers the listed sentences up to the first one without a name. The closing -1 is
        // required, since CalculateDataTimeOut gets no length and stops at a negative row.
        std::vector<int> rows;
        const int count = std::clamp<int>(m_enables0183.count, 0, T_WX0183_ENABLES::MaxRecords);
        for (int i = 0; i < count && m_enables0183.record[i].name[0]; ++i)
            rows.push_back(i);
        rows.push_back(-1);
        const int timeOut = CalculateDataTimeOut(10, rows.data());
        if (timeOut <= 0)
            return;
        const int32_t now = nowSeconds();
        // Silence of exactly the time-out is still accepted; with a time-out of 10 the sensor is
        // asked from the eleventh second on.
        if (now - m_station->CommDataTime() <= timeOut)
            return;
        if (m_replies.version.pairs[0][0][0] != '\0')
            return;
        if (now - m_lastCommAttempt <= kWatchdogRetrySeconds)
            return;
        // Stamped before the requests, so that an exception further down still leaves the retry
        // pause in force.
        m_lastCommAttempt = now;
        // The old replies are emptied before asking, so that what is found in them afterwards
        // comes from the new answer.
        m_replies.version = ReplyVersion();
        m_replies.identity = ReplyIdentity();
        m_replies.model.valid = 0;
        std::memset(m_replies.model.model, 0, sizeof m_replies.model.model);
        std::memset(m_replies.model.userName, 0, sizeof m_replies.model.userName);
        DisableAllGauges();
        if (!RequestHardwarePageData())
            m_station->QueryInfo();
        // Stamped again, so that the pause runs from the end of the request and not from its
        // start.
        m_lastCommAttempt = nowSeconds();
    }
    NIMBREL_CATCH_ALL("CheckCommTime")
}

// The interval field holds tenths of a second: a sentence sent less often than about every
// half of the default adds its interval in whole seconds to the default.
int CNimbrelDlg::CalculateDataTimeOut(int defaultSeconds, const int *rows)
{
    try {
        // Without a station on NMEA 0183 or without rows there are no sentence intervals to go by,
        // so the default stands.
        if (!m_station || m_station->CommBus() != WxBus0183 || !rows)
            return defaultSeconds;
        for (int i = 0; i < T_WX0183_ENABLES::MaxRecords; ++i) {
            const int row = rows[i];
            if (row < 0 || row >= T_WX0183_ENABLES::MaxRecords)
                break;
            const EN_SENTENCE_T &record = m_enables0183.record[row];
            // Disabled sentences are passed over and the first enabled one decides alone; later
            // rows are not looked at, so the order of the rows matters.
            if (!(record.flags & EN_SENTENCE_T::Enabled))
                continue;
            // With a default of 10, an interval field of 50 gives 5 seconds, which is not above 10
            // / 2, and the result stays 10; a field of 60 gives 6 and the result is 16. For the
            // heading's default of 3 the half is 1, so a field of 20 already gives 5.
            const int v = record.interval / 10;
            return v > defaultSeconds / 2 ? defaultSeconds + v : defaultSeconds;
        }
        return defaultSeconds;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::CalculateDataTimeOut\n");
        return defaultSeconds;
    }
}

// --- Data time-outs
// -------------------------------------------------------------------------------

int CNimbrelDlg::DataTimeOut(
    const HeartBeat &beat, std::initializer_list<const char *> sentences, int defaultSeconds)
{
    // An empty list means a fixed time-out on either bus; even the heartbeat's adapted one is not
    // used. The water quantities other than wind rely on this.
    if (sentences.size() == 0)
        return defaultSeconds;
    std::vector<int> rows;
    for (const char *sentence : sentences) {
        // A sentence absent from the table is left out. If none is found, just the closing -1
        // remains and the default applies.
        const int row = CUtility0183::FindSentence(&m_enables0183, sentence);
        if (row >= 0)
            rows.push_back(row);
    }
    rows.push_back(-1);
    if (m_station && m_station->CommBus() == WxBus2000)
        return beat.timeOut;
    return CalculateDataTimeOut(defaultSeconds, rows.data());
}

// A quantity counts as arriving for as long as its data time-out would leave it on the screen.
bool CNimbrelDlg::HeatIndexArriving()
{
    const HeartBeat &beat = m_records.heatIndex.heartBeat;
    // The exact opposite of the expiry test in ProcessDataTimeOut, and the two must stay so. With
    // a time-out of 10 at second 100, an arrival at 90 still counts and one at 89 does not.
    return beat.lastUpdate >= nowSeconds() - DataTimeOut(beat, kHeatIndexSentences, kBaseTimeOut);
}

// Goes by the time of the last wind chill from the sensor, which is kept apart from the
// heartbeat's lastUpdate; only the length of the time-out is taken from the heartbeat.
bool CNimbrelDlg::SensorWindChillArriving()
{
    const auto &wc = m_records.windChill;
    return wc.sensorArrival
        >= nowSeconds() - DataTimeOut(wc.heartBeat, kWindChillSentences, kBaseTimeOut);
}

// Acts only when a quantity changes between arriving and silent, not on every check. The first
// callback blanks the quantity, the second brings it back, and the third runs after either one
// with the flag already updated, which suits redraws.
template <class TimeOut, class Return, class After>
void CNimbrelDlg::ProcessDataTimeOut(const char *name, HeartBeat &beat,
    std::initializer_list<const char *> sentences, int defaultSeconds, TimeOut &&onTimeOut,
    Return &&onReturn, After &&afterChange)
{
    try {
        const int timeOut = DataTimeOut(beat, sentences, defaultSeconds);
        const bool expired = beat.lastUpdate < nowSeconds() - timeOut;
        if (expired && !beat.timedOut) {
            // The flag is set after the callback, so inside it the quantity's own flag is still 0
            // and only the other quantities' flags show what is already gone. If the callback
            // throws, the flag stays 0 and the change is tried again a second later.
            onTimeOut();
            beat.timedOut = 1;
            afterChange();
        } else if (!expired && beat.timedOut) {
            onReturn();
            beat.timedOut = 0;
            afterChange();
        }
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", name);
    }
}

void CNimbrelDlg::ProcessZAzoreTimeOut()
{
    auto &z = m_records.zAzore;
    const bool expired = z.heartBeat.lastUpdate < nowSeconds() - kZAzoreTimeOut;
    if (expired && !z.heartBeat.timedOut) {
        platform::debugOutput("CNimbrelDlg::ProcessGPSPositionTimer: Z-Azore timed out\n");
        z.heartBeat.timedOut = 1;
        // On expiry the states are overwritten so that the redraw shows none of the old ones. On
        // return only a redraw is needed here.
        z.states.fill(0xFF);
        InvalidateText(TxZAzore, true);
    } else if (!expired && z.heartBeat.timedOut) {
        platform::debugOutput("CNimbrelDlg::ProcessGPSPositionTimer: Z-Azore timed in\n");
        z.heartBeat.timedOut = 0;
        InvalidateText(TxZAzore, true);
    }
}

void CNimbrelDlg::ProcessDataTimeOuts()
{
    auto &r = m_records;
    const int d = kBaseTimeOut;
    const auto nothing = [] {};
    // Builds a callback to be run later. The item is captured by value because the argument is
    // gone by then, and the layout is tested when the callback runs, not when it is built.
    const auto digital = [this](int item) {
        return [this, item] {
            if (m_screenLayout == 3)
                InvalidateDigital(item);
        };
    };
    const auto enable = [this](Gauge gauge, bool on) {
        return [this, gauge, on] { SetGaugeEnabled(gauge, on); };
    };

    ProcessDataTimeOut(
        "ProcessAirTempTimer", r.airTemp.heartBeat, { "MDA" }, d,
        [&] {
            SetGaugeEnabled(Gauge::AirTemp, false);
            invalidate(r.airTemp);
        },
        enable(Gauge::AirTemp, true),
        [&] {
            // Runs in both directions, so the temperature display follows the loss as well as the
            // return. The second pair of brackets runs the callback that digital has just built.
            AnimateTemperature();
            digital(DgAirTemp)();
        });
    ProcessDataTimeOut(
        "ProcessBarometerTimer", r.pressure.heartBeat, { "MDA" }, d,
        [&] {
            // The reading is invalidated before the alarm is evaluated, so that alarm 1 is not
            // judged on the last pressure received.
            invalidate(r.pressure);
            SetGaugeEnabled(Gauge::Barometer, false);
            EvaluateAlarm(1);
        },
        enable(Gauge::Barometer, true), digital(DgBarometer));
    ProcessDataTimeOut(
        "ProcessDewPointTimer", r.dewPoint.heartBeat, { "MDA" }, d,
        [&] {
            SetGaugeEnabled(Gauge::DewPoint, false);
            invalidate(r.dewPoint);
        },
        enable(Gauge::DewPoint, true), digital(DgDewPoint));
    // The course has no gauge of its own to switch, so a return needs nothing beyond the redraw of
    // its text.
    ProcessDataTimeOut(
        "ProcessGPSCOGTimer", r.gps.cogBeat, { "VTG", "RMC" }, d,
        [&] { r.gps.cogTrue = r.gps.cogMagnetic = kInvalidated; }, nothing,
        [&] { InvalidateText(TxCourse, true); });
    ProcessDataTimeOut(
        "ProcessGPSPositionTimer", r.gps.positionBeat, { "GGA", "GLL", "RMC" }, d,
        [&] {
            // The method is blanked with the coordinates, and the satellite picture and three
            // texts are refreshed afterwards, because all of them depend on the position beat.
            r.gps.latitude = r.gps.longitude = kInvalidated;
            r.gps.positionMethod = kInvalidatedInt;
        },
        nothing,
        [&] {
            AnimateSatellite();
            InvalidateText(TxPosition, true);
            InvalidateText(TxGpsStatus, true);
            InvalidateText(TxGpsMode, true);
        });
    // Guarded separately, since this check does not go through ProcessDataTimeOut; an exception
    // here must not keep the checks below from running.
    try {
        ProcessZAzoreTimeOut();
    }
    NIMBREL_CATCH_ALL("ProcessGPSPositionTimer")
    // The GPS gauge goes blank with the first of the two satellite counts that times out.
    ProcessDataTimeOut(
        "ProcessGPSSatsInUseTimer", r.satsUsed.heartBeat, { "GGA", "GSA" }, d,
        [&] {
            // If the satellites in view have already timed out, the gauge is off and only needs
            // redrawing. The return of either count switches it on again.
            if (!r.satsInView.heartBeat.timedOut)
                SetGaugeEnabled(Gauge::GPS, false);
            invalidate(r.satsUsed);
            r.gps.mode = kInvalidatedInt;
            DrawGauge(Gauge::GPS);
        },
        enable(Gauge::GPS, true), [&] { InvalidateText(TxGpsMode, true); });
    ProcessDataTimeOut(
        "ProcessGPSSatsInViewTimer", r.satsInView.heartBeat, { "GSV" }, d,
        [&] {
            // Mirrors the check for the satellites in use: whichever count goes first switches the
            // gauge off, and the second leaves the switch alone.
            if (!r.satsUsed.heartBeat.timedOut)
                SetGaugeEnabled(Gauge::GPS, false);
            invalidate(r.satsInView);
            DrawGauge(Gauge::GPS);
        },
        enable(Gauge::GPS, true), nothing);
    ProcessDataTimeOut(
        "ProcessGPSSOGTimer", r.gps.sogBeat, { "VTG", "RMC" }, d,
        [&] { r.gps.sogKts = kInvalidated; }, nothing, [&] { InvalidateText(TxSog, true); });
    // The centre gauge goes blank with the last of heading, apparent and true wind.
    ProcessDataTimeOut(
        "ProcessHeadingTimer", r.heading.heartBeat, { "HDG", "HDT" }, kHeadingTimeOut,
        [&] {
            // The heading's own flag is not yet set here, so asking about the two winds is enough
            // to know that this is the last of the three. The apparent and true wind checks do the
            // same with their two partners.
            if (r.appWind.heartBeat.timedOut && r.trueWind.heartBeat.timedOut)
                RequestCenterGauge(4);
            r.heading.headingMagnetic = r.heading.headingTrue = kInvalidated;
            RequestCenterGauge(1);
        },
        [&] { EnableCenterGauge(true); }, nothing);
    ProcessDataTimeOut(
        "ProcessHeatIndexTimer", r.heatIndex.heartBeat, kHeatIndexSentences, d,
        [&] {
            SetGaugeEnabled(Gauge::HeatIndex, false);
            invalidate(r.heatIndex);
        },
        enable(Gauge::HeatIndex, true), digital(DgHeatIndex));
    ProcessDataTimeOut(
        "ProcessHumidityTimer", r.humidity.heartBeat, { "MDA" }, d,
        [&] {
            SetGaugeEnabled(Gauge::Humidity, false);
            invalidate(r.humidity);
        },
        enable(Gauge::Humidity, true), digital(DgHumidity));
    ProcessDataTimeOut(
        "ProcessPitchTimer", r.pitch.heartBeat, { "XDR", "XDRB" }, d,
        [&] {
            SetGaugeEnabled(Gauge::Pitch, false);
            invalidate(r.pitch);
        },
        enable(Gauge::Pitch, true), [&] { InvalidateText(TxPitch, true); });
    ProcessDataTimeOut(
        "ProcessRollTimer", r.roll.heartBeat, { "XDR", "XDRB" }, d,
        [&] {
            SetGaugeEnabled(Gauge::Roll, false);
            invalidate(r.roll);
        },
        enable(Gauge::Roll, true), [&] { InvalidateText(TxRoll, true); });
    ProcessDataTimeOut(
        "ProcessRateOfTurnTimer", r.rateOfTurn.heartBeat, { "ROT" }, d,
        [&] { r.rateOfTurn.value = kInvalidated; }, nothing,
        [&] { InvalidateText(TxRateOfTurn, true); });
    // With no sentences listed, the time-out is a fixed 10 seconds on both buses.
    ProcessDataTimeOut(
        "ProcessWaterTempTimer", r.waterTemp.heartBeat, {}, kWaterTimeOut,
        [&] { r.waterTemp.value = kInvalidated; }, nothing,
        [&] { InvalidateText(TxWaterTemp, true); });
    ProcessDataTimeOut(
        "ProcessWaterSpeedTimer", r.waterSpeed.heartBeat, {}, kWaterTimeOut,
        [&] {
            SetGaugeEnabled(Gauge::WaterSpeed, false);
            invalidate(r.waterSpeed);
        },
        enable(Gauge::WaterSpeed, true), digital(DgWaterSpeed));
    ProcessDataTimeOut(
        "ProcessWaterDepthTimer", r.waterDepth.heartBeat, {}, kWaterTimeOut,
        [&] {
            // As with the pressure, the value goes first, so that alarm 0 finds no depth instead
            // of the last one.
            r.waterDepth.value = kInvalidated;
            EvaluateAlarm(0);
        },
        nothing, [&] { InvalidateText(TxDepth, true); });
    ProcessDataTimeOut(
        "ProcessWaterWindTimer", r.waterWind.heartBeat, { "VWT" }, d,
        [&] {
            SetGaugeEnabled(Gauge::WaterWind, false);
            r.waterWind.speed.current = kInvalidated;
            r.waterWind.bowCopy = kInvalidated;
        },
        enable(Gauge::WaterWind, true), [&] { InvalidateDigital(DgWaterWind); });
    ProcessDataTimeOut(
        "ProcessWindChillTimer", r.windChill.heartBeat, kWindChillSentences, d,
        [&] {
            SetGaugeEnabled(Gauge::WindChill, false);
            // Both wind chills share one heartbeat, so they are blanked together, and the mark
            // that they came from a sensor is dropped with them.
            invalidate(r.windChill.apparent);
            invalidate(r.windChill.trueWind);
            r.windChill.fromSensor = 0;
        },
        enable(Gauge::WindChill, true), digital(DgWindChill));
    ProcessDataTimeOut(
        "ProcessAppWindTimer", r.appWind.heartBeat, { "MWVR", "VWR" }, d,
        [&] {
            if (r.trueWind.heartBeat.timedOut && r.heading.heartBeat.timedOut)
                RequestCenterGauge(4);
            SetGaugeEnabled(Gauge::AppWind, false);
            // Has to come before the centre gauge request and alarm 2 below, so that neither works
            // with the old wind.
            invalidateDirections(r.appWind);
            RequestCenterGauge(1);
            EvaluateAlarm(2);
        },
        [&] {
            // A return switches on the wind's own gauge and the centre gauge too, since any one of
            // heading, apparent and true wind is enough to bring that one back.
            SetGaugeEnabled(Gauge::AppWind, true);
            EnableCenterGauge(true);
        },
        digital(DgAppWind));
    ProcessDataTimeOut(
        "ProcessTrueWindTimer", r.trueWind.heartBeat, { "MWVT", "MWD", "MDA" }, d,
        [&] {
            if (r.appWind.heartBeat.timedOut && r.heading.heartBeat.timedOut)
                RequestCenterGauge(4);
            SetGaugeEnabled(Gauge::TrueWind, false);
            invalidateDirections(r.trueWind);
            RequestCenterGauge(1);
            // Alarm 3 watches the true wind and is evaluated only after speed and directions have
            // been invalidated.
            EvaluateAlarm(3);
        },
        [&] {
            SetGaugeEnabled(Gauge::TrueWind, true);
            EnableCenterGauge(true);
        },
        [&] {
            // The windsock is refreshed on loss and return alike, whatever the screen layout; the
            // digital field only in layout 3.
            AnimateWindsock();
            digital(DgTrueWind)();
        });
}
