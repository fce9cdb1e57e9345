/*
 * Turns physical values into the payload bytes of NMEA 2000 messages, mostly with one function for
 * each message number, which ends the function's name. A function appends its fields in wire order
 * to a new byte vector, so the order of the appends is the message layout. Measured values are
 * first scaled to the field's unit and then pass through small helpers that round them and hold
 * them inside the field's range. Through the 16-bit and 32-bit helpers a NaN becomes the "not
 * available" code, which is how a caller leaves out a value. No state is kept between calls, and
 * addressing and splitting into frames are no part of the result.
 */
#include "n2kencoders.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace n2kemu {

using gatewaylink::putU16;
using gatewaylink::putU32;
using gatewaylink::putU64;

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;

// Rounded and kept inside the valid range; NaN gives the not-available code.
void u16(Bytes &out, double scaled)
{
    // Negative input becomes 0 and 70000 becomes 0xFFFD, so no real value can be taken for 0xFFFF.
    putU16(
        out, std::isnan(scaled) ? 0xFFFF : uint16_t(std::clamp(std::lround(scaled), 0L, 0xFFFDL)));
}
// The signed counterpart: values are held within -32767 to 32764, and NaN gives 0x7FFF. The cast
// by way of int16_t keeps the two's complement bits, so -1 goes out as 0xFFFF.
void i16(Bytes &out, double scaled)
{
    putU16(out,
        std::isnan(scaled) ? 0x7FFF
                           : uint16_t(int16_t(std::clamp(std::lround(scaled), -32767L, 0x7FFCL))));
}
// Works as i16 does, with 0x7FFFFFFF for NaN and 0x7FFFFFFC as the largest value. llround has room
// for the whole range even where long has 32 bits.
void i32(Bytes &out, double scaled)
{
    putU32(out,
        std::isnan(scaled)
            ? 0x7FFFFFFF
            : uint32_t(int32_t(std::clamp(std::llround(scaled), -2147483647LL, 0x7FFFFFFCLL))));
}
void u32(Bytes &out, double scaled)
{
    putU32(out,
        std::isnan(scaled) ? 0xFFFFFFFF
                           : uint32_t(std::clamp(std::llround(scaled), 0LL, 0xFFFFFFFDLL)));
}
void i64(Bytes &out, double scaled)
{
    putU64(out, uint64_t(int64_t(scaled)));
}

// Hundredths of a kelvin: 20 degrees Celsius gives 29315. A NaN passes through the sum and is
// still recognised by u16.
double kelvin100(double celsius)
{
    return (celsius + 273.15) * 100.0;
}
double rad10000(double degrees)
{
    return degrees * kRadPerDeg * 10000.0;
}
// Angles that the layout keeps in [0, 2 pi).
double positiveRad10000(double degrees)
{
    // fmod keeps the sign of its argument, so -90 stays -90 and needs the 360 added to become 270,
    // which scales to 47124. A NaN fails the comparison and is passed on.
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360.0;
    return rad10000(d);
}

} // namespace

// Gives exactly size bytes: longer text is cut and shorter text filled up with 0xFF. "abc" with
// size 5 gives 61 62 63 FF FF.
Bytes paddedText(const std::string &text, size_t size)
{
    Bytes out(text.begin(), text.begin() + std::min(text.size(), size));
    out.resize(size, 0xFF);
    return out;
}

Bytes windData130306(uint8_t sid, double speedMs, double angleDeg, uint8_t reference)
{
    Bytes b { sid };
    u16(b, speedMs * 100.0);
    u16(b, positiveRad10000(angleDeg));
    // The reference takes the low three bits and the five above it are set: reference 2 gives
    // 0xFA.
    b.push_back(uint8_t(0xF8 | (reference & 7)));
    b.push_back(0xFF);
    b.push_back(0xFF);
    return b;
}

Bytes environment130310(uint8_t sid, double waterC, double airC, double pressureHpa)
{
    Bytes b { sid };
    u16(b, kelvin100(waterC));
    u16(b, kelvin100(airC));
    // One hPa is the field's unit, so the value is only rounded: 1013.25 goes out as 1013.
    u16(b, pressureHpa);
    b.push_back(0xFF);
    return b;
}

Bytes environment130311(uint8_t sid, uint8_t temperatureSource, uint8_t humiditySource,
    double temperatureC, double humidityPercent, double pressureHpa)
{
    // The temperature source fills the low six bits and the humidity source the top two: 1 and 1
    // give 0x41.
    Bytes b { sid, uint8_t((temperatureSource & 0x3F) | (humiditySource & 3) << 6) };
    u16(b, kelvin100(temperatureC));
    // One step is 0.004 percent, so 50 percent becomes 12500.
    i16(b, humidityPercent / 0.004);
    u16(b, pressureHpa);
    return b;
}

