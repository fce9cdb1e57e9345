#include "station0183/sentencereader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using nmea0183::parseDouble;
using nmea0183::parseInt;
using nmea0183::SentenceFields;

namespace {

constexpr double KnotsPerKmh = 1.0 / 1.852;
constexpr double KnotsPerMs = 1.943844;
constexpr double FeetPerMetre = 3.2808398950131235;
constexpr double MetresPerFathom = 1.8288;
constexpr double NoData = NO_DATA_VALUE_0183;

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

bool inList(const std::vector<std::string> &list, std::string_view id)
{
    return std::any_of(
        list.begin(), list.end(), [id](const std::string &s) { return equalsIgnoreCase(s, id); });
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    if (c <= '9')
        return c - '0';
    if (c >= 'a')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

double normalise360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// A field followed by a unit letter field: the value when the unit is the expected one.
bool valueWithUnit(const SentenceFields &f, int i, char unit, double &out)
{
    return f[i + 1] == std::string_view(&unit, 1) && parseDouble(f[i], out);
}

bool statusValid(std::string_view status)
{
    return status == "A";
}

// Degrees Celsius from a temperature and its unit letter (C, or F as some instruments send).
bool temperatureC(std::string_view value, std::string_view unit, double &out)
{
    double v = 0;
    if (!parseDouble(value, v))
        return false;
    if (unit == "C")
        out = v;
    else if (unit == "F")
        out = (v - 32.0) / 1.8;
    else
        return false;
    return true;
}

// Speed in knots from a value and its unit letter (N knots, M metres per second, K km/h).
bool knotsFrom(std::string_view value, std::string_view unit, double &out)
{
    double v = 0;
    if (!parseDouble(value, v))
        return false;
    if (unit == "N")
        out = v;
    else if (unit == "M")
        out = v * KnotsPerMs;
    else if (unit == "K")
        out = v * KnotsPerKmh;
    else
        return false;
    return true;
}

} // namespace

// Sorted by type is not needed: the table is short and scanned with a 3-byte compare.
const CSentenceReader::DecoderEntry CSentenceReader::s_decoders[] = {
    { "MWV", &CSentenceReader::decodeMWV },
    { "MDA", &CSentenceReader::decodeMDA },
    { "XDR", &CSentenceReader::decodeXDR },
    { "GGA", &CSentenceReader::decodeGGA },
    { "RMC", &CSentenceReader::decodeRMC },
    { "HDG", &CSentenceReader::decodeHDG },
    { "VTG", &CSentenceReader::decodeVTG },
    { "GSA", &CSentenceReader::decodeGSA },
    { "GSV", &CSentenceReader::decodeGSV },
    { "GLL", &CSentenceReader::decodeGLL },
    { "HDT", &CSentenceReader::decodeHDT },
    { "HDM", &CSentenceReader::decodeHDM },
    { "THS", &CSentenceReader::decodeTHS },
    { "ROT", &CSentenceReader::decodeROT },
    { "DPT", &CSentenceReader::decodeDPT },
    { "DBT", &CSentenceReader::decodeDBT },
    { "VHW", &CSentenceReader::decodeVHW },
    { "VBW", &CSentenceReader::decodeVBW },
    { "MTW", &CSentenceReader::decodeMTW },
    { "MWD", &CSentenceReader::decodeMWD },
    { "VWR", &CSentenceReader::decodeVWR },
    { "VWT", &CSentenceReader::decodeVWT },
};

CSentenceReader::CSentenceReader(IWxNotifyCallback *callback)
    : m_callback(callback)
{
    for (auto &group : m_lastSeen)
        group.fill(INT64_MIN);
}

void CSentenceReader::resetLine()
{
    if (m_state == LineState::InSentence || (m_state == LineState::Garbage && m_length > 0))
        ++m_counters.garbage;
    m_state = LineState::Idle;
    m_length = 0;
}

void CSentenceReader::feed(const uint8_t *data, size_t size, const ReaderClock &clock)
{
    m_clock = clock;
    m_counters.bytes += size;
    m_bytesSinceValid += size;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            endLine();
            continue;
        }
        if (c == '$' || c == '!') {
            // A new start inside a line: whatever came before is a broken fragment.
            if (m_state == LineState::InSentence || (m_state == LineState::Garbage && m_length > 0))
                ++m_counters.garbage;
            m_state = LineState::InSentence;
            m_line[0] = c;
            m_length = 1;
            continue;
        }
        switch (m_state) {
        case LineState::Idle:
            m_state = LineState::Garbage;
            m_length = 1;
            break;
        case LineState::InSentence:
            if (c < 0x20 || c > 0x7E) {
                m_state = LineState::Garbage;
                m_length = 1;
            } else if (m_length >= nmea0183::MaxSentenceBody) {
                m_state = LineState::OverLong;
            } else {
                m_line[m_length++] = c;
            }
            break;
        case LineState::OverLong:
            break;
        case LineState::Garbage:
            // noise without line ends (a wrong baud rate) is counted a line's length at a time
            if (++m_length >= nmea0183::MaxSentenceLength) {
                ++m_counters.garbage;
                m_length = 0;
            }
            break;
        }
    }
}

