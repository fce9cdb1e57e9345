/*
 * Simulates a weather instrument with no input or output of its own: the caller supplies a
 * millisecond clock and command lines and gets finished sentences back. tick() moves the measured
 * values first, then collects the sentences that are due, then advances timed jobs such as the
 * compass calibration; nextDueMs() tells when to call it again. handleLine() checks a line's
 * framing and checksum and passes its fields to command(), which answers it and changes the
 * settings that tick() and sentencesFor() read. Two sentence tables matter: m_active drives the
 * output, m_user is the stored copy. Nothing here locks, so calls from several threads must be
 * serialised by the caller.
 */
#include "instrumentmodel.h"

#include "platform/numbertext.h"
#include "station0183/nmeatext.h"
#include "station0183/proprietarycommandset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

using nmea0183::makeSentence;
using nmea0183::parseInt;
using Q = CInstrumentModel::Quantity;

namespace {

// The constructor, drift() and both name lookups walk this table, so a quantity without a row gets
// no starting value there, does not drift and cannot be found by name.
struct QuantityInfo
{
    Q quantity;
    const char *name;
    double start;
    double step; // largest change a second while drifting
    // A range of exactly 0 to 360 also marks the value as an angle: drift() then wraps it instead
    // of clamping it.
    double low, high;
};

// Starting values, drift and bounds: a calm day off the coast.
constexpr QuantityInfo Quantities[] = {
    { Q::AirTempC, "airTemp", 18.5, 0.02, -40, 55 },
    { Q::HumidityPercent, "humidity", 65.0, 0.05, 5, 100 },
    { Q::PressureMbar, "pressure", 1013.2, 0.01, 950, 1060 },
    { Q::WindAppAngle, "windAppAngle", 45.0, 1.5, 0, 360 },
    { Q::WindAppSpeedKts, "windAppSpeed", 12.0, 0.3, 0, 80 },
    { Q::HeadingMag, "heading", 90.0, 0.5, 0, 360 },
    { Q::MagVarEast, "magVar", -3.1, 0.0, -30, 30 },
    { Q::PitchD, "pitch", 1.5, 0.2, -45, 45 },
    { Q::RollD, "roll", -2.0, 0.3, -45, 45 },
    { Q::RateOfTurnDegMin, "rateOfTurn", 0.0, 2.0, -300, 300 },
    { Q::Latitude, "latitude", 43.2950, 0.00001, -89.9, 89.9 },
    { Q::Longitude, "longitude", 5.3650, 0.00001, -179.9, 179.9 },
    { Q::SogKts, "sog", 5.5, 0.05, 0, 40 },
    { Q::CogTrue, "cog", 87.0, 0.5, 0, 360 },
    { Q::WaterTempC, "waterTemp", 16.2, 0.005, -2, 35 },
    { Q::WaterSpeedKts, "waterSpeed", 5.2, 0.05, 0, 40 },
    { Q::DepthM, "depth", 24.0, 0.1, 0.5, 500 },
    { Q::RainAccumMm, "rainAccum", 0.0, 0.0, 0, 10000 },
    { Q::RainIntensityMmH, "rainIntensity", 0.0, 0.0, 0, 500 },
    { Q::SatellitesUsed, "satsUsed", 9, 0.0, 0, 12 },
    { Q::SatellitesInView, "satsInView", 13, 0.0, 0, 40 },
    { Q::RollRateDegS, "rollRate", 0.0, 0.5, -60, 60 },
    { Q::PitchRateDegS, "pitchRate", 0.0, 0.3, -60, 60 },
};

// The sentences the instrument knows, in the order of its enable table, with the factory
// settings (interval in tenths of a second). The rates leave room on a 4800-baud line also as
// the setup sheet counts them, with the instrument's own sentence lengths, several of which are
// longer than ours. Depth, water speed and water temperature are not the instrument's own: see
// RelayedInput.
struct FactoryRow
{
    // The key that sentencesFor() compares, which need not be the formatter on the wire: MWVR and
    // MWVT both go out as WIMWV and differ in their reference field.
    const char *name;
    bool enabled;
    int interval;
};
// A row's position becomes its index in the enable table, which QENB reports and m_nextDue runs
// parallel to. The rows must fit T_WX0183_ENABLES::record and m_nextDue.
constexpr FactoryRow FactoryTable[] = {
    { "MDL", true, 100 },
    { "DTM", false, 10 },
    { "GGA", true, 10 },
    { "GLL", false, 10 },
    { "GSA", true, 50 },
    { "GSV", true, 100 },
    { "HDG", true, 10 },
    { "HDT", false, 5 },
    { "MDA", true, 20 },
    { "MWD", true, 50 },
    { "MWVR", true, 5 },
    { "MWVT", true, 20 },
    { "RMC", true, 20 },
    { "ROT", true, 20 },
    { "VTG", true, 50 },
    { "VWR", false, 10 },
    { "VWT", false, 10 },
    { "XDR", true, 50 },
    { "XDRA", true, 20 },
    { "XDRB", true, 50 },
    { "XDRD", true, 50 },
    { "ZDA", true, 50 },
    { "PFATT", false, 5 },
    { "MET", false, 10 },
    { "HDM", false, 5 },
    { "THS", false, 5 },
    { "XDRR", true, 100 },
};

// The water instruments on the instrument's NMEA 0183 input (depth sounder, log, water
// thermometer) and their rates in milliseconds: the instrument passes their sentences on as
// they come. They are no rows of its sentence table, so neither its enables nor "disable all"
// touch them; only transmission off silences its output as a whole.
struct RelayedRow
{
    const char *name;
    int64_t intervalMs;
};
// Since these names are missing from the enable table, a SEN command for one of them is refused.
constexpr RelayedRow RelayedInput[] = {
    { "DPT", 2000 },
    { "VHW", 2000 },
    { "MTW", 5000 },
};
// tick() indexes m_relayedDue by the rows above, so adding a row means raising the model's count
// with it.
static_assert(std::size(RelayedInput) == CInstrumentModel::RelayedSentences);

// Takes a double even for counts, hence formats such as "%02.0f" where an integer would use
// "%02d".
std::string fmt(const char *format, double v)
{
    return platform::formattedNumbers(format, v);
}

std::string f1(double v)
{
    return fmt("%.1f", v);
}

// The comma is written only once the text is non-empty, so the first part must not be empty. Later
// empty parts keep their place as empty fields, which MDA relies on, and a part such as "0.0,E"
// fills two fields at once.
std::string join(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const auto &p : parts) {
        if (!s.empty())
            s += ',';
        s += p;
    }
    return s;
}