Bytes temperature130312(uint8_t sid, uint8_t instance, uint8_t source, double temperatureC)
{
    Bytes b { sid, instance, source };
    u16(b, kelvin100(temperatureC));
    putU16(b, 0xFFFF); // set temperature
    b.push_back(0xFF);
    return b;
}

Bytes humidity130313(uint8_t sid, uint8_t instance, uint8_t source, double humidityPercent)
{
    Bytes b { sid, instance, source };
    i16(b, humidityPercent / 0.004);
    putU16(b, 0x7FFF); // set humidity
    b.push_back(0xFF);
    return b;
}

Bytes pressure130314(uint8_t sid, uint8_t instance, uint8_t source, double pressureHpa)
{
    Bytes b { sid, instance, source };
    i32(b, pressureHpa * 1000.0); // 0.1 Pa
    b.push_back(0xFF);
    return b;
}

Bytes heading127250(
    uint8_t sid, double headingDeg, double deviationDeg, double variationDeg, uint8_t reference)
{
    Bytes b { sid };
    u16(b, positiveRad10000(headingDeg));
    // Signed, unlike the heading, because deviation and variation may go either way: -2 degrees
    // gives -349. NaN marks a value as unknown, which is different from 0.
    i16(b, std::isnan(deviationDeg) ? NAN : rad10000(deviationDeg));
    i16(b, std::isnan(variationDeg) ? NAN : rad10000(variationDeg));
    b.push_back(uint8_t(0xFC | (reference & 3)));
    return b;
}

Bytes rateOfTurn127251(uint8_t sid, double degreesPerSecond)
{
    Bytes b { sid };
    // The unit is 3.125e-8 radians a second: one degree a second gives 558505.
    i32(b, degreesPerSecond * kRadPerDeg / 3.125e-8);
    b.insert(b.end(), 3, 0xFF);
    return b;
}

Bytes attitude127257(uint8_t sid, double yawDeg, double pitchDeg, double rollDeg)
{
    Bytes b { sid };
    // A signed field: a yaw beyond 180 degrees goes out as its negative equivalent.
    i16(b, rad10000(std::remainder(yawDeg, 360.0)));
    // Pitch and roll are not wrapped as yaw is. 180 degrees scales to 31416, which fits, and
    // beyond about 187.7 degrees i16 holds them at its limit.
    i16(b, rad10000(pitchDeg));
    i16(b, rad10000(rollDeg));
    b.push_back(0xFF);
    return b;
}

Bytes speed128259(uint8_t sid, double throughWaterMs, double overGroundMs)
{
    Bytes b { sid };
    u16(b, throughWaterMs * 100.0);
    u16(b, overGroundMs * 100.0);
    b.push_back(0); // paddle wheel
    putU16(b, 0xFFFF); // direction and reserved bits
    return b;
}

Bytes depth128267(uint8_t sid, double depthM, double offsetM)
{
    Bytes b { sid };
    u32(b, depthM * 100.0);
    // Millimetres in 16 bits, so an offset of 40 m would be held at 32.764 m.
    i16(b, offsetM * 1000.0);
    b.push_back(0xFF); // range not given
    return b;
}

Bytes position129025(double latitudeDeg, double longitudeDeg)
{
    Bytes b;
    // 180 degrees becomes 1.8e9, just inside a signed 32-bit field.
    i32(b, latitudeDeg * 1e7);
    i32(b, longitudeDeg * 1e7);
    return b;
}

Bytes cogSog129026(uint8_t sid, uint8_t reference, double cogDeg, double sogMs)
{
    Bytes b { sid, uint8_t(0xFC | (reference & 3)) };
    u16(b, positiveRad10000(cogDeg));
    u16(b, sogMs * 100.0);
    putU16(b, 0xFFFF);
    return b;
}

// The result has 43 bytes, more than a single 8-byte frame carries, and is returned in one piece.
Bytes gnssPosition129029(uint8_t sid, uint16_t daysSince1970, double secondsOfDay,
    double latitudeDeg, double longitudeDeg, double altitudeM, uint8_t method, uint8_t satellites,
    double hdop, double pdop)
{
    Bytes b { sid };
    putU16(b, daysSince1970);
    u32(b, secondsOfDay * 10000.0);
    // At this scale 180 degrees is 1.8e18, which a signed 64-bit field can hold, its limit being
    // about 9.2e18.
    i64(b, latitudeDeg * 1e16);
    i64(b, longitudeDeg * 1e16);
    i64(b, altitudeM * 1e6);
    // The system type is in the low four bits and the method in the high four: method 1 gives
    // 0x10.
    b.push_back(uint8_t(0 /* GPS */ | (method & 0x0F) << 4));
    b.push_back(0xFC); // integrity: none; reserved bits set
    b.push_back(satellites);
    i16(b, hdop * 100.0);
    i16(b, pdop * 100.0);
    i32(b, 0); // geoidal separation
    b.push_back(0); // no reference stations
    return b;
}