void CSentenceReader::endLine()
{
    switch (m_state) {
    case LineState::Idle:
        return;
    case LineState::InSentence:
        processSentence(std::string_view(m_line.data(), m_length));
        break;
    case LineState::OverLong:
        ++m_counters.overLong;
        break;
    case LineState::Garbage:
        if (m_length > 0)
            ++m_counters.garbage;
        break;
    }
    m_state = LineState::Idle;
    m_length = 0;
}

void CSentenceReader::processSentence(std::string_view s)
{
    // s = start character, body, '*', two hex digits
    if (s.size() < 4 || s[s.size() - 3] != '*' || !isHex(s[s.size() - 2])
        || !isHex(s[s.size() - 1])) {
        ++m_counters.badChecksum;
        return;
    }
    const std::string_view body = s.substr(1, s.size() - 4);
    const int expected = hexValue(s[s.size() - 2]) * 16 + hexValue(s[s.size() - 1]);
    if (nmea0183::checksum(body) != expected) {
        ++m_counters.badChecksum;
        return;
    }
    SentenceFields f;
    if (body.empty() || body.find('*') != std::string_view::npos
        || !nmea0183::splitFields(body, f)) {
        ++m_counters.garbage;
        return;
    }
    ++m_counters.valid;
    m_bytesSinceValid = 0;

    bool used = false;
    const std::string_view address = f[0];
    if (!address.empty() && address[0] == 'P') {
        used = m_proprietary && m_callback
            && m_proprietary->handleProprietary(f, *m_callback, m_clock);
    } else if (address.size() == 5 && m_callback) {
        const char *type = address.data() + 2;
        for (const DecoderEntry &d : s_decoders) {
            if (std::memcmp(d.type, type, 3) == 0) {
                used = (this->*d.decode)(f);
                break;
            }
        }
    }
    if (!used)
        ++m_counters.unknown;
}

bool CSentenceReader::accept(Group group, int rank)
{
    const int64_t now = m_clock.monotonicMs;
    for (int better = 0; better < rank; ++better) {
        const int64_t seen = m_lastSeen[group][better];
        if (seen != INT64_MIN && now - seen < PreferenceHoldMs)
            return false;
    }
    m_lastSeen[group][rank] = now;
    return true;
}

void CSentenceReader::emitHeading()
{
    const int64_t now = m_clock.monotonicMs;
    const double mag = now - m_headingMagTime <= HalfHoldMs ? m_headingMag : NoData;
    const double tru = now - m_headingTrueTime <= HalfHoldMs ? m_headingTrue : NoData;
    m_callback->NotifyHeading(mag, tru);
}

void CSentenceReader::positionReport(double lat, double lon, int method, Group group, int rank)
{
    if (accept(group, rank))
        m_callback->NotifyGPSPosition(lat, lon, method);
}

// --- wind ---