// fmod keeps the sign of its argument, so negative angles need the extra turn: 370 gives 10, and
// -10 stays -10 and then becomes 350.
double wrap360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// Builds a proprietary sentence from its command word. Unlike join(), it writes a comma before
// each field whatever its content, so empty fields survive in any position.
std::string p(std::string_view word, std::initializer_list<std::string> fields = {})
{
    std::string body(CProprietaryCommandSet::Address);
    body += ',';
    body += word;
    for (const auto &f : fields) {
        body += ',';
        body += f;
    }
    return makeSentence(body);
}

std::string n(int64_t v)
{
    return std::to_string(v);
}

// The values each option takes: 1 true wind from COG (off, on), 2 GPS fix (automatic, 3-D only,
// automatic), 3 WAAS (off, as GPS, as differential); 4 and 5 are kept as given.
bool optionAllowed(int option, int value)
{
    switch (option) {
    case 1:
        return value == 0 || value == 1;
    case 2:
        return value >= 1 && value <= 3;
    case 3:
        return value >= 0 && value <= 2;
    // Options 4 and 5; SOPT has already checked the option number against the size of m_options
    // before it calls this.
    default:
        return true;
    }
}

// "1.04" as 1040; digits past the third decimal are dropped, anything else reads as 0.
uint32_t thousandths(const std::string &text)
{
    uint32_t whole = 0, fraction = 0;
    // -1 until the point is seen, then the number of decimals taken so far. A second point
    // therefore falls through to the error branch.
    int decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals < 0)
                whole = whole * 10 + uint32_t(c - '0');
            else if (decimals < 3)
                fraction = fraction * 10 + uint32_t(c - '0'), ++decimals;
        } else {
            return 0;
        }
    }
    // Pads a short fraction to three digits: "1.4" arrives with fraction 4 after one decimal, and
    // two rounds make it 400, so the result is 1400. Without a point the loop only multiplies
    // zero.
    for (; decimals < 3; ++decimals)
        fraction *= 10;
    return whole * 1000 + fraction;
}

// Uses the computer's clock in UTC, not the model's millisecond clock, so sentences with a time
// differ between runs even with the same seed. The format must expand to fewer than 32 characters.
std::string utcTime(int64_t nowMs, const char *format)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    (void)nowMs;
    return buf;
}

} // namespace

CInstrumentModel::CInstrumentModel(uint32_t seed)
    : m_random(seed)
{
    for (const auto &q : Quantities) {
        // m_value is the current reading; m_base stays as the point that drift() pulls it back to.
        m_value[size_t(q.quantity)] = q.start;
        m_base[size_t(q.quantity)] = q.start;
    }
    // Tests missing from the list below keep FF. postLine prints the array as two hex digits per
    // entry in index order.
    m_post.fill(0xFF);
    for (int test : { 0, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17 })
        m_post[size_t(test)] = 0; // passed
    // This fills m_user but leaves m_active alone, so the copy on the next line has to come after
    // it.
    resetSettings();
    m_active = m_user;
    m_compass.record.state = 0;
    m_compass.record.gain[0] = m_compass.record.gain[1] = m_compass.record.gain[2] = 1000;
    m_compass.record.angular = 0;
    // The same two damping values that CCAL 5 restores.
    m_compass.record.dampPitchRoll = 10;
    m_compass.record.dampRateGyro = 5;
}

// Leaves out untouched when the name is unknown.
bool CInstrumentModel::quantityByName(std::string_view name, Quantity &out)
{
    for (const auto &q : Quantities) {
        if (name == q.name) {
            out = q.quantity;
            return true;
        }
    }
    return false;
}

const char *CInstrumentModel::quantityName(Quantity q)
{
    for (const auto &info : Quantities)
        if (info.quantity == q)
            return info.name;
    return "";
}

T_WX0183_ENABLES CInstrumentModel::factoryEnables()
{
    T_WX0183_ENABLES t;
    t.flags = 1; // takes fine intervals
    for (const FactoryRow &row : FactoryTable) {
        // The same rate is stored twice, in tenths and in hundredths of a second: MWVR has 5 and
        // 50, both meaning 500 ms. The factory flags do not select the fine value, so the tenths
        // count until a SEN command sets that flag.
        EN_SENTENCE_T &r = t.record[t.count++];
        std::snprintf(r.name, sizeof r.name, "%s", row.name);
        r.flags = row.enabled ? EN_SENTENCE_T::Enabled : 0;
        r.interval = row.interval;
        r.fineInterval = row.interval * 10;
    }
    return t;
}

// Covers the stored settings only. The active table, the compass record, the transmission switch
// and the collected rain are left as they are; a caller that wants the reset to affect the output
// copies m_user to m_active itself.
void CInstrumentModel::resetSettings()
{
    m_user = factoryEnables();
    m_attitudeOffsets = {};
    m_depthOffsetMm = 0;
    m_temperatureOffsets = {};
    m_options = FactoryOptions;
    m_altitude = FactoryAltitude;
    m_heater = {};
}