Bytes dops129539(uint8_t sid, uint8_t desiredMode, uint8_t actualMode, double hdop, double vdop)
{
    // The desired mode takes bits 0 to 2, the actual mode bits 3 to 5, and the top two are set: 3
    // and 3 give 0xDB.
    Bytes b { sid, uint8_t((desiredMode & 7) | (actualMode & 7) << 3 | 0xC0) };
    i16(b, hdop * 100.0);
    i16(b, vdop * 100.0);
    i16(b, NAN); // TDOP
    return b;
}

// Each satellite adds 12 bytes to the 3 at the start, so 18 of them (219 bytes) are the most that
// fit the 223 bytes of a fast packet.
Bytes satellites129540(uint8_t sid, const std::vector<Satellite> &satellites)
{
    Bytes b { sid, 0xFC, uint8_t(satellites.size()) };
    for (const auto &s : satellites) {
        b.push_back(s.prn);
        i16(b, rad10000(s.elevationDeg));
        u16(b, positiveRad10000(s.azimuthDeg));
        i16(b, s.snrDb * 100.0);
        i32(b, NAN); // range residuals
        b.push_back(uint8_t(0xF0 | (s.used ? 2 : 1))); // used / tracked
    }
    return b;
}

Bytes addressClaim60928(const gatewaylink::N2kName &name)
{
    Bytes b;
    putU64(b, name.pack());
    return b;
}

Bytes isoRequest59904(uint32_t pgn)
{
    // The low byte goes first: 126996, which is 0x01F014, becomes 14 F0 01.
    return { uint8_t(pgn), uint8_t(pgn >> 8), uint8_t(pgn >> 16) };
}

Bytes isoAcknowledgement59392(uint8_t control, uint8_t groupFunction, uint32_t pgn)
{
    return { control, groupFunction, 0xFF, 0xFF, 0xFF, uint8_t(pgn), uint8_t(pgn >> 8),
        uint8_t(pgn >> 16) };
}

// No count is sent, so a receiver gets it from the length: one byte for the group, then three for
// each number.
Bytes pgnList126464(uint8_t group, const std::vector<uint32_t> &pgns)
{
    Bytes b { group };
    for (uint32_t p : pgns) {
        b.push_back(uint8_t(p));
        b.push_back(uint8_t(p >> 8));
        b.push_back(uint8_t(p >> 16));
    }
    return b;
}

Bytes productInfo126996(const ProductInfo &info)
{
    Bytes b;
    putU16(b, info.n2kVersion);
    putU16(b, info.productCode);
    for (const auto *text :
        { &info.modelId, &info.softwareVersion, &info.modelVersion, &info.serialCode }) {
        // The padding keeps the fields behind the texts at the same offsets whatever the texts'
        // lengths.
        const auto t = paddedText(*text);
        b.insert(b.end(), t.begin(), t.end());
    }
    b.push_back(info.certificationLevel);
    b.push_back(info.loadEquivalency);
    return b;
}

Bytes configurationInfo126998(const std::array<std::string, 3> &texts)
{
    Bytes b;
    for (const auto &t : texts) {
        // Three texts of 70 bytes with two leading bytes each make 216 bytes, still within a fast
        // packet.
        const size_t n = std::min<size_t>(t.size(), 70);
        // The length counts itself and the type byte: "abc" gives 5, and an empty text gives 2.
        b.push_back(uint8_t(n + 2));
        b.push_back(1); // ASCII
        b.insert(b.end(), t.begin(), t.begin() + n);
    }
    return b;
}

Bytes gnssControl129538(uint8_t gnssMode, uint8_t dgnssMode)
{
    Bytes b;
    for (int i = 0; i < 4; ++i)
        putU16(b, 0xFFFF); // elevation, PDOP and SNR masks, PDOP switch
    b.push_back(uint8_t((gnssMode & 7) | (dgnssMode & 7) << 3 | 3 << 6));
    putU16(b, 0xFFFF); // maximum correction age
    putU32(b, 0x7FFFFFFF); // antenna altitude for 2-D mode
    b.push_back(0xFF); // its use
    return b;
}

// The manufacturer code has the low 11 bits to itself and must stay below 2048, or it would run
// into the reserved bits. The three parts together give 0x9CBB.
uint16_t makerHeader()
{
    // Manufacturer code 1211, the reserved bits set, industry group 4 (marine).
    return uint16_t(1211 | 0x1800 | 4 << 13);
}

namespace {

// The common start of the 126720 messages: the two header bytes and the function number, to which
// the callers append their own fields.
Bytes makerFunction(uint8_t function)
{
    Bytes b;
    putU16(b, makerHeader());
    b.push_back(function);
    return b;
}

} // namespace