bool CSentenceReader::decodeMWV(const SentenceFields &f)
{
    // 1 angle, 2 reference R/T, 3 speed, 4 unit, 5 status
    if (!statusValid(f[5]))
        return false;
    double angle = 0, knots = 0;
    const bool hasAngle = parseDouble(f[1], angle);
    const bool hasSpeed = knotsFrom(f[3], f[4], knots);
    if (hasAngle)
        angle = normalise360(angle);
    if (f[2] == "R") {
        if (!(hasAngle || hasSpeed) || !accept(GWindApp, 0))
            return false;
        if (hasAngle)
            m_callback->NotifyWindDirAppTBow(angle);
        if (hasSpeed)
            m_callback->NotifyWindSpeedAppKts(knots);
        return hasAngle || hasSpeed;
    }
    if (f[2] == "T") {
        if (!(hasAngle || hasSpeed) || !accept(GWindTrueBow, 0))
            return false;
        m_callback->NotifyWindDirSpeedTrueTBow(
            hasAngle ? angle : NoData, hasSpeed ? knots : NoData);
        return true;
    }
    return false;
}

bool CSentenceReader::decodeRelativeWind(const SentenceFields &f, bool trueWind)
{
    // 1 angle, 2 L/R, 3 knots N, 5 m/s M, 7 km/h K
    double a = 0, knots = 0;
    bool hasAngle = false;
    if (parseDouble(f[1], a) && (f[2] == "R" || f[2] == "L")) {
        a = normalise360(a);
        if (f[2] == "L")
            a = normalise360(360.0 - a);
        hasAngle = true;
    }
    const bool hasSpeed = knotsFrom(f[3], f[4], knots) || knotsFrom(f[5], f[6], knots)
        || knotsFrom(f[7], f[8], knots);
    if (!hasAngle && !hasSpeed)
        return false;
    if (trueWind) {
        if (!accept(GWindTrueBow, 1))
            return false;
        m_callback->NotifyWindDirSpeedTrueTBow(hasAngle ? a : NoData, hasSpeed ? knots : NoData);
        return true;
    }
    if (!accept(GWindApp, 1))
        return false;
    if (hasAngle)
        m_callback->NotifyWindDirAppTBow(a);
    if (hasSpeed)
        m_callback->NotifyWindSpeedAppKts(knots);
    return true;
}

bool CSentenceReader::decodeVWR(const SentenceFields &f)
{
    return decodeRelativeWind(f, false);
}

bool CSentenceReader::decodeVWT(const SentenceFields &f)
{
    return decodeRelativeWind(f, true);
}

bool CSentenceReader::decodeMWD(const SentenceFields &f)
{
    // 1 direction T, 3 direction M, 5 speed N, 7 speed M
    double t = 0, m = 0, knots = 0;
    const bool hasT = valueWithUnit(f, 1, 'T', t);
    const bool hasM = valueWithUnit(f, 3, 'M', m);
    const bool hasSpeed = knotsFrom(f[5], f[6], knots) || knotsFrom(f[7], f[8], knots);
    if (!(hasT || hasM || hasSpeed) || !accept(GWindTrueNorth, 0))
        return false;
    if (hasT || hasM)
        m_callback->NotifyWindDirTrueTNorth(
            hasT ? normalise360(t) : NoData, hasM ? normalise360(m) : NoData);
    if (hasSpeed)
        m_callback->NotifyWindSpeedTrueKts(knots);
    return true;
}

// --- weather ---