// Returns the period in milliseconds, or -1 for a sentence that is not to be sent, which includes
// an enabled one without a positive interval. A fine interval of 25 gives 250 ms when its flag is
// set; otherwise an interval of 5 gives 500 ms.
int64_t CInstrumentModel::intervalMs(const EN_SENTENCE_T &r) const
{
    if (!(r.flags & EN_SENTENCE_T::Enabled))
        return -1;
    if ((r.flags & EN_SENTENCE_T::UseFineInterval) && r.fineInterval > 0)
        return int64_t(r.fineInterval) * 10;
    return r.interval > 0 ? int64_t(r.interval) * 100 : -1;
}

void CInstrumentModel::drift(int64_t nowMs)
{
    // A negative time means there is no reference yet: the first call sets it, gets zero seconds
    // and changes nothing.
    if (m_lastDriftMs < 0)
        m_lastDriftMs = nowMs;
    const double seconds = double(nowMs - m_lastDriftMs) / 1000.0;
    // Updated before the early return, so time spent with drift switched off is not made up for
    // when it is switched on again.
    m_lastDriftMs = nowMs;
    // With drift off the position and the rain total stand still too, as they are advanced further
    // down. A clock that steps back changes nothing.
    if (!m_drift || seconds <= 0)
        return;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const auto &q : Quantities) {
        double &v = m_value[size_t(q.quantity)];
        // Values with no step keep what was set: they are neither moved at random nor pulled back.
        if (q.step == 0)
            continue;
        const bool angle = q.high == 360 && q.low == 0;
        // a random walk pulled gently back to where the value started
        double pull = (m_base[size_t(q.quantity)] - v);
        // Takes the short way round the circle: from 350 back to 45 the plain difference is -305,
        // which becomes +55, through north.
        if (angle)
            pull = std::remainder(pull, 360.0);
        // The pull is 2 percent of the distance a second: a wind of 17 knots that started at 12 is
        // drawn back by 0.1 a second, against random changes of up to 0.3. The cap of 5 seconds
        // keeps a long pause from causing a jump.
        v += (unit(m_random) * q.step + pull * 0.02) * std::min(seconds, 5.0);
        v = angle ? wrap360(v) : std::clamp(v, q.low, q.high);
    }
    // position follows course and speed
    const double dist = value(Q::SogKts) * seconds / 3600.0 / 60.0; // degrees of latitude
    // The distance is in degrees of latitude, 60 nautical miles each: 6 knots for 60 seconds is
    // 0.1 mile, or about 0.00167 degrees. It uses the full elapsed time, without the cap above.
    const double cog = value(Q::CogTrue) * M_PI / 180.0;
    m_value[size_t(Q::Latitude)] += dist * std::cos(cog);
    // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the same
    // distance counts double. The lower limit of 0.01 keeps the division finite near the poles.
    m_value[size_t(Q::Longitude)]
        += dist * std::sin(cog) / std::max(0.01, std::cos(value(Q::Latitude) * M_PI / 180.0));
    // The intensity is per hour: 36 mm/h for 10 seconds adds 0.1 mm. The total grows until RRAIN
    // clears it or a caller sets it.
    m_value[size_t(Q::RainAccumMm)] += value(Q::RainIntensityMmH) * seconds / 3600.0;
}

double CInstrumentModel::derived(std::string_view what) const
{
    // The offset comes from SOFT with index 0, in thousandths of a degree, so 500 adds 0.5.
    // Everything computed from t below includes it.
    const double t = value(Q::AirTempC) + m_temperatureOffsets[0] / 1000.0;
    // The lower limit of 1 percent keeps the logarithm in the dew point finite.
    const double rh = std::clamp(value(Q::HumidityPercent), 1.0, 100.0);
    if (what == "air")
        return t;
    if (what == "dew") { // Magnus formula
        // At 20 degrees and 50 percent humidity g is about 0.646, which gives a dew point of about
        // 9.3 degrees.
        const double g = std::log(rh / 100.0) + 17.62 * t / (243.12 + t);
        return 243.12 * g / (17.62 - g);
    }
    if (what == "heat") { // the simple formula, which holds below about 27 degrees as well
        const double f = t * 1.8 + 32;
        const double hi = 0.5 * (f + 61.0 + (f - 68.0) * 1.2 + rh * 0.094);
        return (hi - 32) / 1.8;
    }
    const auto chill = [t](double knots) {
        // The formula does not hold in a near calm. Without the lower limit the power term would
        // vanish at 0 knots and a day of 0 degrees would read 13.1 instead of about -1.5.
        const double kmh = std::max(knots * 1.852, 4.8);
        return 13.12 + 0.6215 * t - 11.37 * std::pow(kmh, 0.16) + 0.3965 * t * std::pow(kmh, 0.16);
    };
    // true wind from apparent wind and the boat's speed through the water
    const double aws = value(Q::WindAppSpeedKts), awa = value(Q::WindAppAngle) * M_PI / 180.0;
    const double bs = value(Q::WaterSpeedKts);
    // x points along the bow, y to starboard; the boat's own speed is taken off x only. The
    // starting values, 12 knots at 45 degrees and a boat speed of 5.2, give x = 3.3 and y = 8.5: a
    // true wind of about 9.1 knots at 69 degrees.
    const double x = aws * std::cos(awa) - bs, y = aws * std::sin(awa);
    if (what == "tws")
        return std::hypot(x, y);
    // atan2 gives negative angles for wind from port; wrapping turns them into 180 to 360, the
    // range the apparent angle uses.
    if (what == "twa")
        return wrap360(std::atan2(y, x) * 180.0 / M_PI);
    if (what == "chillApp")
        return chill(aws);
    if (what == "chillTrue")
        return chill(std::hypot(x, y));
    // Variation counts positive to the east, so a magnetic heading of 90 with -3.1 gives 86.9
    // true.
    if (what == "headingTrue")
        return wrap360(value(Q::HeadingMag) + value(Q::MagVarEast));
    // An unknown name yields a plausible zero rather than an error, so the names at the call sites
    // must match those above exactly.
    return 0;
}

