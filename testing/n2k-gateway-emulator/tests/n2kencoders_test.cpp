/*
 * Encodes known readings into message bodies and compares the bytes with numbers worked out by
 * hand. One parameterised test runs a table whose rows hold an encoded body, its expected length
 * and a function that picks fields out of it; the length is settled before a field is read.
 * Multi-byte fields lie low byte first, and 16-bit signed ones are read through a small cast
 * helper. A separate test at the end covers readings that are missing or do not fit their field.
 */
#include "n2kencoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace n2kemu;
using gatewaylink::getU16;
using gatewaylink::getU32;
using gatewaylink::getU64;

namespace {

// Takes the two bytes as getU16 does and reinterprets them as two's complement, so 0xFEFA reads as
// -262.
int16_t s16(const Bytes &b, size_t at)
{
    return int16_t(getU16(b, at));
}

} // namespace

// Each body checked field by field against the public layout, including the reserved bits
// that a receiving station tests before it takes a value.
struct EncoderCase
{
    const char *name;
    // Filled by calling the encoder while the table of cases is built, so the encoding is already
    // done when a test body starts.
    Bytes bytes;
    size_t length;
    // Indexes the body without bounds checks, so it may run only after the length has been found
    // right.
    std::function<void(const Bytes &)> check;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// EncoderCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EncoderCase &c, std::ostream *os)
{
    *os << c.name;
}

class Encoders : public testing::TestWithParam<EncoderCase>
{
};

TEST_P(Encoders, FieldsWhereTheLayoutPutsThem)
{
    const auto &c = GetParam();
    // ASSERT leaves the test on a wrong length, before the check could read past the end of a
    // short body.
    ASSERT_EQ(c.bytes.size(), c.length);
    c.check(c.bytes);
}

// The lambda at the end makes each row's name part of the test's name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Emulator, Encoders,
    testing::Values(
        EncoderCase { "WindApparent", windData130306(7, 10.0, 90.0, 2), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[0], 7);
                          EXPECT_EQ(getU16(b, 1), 1000);
                          // Angles are brought into one turn before scaling: the -90 degrees of
                          // the next row become 270, which is 4.7124 rad and gives 47124.
                          EXPECT_EQ(getU16(b, 3), 15708); // pi/2 in 0.0001 rad
                          EXPECT_EQ(b[5] & 7, 2);
                          // The reference takes 3 of the last 24 bits; the 21 left over must all
                          // be ones, which is 0x1FFFFF.
                          EXPECT_EQ((b[5] | b[6] << 8 | b[7] << 16) >> 3, 0x1FFFFF);
                      } },
        EncoderCase { "WindAngleWraps", windData130306(0, 1.0, -90.0, 0), 8,
                      [](const Bytes &b) { EXPECT_EQ(getU16(b, 3), 47124); } },
        EncoderCase { "Environment130310", environment130310(0, 14.2, 18.5, 1013.2), 8,
                      [](const Bytes &b) {
                          // Celsius goes out as kelvin in steps of 0.01: 14.2 + 273.15 = 287.35,
                          // hence 28735.
                          EXPECT_EQ(getU16(b, 1), 28735);
                          EXPECT_EQ(getU16(b, 3), 29165);
                          // This field counts whole hectopascals, so the .2 of 1013.2 is lost. PGN
                          // 130314 further down keeps it, in steps of 0.1 Pa: 1013200.
                          EXPECT_EQ(getU16(b, 5), 1013);
                          EXPECT_EQ(b[7], 0xFF);
                      } },
        EncoderCase { "Environment130311", environment130311(0, 1, 1, 18.5, 72.0, 1013.2), 8,
                      [](const Bytes &b) {
                          // The source shares its byte with another field, so the top two bits are
                          // masked off.
                          EXPECT_EQ(b[1] & 0x3F, 1);
                          EXPECT_EQ(getU16(b, 2), 29165);
                          // Humidity counts in steps of 0.004 percent: 72.0 / 0.004 = 18000.
                          EXPECT_EQ(s16(b, 4), 18000);
                          EXPECT_EQ(getU16(b, 6), 1013);
                      } },
        EncoderCase { "DewPoint130312", temperature130312(0, 0, 9, 13.3), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[2], 9);
                          EXPECT_EQ(getU16(b, 3), 28645);
                      } },
        EncoderCase { "Humidity130313", humidity130313(0, 0, 1, 72.0), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[2], 1);
                          EXPECT_EQ(s16(b, 3), 18000);
                      } },
        EncoderCase { "Pressure130314", pressure130314(0, 0, 0, 1013.2), 8,
                      [](const Bytes &b) { EXPECT_EQ(int32_t(getU32(b, 3)), 1013200); } },
        EncoderCase { "HeadingMagnetic", heading127250(0, 210.0, NAN, -1.5, 1), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU16(b, 1), 36652);
                          // The NAN passed as deviation has to arrive as the signed "not
                          // available" code, not as a zero deviation.
                          EXPECT_EQ(s16(b, 3), 0x7FFF); // no deviation
                          // -1.5 degrees is -0.02618 rad, or -261.8 steps of 0.0001; the expected
                          // -262 shows that the encoder rounds, where a plain cast would give
                          // -261.
                          EXPECT_EQ(s16(b, 5), -262);
                          EXPECT_EQ(b[7] & 3, 1);
                          EXPECT_EQ(b[7] >> 2, 63);
                      } },
        EncoderCase { "RateOfTurn", rateOfTurn127251(0, 0.5), 8,
                      [](const Bytes &b) {
                          // 0.5 degrees a second is 0.00872665 rad/s, and a step is 1/32 of a
                          // millionth of a rad/s: 0.00872665 * 32000000 = 279252.7, rounded up.
                          EXPECT_EQ(int32_t(getU32(b, 1)), 279253);
                          // The AND of the three bytes is 0xFF only if each of them is.
                          EXPECT_EQ(b[5] & b[6] & b[7], 0xFF);
                      } },
        EncoderCase { "Attitude", attitude127257(0, 0.0, 2.5, -4.0), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(s16(b, 3), 436);
                          EXPECT_EQ(s16(b, 5), -698);
                          EXPECT_EQ(b[7], 0xFF);
                      } },
        EncoderCase { "Speed", speed128259(0, 3.1, 3.4), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU16(b, 1), 310);
                          EXPECT_EQ(getU16(b, 3), 340);
                          EXPECT_EQ(getU16(b, 6), 0xFFFF);
                      } },
        EncoderCase { "Depth", depth128267(0, 10.0, -0.5), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU32(b, 1), 1000u);
                          // The offset has a finer step than the depth, 0.001 m against 0.01 m,
                          // and is signed, so -0.5 gives -500.
                          EXPECT_EQ(s16(b, 5), -500);
                          EXPECT_EQ(b[7], 0xFF);
                      } },
        EncoderCase { "PositionRapid", position129025(47.6211, -3.4628), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(int32_t(getU32(b, 0)), 476211000);
                          EXPECT_EQ(int32_t(getU32(b, 4)), -34628000);
                      } },
        EncoderCase { "CogSog", cogSog129026(0, 0, 205.0, 3.4), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[1] & 3, 0);
                          EXPECT_EQ(getU16(b, 2), 35779);
                          EXPECT_EQ(getU16(b, 4), 340);
                          EXPECT_EQ(getU16(b, 6), 0xFFFF);
                      } },
        EncoderCase { "GnssPosition", gnssPosition129029(0, 20000, 36000.5, 47.5, -3.25, 4.0, 2, 8, 0.9, 1.6), 43,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU16(b, 1), 20000);
                          EXPECT_EQ(getU32(b, 3), 360005000u);
                          // Latitude is scaled by 1e16. Both test positions, 47.5 and -3.25, are
                          // exact in binary, so an exact comparison holds even at this size.
                          EXPECT_EQ(int64_t(getU64(b, 7)), 475000000000000000LL);
                          EXPECT_EQ(int64_t(getU64(b, 15)), -32500000000000000LL);
                          EXPECT_EQ(b[31] >> 4, 2);
                          EXPECT_EQ(b[32] >> 2, 63);
                          EXPECT_EQ(b[33], 8);
                          EXPECT_EQ(s16(b, 34), 90);
                      } },
        EncoderCase { "Dops", dops129539(0, 3, 2, 0.9, 1.3), 8,
                      [](const Bytes &b) {
                          // Two modes of three bits each share this byte, and the two bits above
                          // them are reserved and must be ones. The row passes different modes, 3
                          // and 2, so a swap would show here.
                          EXPECT_EQ((b[1] >> 3) & 7, 2);
                          EXPECT_EQ(b[1] >> 6, 3);
                      } },
        EncoderCase { "Satellites", satellites129540(0, { { 2, 10, 0, 30, true }, { 5, 17, 37, 31, false } }), 27,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[1] >> 2, 63);
                          EXPECT_EQ(b[2], 2);
                          EXPECT_EQ(b[3], 2);
                          // Satellite records start at byte 3 and take 12 bytes each, so two of
                          // them make 3 + 2 * 12 = 27. The status is the last byte of a record, at
                          // 14 and 26, with its upper four bits set.
                          EXPECT_EQ(b[14], 0xF2); // used
                          EXPECT_EQ(b[26], 0xF1); // tracked
                      } },
        EncoderCase { "ProductInformation", productInfo126996({ 2100, 1701, "NWS-4", "1.2", "A", "S1", 1, 2 }), 134,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU16(b, 0), 2100);
                          EXPECT_EQ(getU16(b, 2), 1701);
                          EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 9), "NWS-4");
                          EXPECT_EQ(b[9], 0xFF);
                          // The first text fills 32 bytes, 4 to 35, so this is its last padding
                          // byte. Four such texts between 4 bytes of numbers and 2 closing bytes
                          // make 134.
                          EXPECT_EQ(b[35], 0xFF);
                          EXPECT_EQ(b[132], 1);
                          EXPECT_EQ(b[133], 2);
                      } },
        EncoderCase { "PgnList", pgnList126464(1, { 59904, 130306 }), 7,
                      [](const Bytes &b) {
                          EXPECT_EQ(b[0], 1);
                          EXPECT_EQ(b[1] | b[2] << 8 | b[3] << 16, 59904);
                          EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16, 130306);
                      } },
        EncoderCase { "ConfigurationInformation", configurationInfo126998({ "A", "", "BC" }), 9,
                      [](const Bytes &b) {
                          // A text's length byte counts itself and the type byte after it: "A"
                          // gives 3, the empty text 2 and "BC" 4, which add up to the 9 bytes
                          // expected.
                          EXPECT_EQ(b[0], 3);
                          EXPECT_EQ(b[1], 1);
                          EXPECT_EQ(b[2], 'A');
                          EXPECT_EQ(b[3], 2);
                          EXPECT_EQ(b[5], 4);
                      } },
        // The maker's header, the sequence id, the milliseconds counted over, the pulse count.
        EncoderCase { "SpeedPulse", speedPulse65409(41, 1000, 62), 8,
                      [](const Bytes &b) {
                          EXPECT_EQ(getU16(b, 0), makerHeader());
                          EXPECT_EQ(b[2], 41);
                          EXPECT_EQ(getU16(b, 3), 1000);
                          EXPECT_EQ(getU16(b, 5), 62);
                          EXPECT_EQ(b[7], 0xFF);
                      } },
        // A receiver drops a report with 0xFFFE or 0xFFFF in either field.
        EncoderCase { "SpeedPulseBeyondItsFields", speedPulse65409(0, 70000, 0x10000), 8,
                      [](const Bytes &b) {
                          // Values too large are capped, not cut to 16 bits: 70000 would otherwise
                          // arrive as a plausible 4464, and 0x10000 as 0.
                          EXPECT_EQ(getU16(b, 3), 0xFFFD);
                          EXPECT_EQ(getU16(b, 5), 0xFFFD);
                      } }),
    [](const auto &info) { return std::string(info.param.name); });

// Runs under the plain suite name, while the table's cases run as Emulator/Encoders, so a filter
// of Encoders.* picks this test alone.
TEST(Encoders, ValuesOutOfRangeStayBelowTheNotAvailableCodes)
{
    const auto b = speed128259(0, 1e6, -5.0);
    EXPECT_EQ(getU16(b, 1), 0xFFFD);
    // An unsigned field has no room for a negative speed, so -5.0 becomes 0 instead of wrapping to
    // a large number.
    EXPECT_EQ(getU16(b, 3), 0);
    const auto a = attitude127257(0, NAN, 1e9, -1e9);
    // NAN is the one input here that may yield the "not available" code; the huge angles beside it
    // stop short of it at 0x7FFC and -32767.
    EXPECT_EQ(s16(a, 1), 0x7FFF);
    EXPECT_EQ(s16(a, 3), 0x7FFC);
    EXPECT_EQ(s16(a, 5), -32767);
}