bool CSentenceReader::decodeMDA(const SentenceFields &f)
{
    // 1 inHg I, 3 bar B, 5 air C, 7 water C, 9 rel. humidity, 10 abs. humidity, 11 dew point C,
    // 13 wind T, 15 wind M, 17 knots N, 19 m/s M
    bool any = false;
    double v = 0, v2 = 0;
    if (valueWithUnit(f, 1, 'I', v) && accept(GPressureIn, 0)) {
        m_callback->NotifyBarometricPressureIn(v);
        any = true;
    }
    if (valueWithUnit(f, 3, 'B', v) && accept(GPressureBars, 0)) {
        m_callback->NotifyBarometricPressureBars(v * 1000.0);
        any = true;
    }
    if (valueWithUnit(f, 5, 'C', v) && accept(GAirTemp, 0)) {
        m_callback->NotifyAirTempC(v);
        any = true;
    }
    if (valueWithUnit(f, 7, 'C', v) && accept(GWaterTemp, 1)) {
        m_callback->NotifyWaterTempC(v);
        any = true;
    }
    if (parseDouble(f[9], v) && accept(GHumidity, 0)) {
        m_callback->NotifyHumidityRel(v);
        any = true;
    }
    if (valueWithUnit(f, 11, 'C', v) && accept(GDewPoint, 0)) {
        m_callback->NotifyDewPointC(v);
        any = true;
    }
    const bool hasT = valueWithUnit(f, 13, 'T', v);
    const bool hasM = valueWithUnit(f, 15, 'M', v2);
    double knots = 0;
    const bool hasSpeed = knotsFrom(f[17], f[18], knots) || knotsFrom(f[19], f[20], knots);
    if ((hasT || hasM || hasSpeed) && accept(GWindTrueNorth, 1)) {
        if (hasT || hasM)
            m_callback->NotifyWindDirTrueTNorth(
                hasT ? normalise360(v) : NoData, hasM ? normalise360(v2) : NoData);
        if (hasSpeed)
            m_callback->NotifyWindSpeedTrueKts(knots);
        any = true;
    }
    return any;
}

bool CSentenceReader::decodeXDR(const SentenceFields &f)
{
    // quadruplets: type, value, unit, transducer id
    bool any = false;
    for (int i = 1; i + 3 <= f.count; i += 4) {
        const std::string_view type = f[i], unit = f[i + 2], id = f[i + 3];
        double v = 0;
        if (!parseDouble(f[i + 1], v))
            continue;
        bool rain = false;
        for (size_t r = 0; r < m_xdrIds.rain.size(); ++r) {
            if (!id.empty() && inList(m_xdrIds.rain[r], id)) {
                m_rain.item[r].value = v;
                m_rain.item[r].time = m_clock.wallSeconds;
                m_callback->NotifyRain(&m_rain);
                any = rain = true;
                break;
            }
        }
        if (rain)
            continue;
        if (type == "C") {
            double c = 0;
            if (!temperatureC(f[i + 1], unit, c))
                continue;
            if (inList(m_xdrIds.dewPoint, id)) {
                if (accept(GDewPoint, 1))
                    m_callback->NotifyDewPointC(c), any = true;
            } else if (inList(m_xdrIds.heatIndex, id)) {
                m_callback->NotifyHeatIndexC(c), any = true;
            } else if (inList(m_xdrIds.windChillApp, id)) {
                m_callback->NotifyWindChillAppC(c), any = true;
            } else if (inList(m_xdrIds.windChillTrue, id)) {
                m_callback->NotifyWindChillTrueC(c), any = true;
            } else if (inList(m_xdrIds.airTemp, id)) {
                if (accept(GAirTemp, 1))
                    m_callback->NotifyAirTempC(c), any = true;
            }
        } else if (type == "A" && unit == "D") {
            if (inList(m_xdrIds.pitch, id))
                m_callback->NotifyAttPitchD(v), any = true;
            else if (inList(m_xdrIds.roll, id))
                m_callback->NotifyAttRollD(v), any = true;
        } else if (type == "P" && inList(m_xdrIds.pressure, id)) {
            if (unit == "I") {
                if (accept(GPressureIn, 1))
                    m_callback->NotifyBarometricPressureIn(v), any = true;
            } else if (unit == "B" || unit == "P") {
                if (accept(GPressureBars, 1))
                    m_callback->NotifyBarometricPressureBars(unit == "B" ? v * 1000.0 : v / 100.0),
                        any = true;
            }
        } else if (type == "H" && unit == "P" && inList(m_xdrIds.humidity, id)) {
            if (accept(GHumidity, 1))
                m_callback->NotifyHumidityRel(v), any = true;
        }
    }
    return any;
}

// --- GNSS ---