std::vector<std::string> CInstrumentModel::tick(int64_t nowMs)
{
    // Comes first so that all sentences of one tick describe the same state.
    drift(nowMs);
    std::vector<std::string> out;
    for (int i = 0; i < m_active.count; ++i) {
        const int64_t interval = intervalMs(m_active.record[i]);
        if (interval < 0)
            continue;
        // A late call sends the sentence once and then keeps its rhythm: due at 1000 with a 500 ms
        // interval and called at 1010, it is next due at 1500. Called at 9000, it is next due at
        // 9001, and the missed ones are dropped.
        if (m_nextDue[size_t(i)] > nowMs)
            continue;
        // catch up without bursts after a pause
        m_nextDue[size_t(i)] = std::max(m_nextDue[size_t(i)] + interval, nowMs + 1);
        // The schedule advances even while transmission is off, so switching it on again releases
        // no backlog.
        if (m_transmission)
            sentencesFor(m_active.record[i].name, out);
    }
    for (size_t i = 0; i < std::size(RelayedInput); ++i) {
        if (m_relayedDue[i] > nowMs)
            continue;
        m_relayedDue[i] = std::max(m_relayedDue[i] + RelayedInput[i].intervalMs, nowMs + 1);
        if (m_transmission)
            sentencesFor(RelayedInput[i].name, out);
    }
    // A time of -1 means no calibration is running. The result depends only on the tilt at this
    // moment, not on the time before it, and it is reported even with transmission off.
    if (m_compass.completesAtMs >= 0 && nowMs >= m_compass.completesAtMs) {
        m_compass.completesAtMs = -1;
        const bool tilted = std::abs(value(Q::PitchD)) > CompassTiltLimitDeg
            || std::abs(value(Q::RollD)) > CompassTiltLimitDeg;
        m_compass.record.state = tilted ? 2 : 1; // failed or completed
        m_compass.record.failureReason = tilted ? 2 : 0; // 2: tilt error
        compassReplies(out);
    }
    // Runs the job started by UEEF: four steps at least 200 ms apart report 25, 50, 75 and 100
    // percent. -1 means no job.
    if (m_eeJobStep >= 0 && nowMs >= m_eeJobNextMs) {
        m_eeJobStep += 1;
        // Counted from now, not from the planned time, so a late tick delays the remaining steps
        // instead of bunching them.
        m_eeJobNextMs = nowMs + 200;
        out.push_back(p("BLP", { n(m_eeJobStep * 25), "0" }));
        if (m_eeJobStep == 4) {
            // The new format takes effect only with the last step; a BLX before that leaves the
            // old one in place.
            m_eeFormat = m_eeJobTarget;
            out.push_back(p("BLD", { "0" }));
            m_eeJobStep = -1;
        }
    }
    return out;
}

// Gives the earliest time at which tick() has something to do, or -1 for nothing. The conditions
// mirror those in tick(), so a new timed job has to be added in both, or a caller waiting on this
// time would wake too late for it.
int64_t CInstrumentModel::nextDueMs() const
{
    int64_t next = -1;
    auto take = [&next](int64_t t) { next = next < 0 ? t : std::min(next, t); };
    if (m_transmission) {
        for (int i = 0; i < m_active.count; ++i)
            if (intervalMs(m_active.record[i]) >= 0)
                take(m_nextDue[size_t(i)]);
        for (int64_t due : m_relayedDue)
            take(due);
    }
    if (m_compass.completesAtMs >= 0)
        take(m_compass.completesAtMs);
    if (m_eeJobStep >= 0)
        take(m_eeJobNextMs);
    return next;
}