// Splits the table over as many messages as it needs, each with the number of messages, its own
// index from 0 and its row count. A row takes 14 bytes, so a full message has 146.
std::vector<Bytes> pgnEnables126720(const std::vector<PgnEnable> &table)
{
    // Ten rows keep a message well inside the 223 bytes of a fast packet.
    constexpr size_t RowsPerMessage = 10;
    // Division rounded up: 25 rows give 3 messages. An empty table still gives one message, with a
    // row count of 0, so the answer is never missing.
    const size_t frames = std::max<size_t>(1, (table.size() + RowsPerMessage - 1) / RowsPerMessage);
    std::vector<Bytes> out;
    for (size_t f = 0; f < frames; ++f) {
        Bytes b = makerFunction(45);
        const size_t first = f * RowsPerMessage;
        // The last message takes what is left: with 25 rows the third starts at 20 and has 5. The
        // sizes are unsigned, so first is held to the table's size before the subtraction.
        const size_t rows = std::min(RowsPerMessage, table.size() - std::min(first, table.size()));
        b.push_back(uint8_t(frames));
        b.push_back(uint8_t(f));
        b.push_back(uint8_t(rows));
        for (size_t i = first; i < first + rows; ++i) {
            const PgnEnable &e = table[i];
            b.push_back(uint8_t(e.pgn));
            b.push_back(uint8_t(e.pgn >> 8));
            b.push_back(uint8_t(e.pgn >> 16));
            b.push_back(e.subId);
            b.push_back(uint8_t((e.priority & 0x0F) | (e.defaultPriority & 0x0F) << 4));
            putU32(b, e.intervalMs);
            putU32(b, e.defaultIntervalMs);
            b.push_back(e.access);
        }
        out.push_back(std::move(b));
    }
    return out;
}

Bytes attitudeOffsets126720(int16_t azimuth, int16_t pitch, int16_t roll)
{
    Bytes b = makerFunction(32);
    // The offsets come in the field's own units and need no scaling; the cast just keeps the bits
    // of a negative one.
    for (int16_t v : { azimuth, pitch, roll })
        putU16(b, uint16_t(v));
    return b;
}

Bytes temperatureOffset126720(uint8_t instance, int16_t offset)
{
    Bytes b = makerFunction(42);
    b.push_back(instance & 3);
    putU16(b, uint16_t(offset));
    return b;
}

Bytes speedCalibration126720(const std::vector<std::pair<uint16_t, uint16_t>> &points)
{
    Bytes b = makerFunction(41);
    // Each point adds 4 bytes to the 4 before it, so a fast packet has room for 54 points.
    b.push_back(uint8_t(points.size()));
    for (const auto &[frequency, speed] : points) {
        putU16(b, frequency);
        putU16(b, speed);
    }
    return b;
}

Bytes speedPulse65409(uint8_t sid, uint32_t durationMs, uint32_t pulses)
{
    // 0xFFFE and 0xFFFF are reserved for "not available".
    constexpr uint32_t Largest = 0xFFFD;
    Bytes b;
    putU16(b, makerHeader());
    b.push_back(sid);
    // Limited before the cast, which would otherwise turn 70000 into 4464.
    putU16(b, uint16_t(std::min(durationMs, Largest)));
    putU16(b, uint16_t(std::min(pulses, Largest)));
    b.push_back(0xFF); // reserved to the frame's end
    return b;
}

Bytes trueWindOption126720(uint8_t option)
{
    Bytes b = makerFunction(34);
    b.push_back(option & 3);
    return b;
}

Bytes selfTest130944(const std::vector<std::pair<uint8_t, uint8_t>> &results)
{
    Bytes b;
    putU16(b, makerHeader());
    b.push_back(0);
    b.push_back(uint8_t(results.size()));
    for (const auto &[test, result] : results) {
        b.push_back(test);
        b.push_back(result);
    }
    return b;
}

Bytes groupAcknowledge126208(
    uint32_t pgn, uint8_t pgnError, const std::vector<uint8_t> &parameterErrors)
{
    Bytes b { 2, uint8_t(pgn), uint8_t(pgn >> 8), uint8_t(pgn >> 16), uint8_t(pgnError & 0x0F),
        uint8_t(parameterErrors.size()) };
    // Packs two 4-bit errors into a byte, the earlier one in the low half: 1, 2, 3 become 0x21
    // 0x03. With an odd number the last high half is 0, and the count sent before tells the
    // receiver to ignore it.
    for (size_t k = 0; k < parameterErrors.size(); k += 2) {
        const uint8_t high = k + 1 < parameterErrors.size() ? parameterErrors[k + 1] : 0;
        b.push_back(uint8_t((parameterErrors[k] & 0x0F) | (high & 0x0F) << 4));
    }
    return b;
}

} // namespace n2kemu