bool CSentenceReader::decodeGGA(const SentenceFields &f)
{
    // 2 lat, 3 N/S, 4 lon, 5 E/W, 6 quality, 7 satellites used
    int quality = -1;
    if (!parseInt(f[6], quality) || quality < 0 || quality > 8)
        return false;
    bool any = false;
    double lat = 0, lon = 0;
    if (quality > 0 && nmea0183::parseLatitude(f[2], f[3], lat)
        && nmea0183::parseLongitude(f[4], f[5], lon)) {
        positionReport(lat, lon, quality, GPosition, 0);
        any = true;
    }
    int used = 0;
    if (parseInt(f[7], used) && used >= 0) {
        m_ggaSatellites = used;
        if (quality == 0)
            m_gpsMode = 0;
        if (accept(GSatsUsed, 0))
            m_callback->NotifyGPSNumSatsUsed(used, m_gpsMode), any = true;
    }
    return any;
}

namespace {

// Mode letter of GLL, RMC and VTG to the GNSS method; -1 for N (not valid) or unknown letters.
int methodFromMode(std::string_view mode)
{
    if (mode.size() != 1)
        return -1;
    switch (mode[0]) {
    case 'A':
        return 1;
    case 'D':
        return 2;
    case 'E':
        return 6;
    case 'M':
        return 7;
    case 'S':
        return 8;
    case 'N':
        return 0;
    default:
        return -1;
    }
}

} // namespace

bool CSentenceReader::decodeGLL(const SentenceFields &f)
{
    // 1 lat, 2 N/S, 3 lon, 4 E/W, 5 time, 6 status, 7 mode
    if (!statusValid(f[6]))
        return false;
    int method = 1;
    if (f.has(7)) {
        method = methodFromMode(f[7]);
        if (method <= 0)
            return false;
    }
    double lat = 0, lon = 0;
    if (!nmea0183::parseLatitude(f[1], f[2], lat) || !nmea0183::parseLongitude(f[3], f[4], lon))
        return false;
    positionReport(lat, lon, method, GPosition, 1);
    return true;
}

bool CSentenceReader::decodeRMC(const SentenceFields &f)
{
    // 2 status, 3 lat, 4 N/S, 5 lon, 6 E/W, 7 sog, 8 cog, 10 variation, 11 E/W, 12 mode
    if (!statusValid(f[2]))
        return false;
    int method = 1;
    if (f.has(12)) {
        method = methodFromMode(f[12]);
        if (method <= 0)
            return false;
    }
    bool any = false;
    double lat = 0, lon = 0;
    if (nmea0183::parseLatitude(f[3], f[4], lat) && nmea0183::parseLongitude(f[5], f[6], lon)) {
        positionReport(lat, lon, method, GPosition, 1);
        any = true;
    }
    double sog = 0;
    if (parseDouble(f[7], sog) && accept(GSog, 1))
        m_callback->NotifyGPSSogKts(sog), any = true;
    double variation = 0;
    bool hasVariation = false;
    if (parseDouble(f[10], variation) && (f[11] == "E" || f[11] == "W")) {
        if (f[11] == "W")
            variation = -variation;
        hasVariation = true;
        if (accept(GMagVar, 1))
            m_callback->NotifyMagneticVar(variation), any = true;
    }
    double cog = 0;
    if (parseDouble(f[8], cog) && accept(GCog, 1)) {
        cog = normalise360(cog);
        m_callback->NotifyGPSCog(cog, hasVariation ? normalise360(cog - variation) : NoData);
        any = true;
    }
    return any;
}

bool CSentenceReader::decodeVTG(const SentenceFields &f)
{
    // 1 cog T, 3 cog M, 5 knots N, 7 km/h K, 9 mode
    if (f.has(9) && methodFromMode(f[9]) <= 0)
        return false;
    bool any = false;
    double t = 0, m = 0;
    const bool hasT = valueWithUnit(f, 1, 'T', t);
    const bool hasM = valueWithUnit(f, 3, 'M', m);
    if ((hasT || hasM) && accept(GCog, 0)) {
        m_callback->NotifyGPSCog(hasT ? normalise360(t) : NoData, hasM ? normalise360(m) : NoData);
        any = true;
    }
    double knots = 0;
    if ((knotsFrom(f[5], f[6], knots) || knotsFrom(f[7], f[8], knots)) && accept(GSog, 0))
        m_callback->NotifyGPSSogKts(knots), any = true;
    return any;
}