// Appends the sentences for one table name: usually one, two for XDR and XDRA, several for GSV,
// and none for a name without a branch. The shared values are worked out once up front so that
// related sentences agree.
void CInstrumentModel::sentencesFor(std::string_view name, std::vector<std::string> &out)
{
    const double lat = value(Q::Latitude), lon = value(Q::Longitude);
    const std::string pos = nmea0183::formatLatitude(lat) + "," + nmea0183::formatLongitude(lon);
    const std::string time = utcTime(0, "%H%M%S.00");
    const double var = value(Q::MagVarEast);
    // The sign becomes a letter: -3.1 is written as "3.1,W".
    const std::string varText = f1(std::fabs(var)) + (var < 0 ? ",W" : ",E");
    const double sog = value(Q::SogKts), cog = value(Q::CogTrue);
    const int used = int(value(Q::SatellitesUsed)), inView = int(value(Q::SatellitesInView));
    const double hdgT = derived("headingTrue"), hdgM = value(Q::HeadingMag);
    const double aws = value(Q::WindAppSpeedKts), awa = value(Q::WindAppAngle);
    const double tws = derived("tws"), twa = derived("twa");
    // Wind direction is the heading plus the wind angle off the bow: 86.9 and 68.8 give 155.7.
    const double twdT = wrap360(hdgT + twa), twdM = wrap360(hdgM + twa);
    // Attitude offsets are in tenths of a degree, as SOFA sets them: 15 adds 1.5. Index 1 is pitch
    // and index 2 is roll.
    const double pitch = value(Q::PitchD) + m_attitudeOffsets[1] / 10.0;
    const double roll = value(Q::RollD) + m_attitudeOffsets[2] / 10.0;
    const double mbar = value(Q::PressureMbar);
    const double depth = value(Q::DepthM), offset = m_depthOffsetMm / 1000.0;
    auto add = [&out](const std::string &body) { out.push_back(makeSentence(body)); };

    if (name == "MDL") {
        out.push_back(p("MDL", { CProprietaryCommandSet::fieldText(m_identity.model) }));
    } else if (name == "DTM") {
        add("GPDTM,W84,,0.0,N,0.0,E,0.0,W84");
    } else if (name == "GGA") {
        add(join({ "GPGGA", time, pos, used > 0 ? "1" : "0", fmt("%02.0f", used), "0.9", "12.0,M",
            "47.0,M,," }));
    } else if (name == "GLL") {
        add(join({ "GPGLL", pos, time, "A", "A" }));
    } else if (name == "GSA") {
        std::string ids;
        // Twelve fields whatever the count, as later fields are found by position: with 9
        // satellites used the list runs from 02 to 26 and ends in three empty fields. The numbers
        // follow the same formula as in GSV, so the two sentences match.
        for (int i = 0; i < 12; ++i)
            ids += (i ? "," : "") + (i < used ? fmt("%02.0f", 2 + i * 3) : std::string());
        add(join({ "GPGSA", "A", used > 0 ? "3" : "1", ids, "1.8", "0.9", "1.5" }));
    } else if (name == "GSV") {
        // Four satellites to a message, rounded up: 13 in view make 4 messages, the last with a
        // single satellite. With none in view one message still goes out.
        const int messages = std::max(1, (inView + 3) / 4);
        for (int m = 0; m < messages; ++m) {
            std::string body = join({ "GPGSV", n(messages), n(m + 1), fmt("%02.0f", inView) });
            // Elevation and azimuth are made up from the index but stay within 10 to 79 and 0 to
            // 359 degrees. Satellites counted as used get a signal of 40, the others 0.
            for (int s = m * 4; s < std::min(inView, m * 4 + 4); ++s)
                body += "," + fmt("%02.0f", 2 + s * 3) + "," + n(10 + (s * 17) % 70) + ","
                    + fmt("%03.0f", (s * 47) % 360) + "," + n(s < used ? 40 : 0);
            add(body);
        }
    } else if (name == "HDG") {
        add(join({ "HCHDG", f1(hdgM), "0.0,E", varText }));
    } else if (name == "HDT") {
        add(join({ "HCHDT", f1(hdgT), "T" }));
    } else if (name == "HDM") {
        add(join({ "HCHDM", f1(hdgM), "M" }));
    } else if (name == "THS") {
        add(join({ "HCTHS", f1(hdgT), "A" }));
    } else if (name == "MDA") {
        // The empty strings stand for absolute humidity and wind speed in metres per second, which
        // are not given; they hold the places of the fields after them.
        add(join({ "WIMDA", fmt("%.2f", mbar * 0.0295299830714), "I", fmt("%.4f", mbar / 1000.0),
            "B", f1(derived("air")), "C", f1(value(Q::WaterTempC)), "C",
            f1(value(Q::HumidityPercent)), "", f1(derived("dew")), "C", fmt("%.0f", twdT), "T",
            fmt("%.0f", twdM), "M", f1(tws), "N", "", "M" }));
    } else if (name == "MWD") {
        add(join({ "WIMWD", f1(twdT), "T", f1(twdM), "M", f1(tws), "N", f1(tws / 1.943844), "M" }));
    } else if (name == "MWVR") {
        add(join({ "WIMWV", f1(awa), "R", f1(aws), "N", "A" }));
    } else if (name == "MWVT") {
        add(join({ "WIMWV", f1(twa), "T", f1(tws), "N", "A" }));
    } else if (name == "VWR" || name == "VWT") {
        const bool t = name == "VWT";
        const double a = t ? twa : awa, s = t ? tws : aws;
        // These sentences give the angle as 0 to 180 with a side: 315 becomes 45 and L, while
        // exactly 180 counts as R.
        add(join({ t ? "IIVWT" : "IIVWR", f1(a > 180 ? 360 - a : a), a > 180 ? "L" : "R", f1(s),
            "N", f1(s / 1.943844), "M", f1(s * 1.852), "K" }));
    } else if (name == "RMC") {
        add(join(
            { "GPRMC", time, "A", pos, f1(sog), f1(cog), utcTime(0, "%d%m%y"), varText, "A" }));
    } else if (name == "VTG") {
        // Going from true to magnetic subtracts the easterly variation: 87 with -3.1 gives 90.1.
        add(join({ "GPVTG", f1(cog), "T", f1(wrap360(cog - var)), "M", f1(sog), "N",
            f1(sog * 1.852), "K", "A" }));
    } else if (name == "ZDA") {
        add(join({ "GPZDA", time, utcTime(0, "%d,%m,%Y"), "00,00" }));
    } else if (name == "ROT") {
        add(join({ "TIROT", f1(value(Q::RateOfTurnDegMin)), "A" }));
    } else if (name == "XDR") { // wind chills, pitch and roll
        add(join({ "WIXDR", "C", f1(derived("chillApp")), "C", "WindChill", "C",
            f1(derived("chillTrue")), "C", "WindChillTrue" }));
        add(join({ "WIXDR", "A", f1(pitch), "D", "PTCH", "A", f1(roll), "D", "ROLL" }));
    } else if (name == "XDRA") { // wind chills, heat index and pressure
        add(join({ "YXXDR", "C", f1(derived("chillApp")), "C", "WindChill", "C",
            f1(derived("chillTrue")), "C", "WindChillTrue" }));
        add(join({ "YXXDR", "C", f1(derived("heat")), "C", "HeatIndex", "P",
            fmt("%.4f", mbar / 1000.0), "B", "Barometer" }));
    } else if (name == "XDRB") { // attitude
        add(join({ "YXXDR", "A", f1(pitch), "D", "PTCH", "A", f1(roll), "D", "ROLL" }));
    } else if (name == "XDRD") { // the rate gyro: roll, pitch and yaw rates, degrees a second
        // The rate of turn is kept in degrees a minute, hence the division by 60 for the yaw rate.
        add(join({ "YXXDR", "A", f1(value(Q::RollRateDegS)), "D", "RRTE", "A",
            f1(value(Q::PitchRateDegS)), "D", "PRTE", "A", f1(value(Q::RateOfTurnDegMin) / 60.0),
            "D", "YRTE" }));
    } else if (name == "XDRR") {
        add(join({ "WIXDR", "V", fmt("%.2f", value(Q::RainAccumMm)), "M", "RAIN_ACC", "R",
            f1(value(Q::RainIntensityMmH)), "M", "RAIN_INT" }));
    } else if (name == "DPT") {
        // The offset goes out in a field of its own and is not added to the depth.
        add(join({ "SDDPT", f1(depth), fmt("%.3f", offset) }));
    } else if (name == "MTW") {
        add(join({ "YXMTW", f1(value(Q::WaterTempC)), "C" }));
    } else if (name == "VHW") {
        add(join({ "VWVHW", f1(hdgT), "T", f1(hdgM), "M", f1(value(Q::WaterSpeedKts)), "N",
            f1(value(Q::WaterSpeedKts) * 1.852), "K" }));
    }
    // PFATT and MET are listed for the enable table only.
}

