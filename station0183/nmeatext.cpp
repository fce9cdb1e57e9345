/*
 * Turns numbers and positions into the text of NMEA 0183 sentences and back. For sending,
 * makeSentence frames a finished body with its checksum; for reading, splitFields cuts a body into
 * fields that the number and position parsers then convert. The parsers write their output only on
 * success, so a caller's earlier value survives a bad field. No function here keeps state between
 * calls.
 */
#include "station0183/nmeatext.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nmea0183 {

uint8_t checksum(std::string_view between)
{
    uint8_t sum = 0;
    for (char c : between)
        sum ^= static_cast<uint8_t>(c);
    return sum;
}

std::string makeSentence(std::string_view body, char start)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const uint8_t sum = checksum(body);
    std::string s;
    // Six characters on top of the body: the start, '*', two checksum digits, CR and LF.
    s.reserve(body.size() + 6);
    s.push_back(start);
    s.append(body);
    s.push_back('*');
    s.push_back(hex[sum >> 4]);
    s.push_back(hex[sum & 0xF]);
    s.append("\r\n");
    return s;
}

bool splitFields(std::string_view body, SentenceFields &out)
{
    out.count = 0;
    size_t start = 0;
    while (true) {
        // Tested before a field is stored, so exactly MaxFields fields still succeed and one comma
        // more fails. An empty body gives one empty field. The views point into the caller's text,
        // which must outlive them.
        if (out.count == MaxFields)
            return false;
        const size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            out.field[out.count++] = body.substr(start);
            return true;
        }
        out.field[out.count++] = body.substr(start, comma - start);
        start = comma + 1;
    }
}

bool parseDouble(std::string_view text, double &out)
{
    // from_chars accepts a minus sign but not a plus sign, so a leading plus is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    double v = 0;
    const auto [end, ec]
        = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // from_chars stops at the first character it cannot use, so the end check refuses "12.5x" and,
    // in fixed form, "1e5". It also reads "inf" and "nan", which isfinite refuses.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool parseInt(std::string_view text, int &out)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = v;
    return true;
}

bool parseHex(std::string_view text, uint32_t &out)
{
    if (text.empty())
        return false;
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // "0x1F" fails here because parsing stops at the x, and so does a value wider than 32 bits.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = v;
    return true;
}

namespace {

bool parseAngle(std::string_view value, double limit, double &out)
{
    double raw = 0;
    if (!parseDouble(value, raw) || raw < 0)
        return false;
    // 4807.038 splits into 48 degrees and 7.038 minutes, giving 48.1173; 4875 is refused for its
    // 75 minutes.
    const double whole = std::floor(raw / 100.0);
    const double minutes = raw - whole * 100.0;
    if (minutes >= 60.0)
        return false;
    const double degrees = whole + minutes / 60.0;
    if (degrees > limit)
        return false;
    out = degrees;
    return true;
}

std::string formatAngle(double degrees, int degreeDigits, char positive, char negative)
{
    const char hemisphere = degrees < 0 ? negative : positive;
    const double a = std::fabs(degrees);
    int whole = static_cast<int>(a);
    double minutes = (a - whole) * 60.0;
    if (minutes >= 59.99995) { // would print as 60.0000
        minutes = 0;
        ++whole;
    }
    // to_chars writes the C locale's form whatever the process's locale is; a sentence is data.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", degreeDigits, whole);
    char number[16];
    const auto written
        = std::to_chars(number, number + sizeof number, minutes, std::chars_format::fixed, 4);
    const std::string text(number, written.ptr);
    // Pads the minutes to the seven characters of mm.mmmm: 5.25 prints as "5.2500" and becomes
    // "05.2500".
    return buf + std::string(text.size() < 7 ? 7 - text.size() : 0, '0') + text + ',' + hemisphere;
}

} // namespace

bool parseLatitude(std::string_view value, std::string_view hemisphere, double &out)
{
    double d = 0;
    // The size test comes first, so an empty hemisphere field fails before hemisphere[0] is read.
    if (hemisphere.size() != 1 || !parseAngle(value, 90.0, d))
        return false;
    if (hemisphere[0] == 'S')
        d = -d;
    else if (hemisphere[0] != 'N')
        return false;
    out = d;
    return true;
}

bool parseLongitude(std::string_view value, std::string_view hemisphere, double &out)
{
    double d = 0;
    if (hemisphere.size() != 1 || !parseAngle(value, 180.0, d))
        return false;
    if (hemisphere[0] == 'W')
        d = -d;
    else if (hemisphere[0] != 'E')
        return false;
    out = d;
    return true;
}

std::string formatLatitude(double degrees)
{
    return formatAngle(degrees, 2, 'N', 'S');
}

std::string formatLongitude(double degrees)
{
    return formatAngle(degrees, 3, 'E', 'W');
}

} // namespace nmea0183