bool CSentenceReader::decodeGSA(const SentenceFields &f)
{
    // 1 A/M, 2 fix 1/2/3, 3..14 satellite ids
    int fix = 0;
    if (!parseInt(f[2], fix) || fix < 1 || fix > 3)
        return false;
    m_gpsMode = fix - 1;
    int ids = 0;
    for (int i = 3; i <= 14; ++i)
        ids += f.has(i) ? 1 : 0;
    const bool fromGga = m_lastSeen[GSatsUsed][0] != INT64_MIN
        && m_clock.monotonicMs - m_lastSeen[GSatsUsed][0] < PreferenceHoldMs;
    m_callback->NotifyGPSNumSatsUsed(fromGga ? m_ggaSatellites : ids, m_gpsMode);
    if (!fromGga)
        m_lastSeen[GSatsUsed][1] = m_clock.monotonicMs;
    return true;
}

bool CSentenceReader::decodeGSV(const SentenceFields &f)
{
    // 1 messages, 2 message number, 3 satellites in view; counted per talker so that GPS,
    // GLONASS, Galileo ... add up.
    int number = 0, inView = 0;
    if (!parseInt(f[2], number) || !parseInt(f[3], inView) || inView < 0)
        return false;
    if (number != 1)
        return true;
    const std::string_view talker = f[0].substr(0, 2);
    const int64_t now = m_clock.monotonicMs;
    InView *slot = nullptr;
    for (InView &v : m_inView) {
        if (std::string_view(v.talker, 2) == talker) {
            slot = &v;
            break;
        }
    }
    if (!slot) {
        // an unused slot first, else the one heard from longest ago
        slot = &*std::min_element(
            m_inView.begin(), m_inView.end(), [](const InView &a, const InView &b) {
                if ((a.talker[0] == 0) != (b.talker[0] == 0))
                    return a.talker[0] == 0;
                return a.time < b.time;
            });
        std::memcpy(slot->talker, talker.data(), 2);
    }
    slot->count = inView;
    slot->time = now;
    int total = 0;
    for (const InView &v : m_inView) {
        if (v.talker[0] && now - v.time < PreferenceHoldMs)
            total += v.count;
    }
    m_callback->NotifyGPSNumSatsInView(total);
    return true;
}

// --- heading and attitude ---

bool CSentenceReader::decodeHDG(const SentenceFields &f)
{
    // 1 sensor heading, 2 deviation, 3 E/W, 4 variation, 5 E/W
    double sensor = 0;
    if (!parseDouble(f[1], sensor))
        return false;
    double deviation = 0;
    if (parseDouble(f[2], deviation)) {
        if (f[3] == "W")
            deviation = -deviation;
        else if (f[3] != "E")
            deviation = 0;
    }
    const double magnetic = normalise360(sensor + deviation);
    double variation = 0;
    bool hasVariation = false;
    if (parseDouble(f[4], variation) && (f[5] == "E" || f[5] == "W")) {
        if (f[5] == "W")
            variation = -variation;
        hasVariation = true;
    }
    const int64_t now = m_clock.monotonicMs;
    if (accept(GHeadingMag, 0)) {
        m_headingMag = magnetic;
        m_headingMagTime = now;
    }
    if (hasVariation && accept(GHeadingTrue, 0)) {
        m_headingTrue = normalise360(magnetic + variation);
        m_headingTrueTime = now;
    }
    emitHeading();
    if (hasVariation && accept(GMagVar, 0))
        m_callback->NotifyMagneticVar(variation);
    return true;
}