// --- commands ---

std::vector<std::string> CInstrumentModel::handleLine(std::string_view line, int64_t nowMs)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    // The shortest frame is "$*hh", with the asterisk third from the end. Anything else is ignored
    // without an answer and without being counted.
    if (line.size() < 4 || line[0] != '$' || line[line.size() - 3] != '*')
        return {};
    const std::string_view body = line.substr(1, line.size() - 4);
    uint32_t sum = 0;
    // A wrong checksum counts as refused but gets no ACK, since the command word itself cannot be
    // relied on.
    if (!nmea0183::parseHex(line.substr(line.size() - 2), sum) || sum != nmea0183::checksum(body)) {
        ++m_refused;
        return {};
    }
    nmea0183::SentenceFields sf;
    if (!nmea0183::splitFields(body, sf) || sf[0] != CProprietaryCommandSet::Address)
        return {};
    // Field 0 is the address and field 1 the command word, so arguments start at index 2 in
    // command().
    Fields f(sf.field.begin(), sf.field.begin() + sf.count);
    // Counted before the command runs, so commands that are then refused are included.
    ++m_commands;
    return command(f, nowMs);
}

std::string CInstrumentModel::compassLine(int part) const
{
    // Reads the record as a flat row of 32-bit integers, six to a line: part 0 sends values 0 to
    // 5, part 1 values 6 to 11. The order of the record's members is therefore the order on the
    // wire, and moving or inserting one changes the reply.
    const auto *fields = reinterpret_cast<const int32_t *>(&m_compass.record);
    std::string body = std::string(CProprietaryCommandSet::Address) + ",CCL," + n(part);
    for (int i = 0; i < 6; ++i) {
        const int32_t v = fields[part * 6 + i];
        // A value marked as not carried becomes an empty field, which keeps it distinct from a
        // real zero.
        body += "," + (v == NOT_CARRIED_0183 ? std::string() : n(v));
    }
    return makeSentence(body);
}

void CInstrumentModel::compassReplies(std::vector<std::string> &out) const
{
    out.push_back(compassLine(0));
    out.push_back(compassLine(1));
}