bool CSentenceReader::decodeHDT(const SentenceFields &f)
{
    double t = 0;
    if (!valueWithUnit(f, 1, 'T', t) || !accept(GHeadingTrue, 1))
        return false;
    m_headingTrue = normalise360(t);
    m_headingTrueTime = m_clock.monotonicMs;
    emitHeading();
    return true;
}

bool CSentenceReader::decodeTHS(const SentenceFields &f)
{
    // 1 true heading, 2 mode (V = not valid)
    double t = 0;
    if (f[2] == "V" || !parseDouble(f[1], t) || !accept(GHeadingTrue, 1))
        return false;
    m_headingTrue = normalise360(t);
    m_headingTrueTime = m_clock.monotonicMs;
    emitHeading();
    return true;
}

bool CSentenceReader::decodeHDM(const SentenceFields &f)
{
    double m = 0;
    if (!valueWithUnit(f, 1, 'M', m) || !accept(GHeadingMag, 1))
        return false;
    m_headingMag = normalise360(m);
    m_headingMagTime = m_clock.monotonicMs;
    emitHeading();
    return true;
}

bool CSentenceReader::decodeROT(const SentenceFields &f)
{
    // 1 degrees per minute (negative to port), 2 status
    double perMinute = 0;
    if (!statusValid(f[2]) || !parseDouble(f[1], perMinute))
        return false;
    m_callback->NotifyRateOfTurnD(perMinute / 60.0);
    return true;
}

// --- water ---

bool CSentenceReader::decodeDPT(const SentenceFields &f)
{
    // 1 depth below transducer (m), 2 offset (m, + to the waterline, - to the keel)
    double depth = 0, offset = 0;
    if (!parseDouble(f[1], depth) || !accept(GDepth, 0))
        return false;
    const bool hasOffset = parseDouble(f[2], offset);
    m_depth.validBits
        = T_WX0183_WATERDEPTH::DepthValid | (hasOffset ? T_WX0183_WATERDEPTH::OffsetValid : 0);
    m_depth.depthMetres = depth + (hasOffset ? offset : 0.0);
    m_depth.depthFeet = m_depth.depthMetres * FeetPerMetre;
    m_depth.offsetMetres = hasOffset ? offset : NoData;
    m_callback->NotifyWaterDepth(&m_depth);
    return true;
}

bool CSentenceReader::decodeDBT(const SentenceFields &f)
{
    // 1 feet f, 3 metres M, 5 fathoms F
    double v = 0, metres = 0;
    if (valueWithUnit(f, 3, 'M', v))
        metres = v;
    else if (valueWithUnit(f, 1, 'f', v))
        metres = v / FeetPerMetre;
    else if (valueWithUnit(f, 5, 'F', v))
        metres = v * MetresPerFathom;
    else
        return false;
    if (!accept(GDepth, 1))
        return false;
    m_depth.validBits = T_WX0183_WATERDEPTH::DepthValid;
    m_depth.depthMetres = metres;
    m_depth.depthFeet = metres * FeetPerMetre;
    m_depth.offsetMetres = NoData;
    m_callback->NotifyWaterDepth(&m_depth);
    return true;
}

bool CSentenceReader::decodeVHW(const SentenceFields &f)
{
    // 5 knots N, 7 km/h K
    double knots = 0;
    if (!(knotsFrom(f[5], f[6], knots) || knotsFrom(f[7], f[8], knots)) || !accept(GWaterSpeed, 0))
        return false;
    m_callback->NotifyWaterSpeedKts(knots, 255);
    return true;
}

bool CSentenceReader::decodeVBW(const SentenceFields &f)
{
    // 1 longitudinal water speed (knots), 3 status
    double knots = 0;
    if (!statusValid(f[3]) || !parseDouble(f[1], knots) || !accept(GWaterSpeed, 1))
        return false;
    m_callback->NotifyWaterSpeedKts(knots, 255);
    return true;
}

bool CSentenceReader::decodeMTW(const SentenceFields &f)
{
    double c = 0;
    if (!temperatureC(f[1], f[2], c) || !accept(GWaterTemp, 0))
        return false;
    m_callback->NotifyWaterTempC(c);
    return true;
}