std::vector<std::string> CInstrumentModel::command(const Fields &f, int64_t nowMs)
{
    std::vector<std::string> out;
    // A sentence with only the address gives an empty word, which matches no branch and is refused
    // at the end.
    const std::string_view word = f.size() > 1 ? f[1] : std::string_view();
    // The index counts from the address, so the first argument is 2. False means the field is
    // missing or not a number.
    auto arg = [&f](size_t i, int &v) { return i < f.size() && parseInt(f[i], v); };
    auto ack = [&out, word](int status = 0) {
        out.push_back(p("ACK", { std::string(word), n(status) }));
    };
    // Counts the refusal and answers with status 1; "return refuse()" leaves command() with that
    // reply.
    auto refuse = [&]() {
        ++m_refused;
        ack(1);
        return out;
    };
    int a = 0, b = 0, c = 0;
    const Identity &id = m_identity;
    auto numberLine = [&] {
        out.push_back(p("NUM", { "7", id.partNumber, id.serialNumber, id.thirdNumber }));
    };
    auto versionLines = [&] {
        for (int i = 0; i < 4; ++i) {
            // Bit 0 says the first version text is present, bit 1 the second: both together give
            // 3.
            const int flags = (id.firmwareFirst[size_t(i)].empty() ? 0 : 1)
                | (id.firmwareSecond[size_t(i)].empty() ? 0 : 2);
            out.push_back(p("FWV",
                { n(i + 1), n(flags), id.firmwareFirst[size_t(i)], id.firmwareSecond[size_t(i)] }));
        }
        // One bit for each text present: texts 0 and 2 alone give 5.
        int valid = 0;
        for (int i = 0; i < 4; ++i)
            valid |= id.versionText[size_t(i)].empty() ? 0 : 1 << i;
        out.push_back(p("VER",
            { n(valid), id.versionText[0], id.versionText[1], id.versionText[2],
                id.versionText[3] }));
    };
    auto postLine = [&] {
        std::string hex;
        for (uint8_t v : m_post) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", unsigned(v));
            hex += buf;
        }
        out.push_back(p("PST", { hex }));
    };
    auto heaterLine = [&] {
        // Worked out only when the heater is asked about or set, from the raw air temperature
        // without its offset, so the stored state can lag behind the temperature between commands.
        m_heater.on = m_heater.automatic && value(Q::AirTempC) < 3.0;
        m_heater.powerPercent = m_heater.on ? 60 : 0;
        out.push_back(
            p("HTR", { n(m_heater.automatic), n(m_heater.powerPercent), n(m_heater.on) }));
    };

    if (word == "QID") {
        out.push_back(p("MDL", { id.model }));
        numberLine();
        versionLines();
        postLine();
    } else if (word == "QNUM") {
        numberLine();
    } else if (word == "QVER") {
        versionLines();
    } else if (word == "QPST") {
        postLine();
    } else if (word == "QFMT") {
        out.push_back(p("FMT", { n(m_appFormat), n(m_eeFormat) }));
    } else if (word == "QENB") {
        // Reports the active table: a header with the row count, then one SEN line a row. These
        // lines carry the row index before the name, which the SEN command does not take.
        out.push_back(p("ENB", { n(m_activeSet), n(m_active.count), n(m_active.flags) }));
        for (int i = 0; i < m_active.count; ++i) {
            const EN_SENTENCE_T &r = m_active.record[i];
            out.push_back(p("SEN", { n(i), r.name, n(r.flags), n(r.interval), n(r.fineInterval) }));
        }
    } else if (word == "SEN") {
        int flags = 0, interval = 0, fine = 0;
        if (f.size() < 6 || !arg(3, flags) || !arg(4, interval) || !arg(5, fine))
            return refuse();
        auto *end = m_active.record + m_active.count;
        auto *r = std::find_if(m_active.record, end,
            [&](const EN_SENTENCE_T &s) { return f[2] == std::string_view(s.name); });
        if (r == end)
            return refuse();
        // Other bits sent by the computer are dropped, so the table holds just the two flags this
        // model acts on.
        r->flags = uint32_t(flags) & (EN_SENTENCE_T::Enabled | EN_SENTENCE_T::UseFineInterval);
        r->interval = interval;
        r->fineInterval = fine;
        // Makes the sentence due at once; otherwise a change from a long to a short interval would
        // wait out the old one.
        m_nextDue[size_t(r - m_active.record)] = nowMs;
        ack();
    } else if (word == "LENB") {
        if (!arg(2, a) || (a != 1 && a != 2))
            return refuse();
        // Replaces the active table only. Changes made with SEN or DALL are lost here unless SENB
        // stored them first.
        m_active = a == 1 ? factoryEnables() : m_user;
        m_activeSet = a;
        ack();
    } else if (word == "SENB") {
        m_user = m_active;
        ack();
    } else if (word == "DALL") {
        for (int i = 0; i < m_active.count; ++i)
            m_active.record[i].flags &= ~EN_SENTENCE_T::Enabled;
        ack();
    } else if (word == "TX") {
        if (!arg(2, a))
            return refuse();
        m_transmission = a != 0;
        ack();
    } else if (word == "QOFS") {
        if (!arg(2, a) || a != 0)
            return refuse();
        out.push_back(p("OFA",
            { "7", n(m_attitudeOffsets[0]), n(m_attitudeOffsets[1]), n(m_attitudeOffsets[2]) }));
    } else if (word == "SOFA") {
        if (!arg(2, a) || !arg(3, b) || !arg(4, c))
            return refuse();
        m_attitudeOffsets = { a, b, c };
        ack();
    } else if (word == "SOFD") {
        if (!arg(2, a))
            return refuse();
        m_depthOffsetMm = a;
        ack();
    } else if (word == "SOFT") {
        if (!arg(2, a) || !arg(3, b) || a < 0 || a > 2)
            return refuse();
        m_temperatureOffsets[size_t(a)] = b;
        ack();
    } else if (word == "QOPT") {
        // Any valid option number is answered with all five values.
        if (!arg(2, a) || a < 1 || a > int(m_options.size()))
            return refuse();
        out.push_back(p("OPT",
            { "31", n(m_options[0]), n(m_options[1]), n(m_options[2]), n(m_options[3]),
                n(m_options[4]) }));
    } else if (word == "SOPT") {
        // The range check must come before optionAllowed(), which accepts any number it does not
        // know.
        if (!arg(2, a) || !arg(3, b) || a < 1 || a > int(m_options.size()) || !optionAllowed(a, b))
            return refuse();
        m_options[size_t(a - 1)] = b;
        ack();
    } else if (word == "QALT") {
        out.push_back(p("ALT", { n(m_altitude[0]), n(m_altitude[1]), n(m_altitude[2]) }));
    } else if (word == "SALT") {
        if (!arg(2, a) || !arg(3, b) || !arg(4, c) || a < MinAltitude || a > MaxAltitude
            || (b != 0 && b != 1) || (c != 1 && c != 2))
            return refuse();
        m_altitude = { a, b, c };
        ack();
    } else if (word == "QHTR") {
        heaterLine();
    } else if (word == "AHTR") {
        if (!arg(2, a))
            return refuse();
        // Both heater commands answer with the heater's state instead of an ACK.
        m_heater.automatic = a != 0;
        heaterLine();
    } else if (word == "CCAL") {
        // -1 is accepted and changes nothing, so it serves as a plain query: the record is sent
        // back in any case.
        if (!arg(2, a) || a < -1 || a > 5)
            return refuse();
        T_WX0183_COMPASSCAL &r = m_compass.record;
        if (a == 1) {
            r.state = 5; // started
            // Only the start happens here; tick() sets the outcome and sends the record again once
            // this time is reached.
            m_compass.completesAtMs = nowMs + CompassCalibrationMs;
        } else if (a == 0) {
            r.state = 0;
            m_compass.completesAtMs = -1;
        } else if (a == 5) {
            r.dampPitchRoll = 10;
            r.dampRateGyro = 5;
        }
        if (a >= 2 && a <= 4)
            r.statusByte = a;
        compassReplies(out);
    } else if (word == "CCDP" || word == "CCDG" || word == "CCAN") {
        if (!arg(2, a))
            return refuse();
        // The conditional below picks the member itself, not a copy, so the assignment writes into
        // the record.
        T_WX0183_COMPASSCAL &r = m_compass.record;
        (word == "CCDP" ? r.dampPitchRoll : word == "CCDG" ? r.dampRateGyro : r.angular) = a;
        ack();
    } else if (word == "CCGN" || word == "CCLN") {
        if (!arg(2, a) || !arg(3, b) || !arg(4, c))
            return refuse();
        int32_t *dest = word == "CCGN" ? m_compass.record.gain : m_compass.record.linear;
        dest[0] = a, dest[1] = b, dest[2] = c;
        ack();
    } else if (word == "CCSA") {
        // All seven values are read before any is stored, so a line with a bad field leaves the
        // record as it was. The order is three gains, three linear values, one angular.
        int v[7];
        for (int i = 0; i < 7; ++i)
            if (!arg(size_t(2 + i), v[i]))
                return refuse();
        T_WX0183_COMPASSCAL &r = m_compass.record;
        r.gain[0] = v[0], r.gain[1] = v[1], r.gain[2] = v[2];
        r.linear[0] = v[3], r.linear[1] = v[4], r.linear[2] = v[5];
        r.angular = v[6];
        ack();
    } else if (word == "RSTEE") {
        resetSettings();
        // The reset reaches the stored table only; this copy makes it take effect in the output.
        m_active = m_user;
        m_activeSet = 2;
        ack();
    } else if (word == "RRAIN") {
        m_value[size_t(Q::RainAccumMm)] = 0;
        ack();
    } else if (word == "UEEF") {
        if (!arg(2, a))
            return refuse();
        // A second UEEF while a job is running starts over from step 0 with the new target. tick()
        // reports the progress from here on.
        m_eeJobTarget = a;
        m_eeJobStep = 0;
        m_eeJobNextMs = nowMs + 200;
        out.push_back(p("BLP", { "0", "0" }));
    } else if (word == "BLQ") {
        if (!arg(2, a))
            return refuse();
        // Versions in thousandths, as the firmware file's header gives them: the firmware of each
        // region is the one its identity reports.
        const uint32_t versions[3][4]
            = { { thousandths(id.firmwareSecond[0]), thousandths(id.firmwareSecond[1]), 0, 0 },
                  { BootLoaderVersion, BootLoaderVersion, 0, 0 }, { 0x5731, 0x5732, 0, 0 } };
        // Sends three lines of four words. Bit r of the mask selects region r, and regions not
        // asked for read as FFFFFFFF: a mask of 1 fills the first word only.
        for (int part = 0; part < 3; ++part) {
            std::string words[4];
            for (int r = 0; r < 4; ++r) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "%08X",
                    unsigned((a >> r) & 1 ? versions[part][r] : 0xFFFFFFFFu));
                words[r] = buf;
            }
            out.push_back(p("BLI", { "0", n(part), words[0], words[1], words[2], words[3] }));
        }
        out.push_back(p("BLD", { "0" })); // the query is a job of its own: it ends
    } else if (word == "BLS" || word == "BLV") {
        uint32_t crc = 0;
        if (!arg(2, a) || a <= 0 || f.size() < 4 || !nmea0183::parseHex(f[3], crc))
            return refuse();
        if (word == "BLV") {
            // Compares with the last image that BLE accepted; an upload still in progress does not
            // count.
            const bool same
                = m_image.size() == size_t(a) && CProprietaryCommandSet::crc32(m_image) == crc;
            // An image that differs failed the verify; the line to the boot loader is fine.
            out.push_back(p("BLD", { same ? "0" : "-88" }));
        } else {
            // Starts an upload that BLW fills and BLE ends. An unfinished one is dropped, while
            // the last accepted image stays in m_image.
            m_imageJob = true;
            m_imageSize = size_t(a);
            m_imageCrc = crc;
            m_incoming.clear();
            m_lastPercent = -1;
            out.push_back(p("BLP", { "0", "0" }));
        }
    } else if (word == "BLW") {
        // The offset must equal the bytes received so far, so blocks have to arrive in order with
        // no gap or repeat. Two hex digits make a byte, and a block that would run past the
        // announced size is refused.
        if (!m_imageJob || !arg(2, a) || size_t(a) != m_incoming.size() || f.size() < 4
            || f[3].size() % 2 != 0 || m_incoming.size() + f[3].size() / 2 > m_imageSize)
            return refuse();
        for (size_t i = 0; i < f[3].size(); i += 2) {
            uint32_t byte = 0;
            if (!nmea0183::parseHex(f[3].substr(i, 2), byte))
                return refuse();
            m_incoming.push_back(char(byte));
        }
        // BLS accepts only sizes above zero, so the division is defined.
        const int percent = int(m_incoming.size() * 100 / m_imageSize);
        // Reports once for each new ten percent: of 1000 bytes, 64 are 6 percent and send nothing,
        // 128 are 12 percent and do. The starting value of -1 also divides to 0, and 100 percent
        // is left to BLE.
        if (percent / 10 != m_lastPercent / 10 && percent < 100) {
            m_lastPercent = percent;
            out.push_back(p("BLP", { n(percent), "0" }));
        }
    } else if (word == "BLE") {
        if (!m_imageJob)
            return refuse();
        // The upload ends whether or not the check succeeds, so after a failure the computer has
        // to begin again with BLS.
        m_imageJob = false;
        const bool ok = m_incoming.size() == m_imageSize
            && CProprietaryCommandSet::crc32(m_incoming) == m_imageCrc;
        // Only a complete image with the right checksum replaces the stored one.
        if (ok)
            m_image = m_incoming;
        out.push_back(p("BLP", { "100", ok ? "0" : "-88" }));
        out.push_back(p("BLD", { ok ? "0" : "-88" }));
    } else if (word == "BLX") {
        // Ends either kind of job, the upload or the format change, and the reply tells whether
        // one was running. The stored image and the current format are kept.
        const bool running = m_imageJob || m_eeJobStep >= 0;
        m_imageJob = false;
        m_eeJobStep = -1;
        out.push_back(p("BLD", { running ? "-299" : "0" }));
    } else {
        return refuse();
    }
    return out;
}
