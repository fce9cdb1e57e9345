// Heading, attitude, speed and depth decoders.

#include <fstream>
#include <functional>

#include "station2000/tests/decodertest.h"

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace navigation_test {

using namespace n2kunits;

namespace {

// Each role has its own node, so a row can show which fields of a shared message a sender may set:
// 127250 gives headings from Compass but a variation from Gps.
constexpr uint8_t Compass = RoleNodes::Compass, Gps = RoleNodes::Gps,
                  Attitude = RoleNodes::Attitude, WaterSpeedNode = RoleNodes::WaterSpeed,
                  Depth = RoleNodes::WaterDepth, Stranger = RoleNodes::Stranger;

using Check = std::function<void(Cn2kWxStationDataPrivate &)>;

// One decode with its expected outcome, used by the parameterised test below.
struct NavCase
{
    const char *name;
    uint32_t pgn;
    Frame frame;
    uint8_t sender;
    // EvPgnNotify is not listed, because the test derives it from kindBits. The elements live in
    // arrays tied to the static table, which copies of the row go on using.
    std::initializer_list<StationEvent> signalled;
    // Expected marks in slot 0 of pgnFlags, set even for a stranger's message; 0 where the frame
    // is dropped before it is marked.
    uint32_t kindBits;
    Check check;
};

// Has to share NavCase's namespace for GoogleTest to find it; it puts the row's name into failure
// messages.
void PrintTo(const NavCase &c, std::ostream *os)
{
    *os << c.name;
}

// Serves readings whose record holds a single number. Water speed and depth carry more fields, so
// their checks load the record themselves.
template <class G> double value(const G &r)
{
    return r.load().value.value;
}

// Angles count 0.0001 rad; 0xFFFF for the heading and 0x7FFF for the signed fields mean not
// available. Reference 0 is true and 1 magnetic, below six reserved bits that must be set.
Frame f127250(uint16_t heading, int16_t deviation, int16_t variation, uint8_t reference)
{
    return Frame().u8(0).u16(heading).i16(deviation).i16(variation).u8(uint8_t(0xFC | reference));
}
// The rate counts 0.03125e-6 rad/s, so 32000000 is 1 rad/s or 57.3 degrees per second. The three
// bytes after it are reserved and must be 0xFF.
Frame f127251(int32_t rate)
{
    return Frame().u8(0).i32(rate).u24(0xFFFFFF);
}
// Each angle is judged by itself and signalled only when available. 0x7FFC is still a value, as
// the row with all three angles shows, while 0x7FFF is none.
Frame f127257(int16_t yaw, int16_t pitch, int16_t roll)
{
    return Frame().u8(0).i16(yaw).i16(pitch).i16(roll).u8(0xFF);
}
// The variation occupies offsets 4 and 5, so a frame cut to five bytes holds half of it. It is
// stored unrounded, whereas 127250 turns the same -12 into -0.1 and -7 into 0.0.
Frame f127258(int16_t variation)
{
    return Frame().u8(0).u8(0xF1).u16(0).i16(variation).u16(0xFFFF);
}
// The two speeds belong to different roles: water goes to waterSpeed, ground to gpsSog. The marks
// follow the fields present, so a message with both sets both kinds even when a stranger sent it.
Frame f128259(uint8_t sequence, uint16_t water, uint16_t ground)
{
    return Frame().u8(sequence).u16(water).u16(ground).u8(0).u16(0xFFFF);
}
// Depth counts 0.01 m and offset 0.001 m. The default range 0xFF means not given; the row with
// 0x10 expects the whole message to be refused.
Frame f128267(uint8_t sequence, uint32_t depth, int16_t offset, uint8_t range = 0xFF)
{
    return Frame().u8(sequence).u32(depth).i16(offset).u8(range);
}

const NavCase navCases[] = {
    // 127250
    { "127250 true heading of a full turn is not wrapped", 127250,
        f127250(62820, 0x7FFF, 0x7FFF, 0), Compass, { EvHeadingTrue }, PGNKIND_COMPASS,
        [](auto &d) {
            // 62820 is 6.282 rad, or 359.9586 degrees, which rounds to 360.0. The true heading
            // keeps that, while the magnetic one in the next row wraps to 0.0.
            EXPECT_EQ(value(d.headingTrue), 360.0);
            EXPECT_EQ(value(d.headingMag), NO_DATA_DOUBLE);
        } },
    { "127250 magnetic heading of a full turn wraps", 127250, f127250(62820, 0x7FFF, 0x7FFF, 1),
        Compass, { EvHeadingMag }, PGNKIND_COMPASS,
        [](auto &d) {
            EXPECT_EQ(value(d.headingMag), 0.0);
            EXPECT_EQ(value(d.headingTrue), NO_DATA_DOUBLE); // no variation: nothing derived
        } },
    { "127250 deviation adds", 127250, f127250(10000, 1000, 0x7FFF, 0), Compass, { EvHeadingTrue },
        PGNKIND_COMPASS, [](auto &d) { EXPECT_EQ(value(d.headingTrue), 63.0); } }, // 57.3 + 5.73
    { "127250 variation from the GPS node", 127250, f127250(0xFFFF, 0x7FFF, -12, 1), Gps,
        { EvMagneticVar }, PGNKIND_COMPASS,
        [](auto &d) { EXPECT_EQ(value(d.magneticVar), -0.1); } },
    { "127250 small variation rounds to zero", 127250, f127250(0xFFFF, 0x7FFF, -7, 1), Gps,
        { EvMagneticVar }, PGNKIND_COMPASS, [](auto &d) { EXPECT_EQ(value(d.magneticVar), 0.0); } },
    { "127250 compass not GPS: headings but not the variation", 127250,
        f127250(10000, 0x7FFF, 1000, 1), Compass, { EvHeadingMag }, PGNKIND_COMPASS,
        [](auto &d) {
            EXPECT_EQ(value(d.headingMag), 57.3);
            // The variation is rounded before it is added: 1000 gives 5.73, used as 5.7. The true
            // heading is stored although the row lists just EvHeadingMag.
            EXPECT_EQ(value(d.headingTrue), wrap360(57.3 + 5.7)); // this message's variation
            // The sender lacks the GPS role, so its variation serves this message and is not kept
            // for the station.
            EXPECT_EQ(value(d.magneticVar), NO_DATA_DOUBLE);
        } },
    { "127250 reference 2 stores nothing", 127250, f127250(10000, 0, 0, 2), Compass, {},
        PGNKIND_COMPASS, nullptr },
    { "127250 from a stranger", 127250, f127250(10000, 0, 0, 0), Stranger, {}, PGNKIND_COMPASS,
        nullptr },
    { "127250 reserved bits wrong", 127250, Frame().u8(0).u16(1).i16(0).i16(0).u8(0x00), Compass,
        {}, 0, nullptr },
    { "127250 seven bytes", 127250, f127250(10000, 0, 0, 0).truncated(7), Compass, {}, 0, nullptr },
    // 127251
    { "127251 rate", 127251, f127251(32000000), Attitude, { EvRateOfTurn }, PGNKIND_ATTITUDE,
        [](auto &d) { EXPECT_DOUBLE_EQ(value(d.rateOfTurn), 32000000 * 0.03125 * 1e-6 * 57.3); } },
    { "127251 negative rate", 127251, f127251(-3200), Attitude, { EvRateOfTurn }, PGNKIND_ATTITUDE,
        [](auto &d) { EXPECT_LT(value(d.rateOfTurn), 0.0); } },
    { "127251 not available", 127251, f127251(0x7FFFFFFD), Attitude, {}, PGNKIND_ATTITUDE,
        nullptr },
    { "127251 reserved bytes wrong", 127251, Frame().u8(0).i32(100).u24(0), Attitude, {},
        PGNKIND_ATTITUDE, nullptr },
    { "127251 from a stranger", 127251, f127251(100), Stranger, {}, PGNKIND_ATTITUDE, nullptr },
    // 127257
    { "127257 pitch only", 127257, f127257(0x7FFF, 0x0100, 0x7FFF), Attitude, { EvPitch },
        PGNKIND_ATTITUDE,
        [](auto &d) {
            // 0x0100 is 256, and 256 * 0.0001 * 57.3 = 1.46688; attitude angles are not rounded to
            // one decimal.
            EXPECT_DOUBLE_EQ(value(d.pitch), 1.46688);
            EXPECT_EQ(value(d.yaw), NO_DATA_DOUBLE);
        } },
    { "127257 all three", 127257, f127257(100, -200, 0x7FFC), Attitude, { EvYaw, EvPitch, EvRoll },
        PGNKIND_ATTITUDE, [](auto &d) { EXPECT_DOUBLE_EQ(value(d.pitch), degrees(-200)); } },
    { "127257 reserved byte wrong", 127257, Frame().u8(0).i16(1).i16(1).i16(1).u8(0), Attitude, {},
        PGNKIND_ATTITUDE, nullptr },
    { "127257 from a stranger", 127257, f127257(1, 1, 1), Stranger, {}, PGNKIND_ATTITUDE, nullptr },
    // 127258
    { "127258 variation is not rounded", 127258, f127258(-12), Gps, { EvMagneticVar }, PGNKIND_GPS,
        [](auto &d) { EXPECT_DOUBLE_EQ(value(d.magneticVar), degrees(-12)); } },
    { "127258 reserved nibble wrong", 127258, Frame().u8(0).u8(0x01).u16(0).i16(5), Gps, {},
        PGNKIND_GPS, nullptr },
    { "127258 five bytes", 127258, f127258(5).truncated(5), Gps, {}, PGNKIND_GPS, nullptr },
    // 128259
    { "128259 through water", 128259, f128259(7, 500, 0xFFFF), WaterSpeedNode, { EvWaterSpeed },
        PGNKIND_WATERSPEED,
        [](auto &d) {
            const auto s = d.waterSpeed.load().value;
            EXPECT_DOUBLE_EQ(s.speed.value, 9.7192225);
            EXPECT_EQ(s.sequenceId, 7);
        } },
    { "128259 ground only from the GPS node", 128259, f128259(7, 0xFFFF, 500), Gps, { EvGpsSog },
        PGNKIND_GPS, [](auto &d) { EXPECT_DOUBLE_EQ(value(d.gpsSog), 9.7192225); } },
    { "128259 both from a stranger", 128259, f128259(7, 500, 500), Stranger, {},
        PGNKIND_WATERSPEED | PGNKIND_GPS, nullptr },
    { "128259 direction bits set", 128259, Frame().u8(0).u16(5).u16(5).u8(0).u16(0xFFFE),
        WaterSpeedNode, {}, 0, nullptr },
    // 128267
    { "128267 depth and offset", 128267, f128267(3, 1000, -500), Depth, { EvWaterDepth },
        PGNKIND_WATERDEPTH,
        [](auto &d) {
            const auto r = d.waterDepth.load().value;
            // Both bits are set: one for the depth, one for the offset.
            EXPECT_EQ(r.validBits, 3u);
            // The offset is already included: 1000 * 0.01 - 500 * 0.001 = 9.5.
            EXPECT_DOUBLE_EQ(r.depthMetres, 9.5);
            // The feet come from the corrected depth, 9.5 m, not from the raw 10 m.
            EXPECT_NEAR(r.depthFeet, 31.167979, 1e-6);
            EXPECT_DOUBLE_EQ(r.offsetMetres, -0.5);
            EXPECT_EQ(r.sequenceId, 3);
        } },
    { "128267 range given", 128267, f128267(3, 1000, -500, 0x10), Depth, {}, PGNKIND_WATERDEPTH,
        [](auto &d) { EXPECT_EQ(d.waterDepth.load().value.depthMetres, NO_DATA_DOUBLE); } },
    { "128267 from a stranger", 128267, f128267(3, 1000, -500), Stranger, {}, PGNKIND_WATERDEPTH,
        nullptr },
    { "128267 nothing available", 128267, f128267(3, 0xFFFFFFFE, 0x7FFD), Depth, {},
        PGNKIND_WATERDEPTH, nullptr },
    { "128267 seven bytes", 128267, f128267(3, 1000, 0).truncated(7), Depth, {}, PGNKIND_WATERDEPTH,
        nullptr },
};

class NavigationDecoder : public DecoderFixture<::testing::TestWithParam<NavCase>>
{
};

// Decodes one row and checks the three effects a message can have: signals, marks and stored
// values.
TEST_P(NavigationDecoder, StoresSignalsAndMarks)
{
    const NavCase &c = GetParam();
    // Without this no EvPgnNotify could be expected below, and the marks are part of what each row
    // checks.
    station.EnablePgnNotification(true);
    // Refused frames must return true as well; the refusal shows in the signals and marks.
    ASSERT_TRUE(access.decode(c.pgn, c.sender, c.frame));
    auto expected = signals(c.signalled);
    if (c.kindBits)
        expected.set(EvPgnNotify);
    // Equality of the full sets also catches signals that the row does not list.
    EXPECT_EQ(access.takeSignals(), expected);
    const auto flags = d.pgnFlags.load();
    EXPECT_EQ(flags[0].kindBits, c.kindBits);
    if (c.check)
        c.check(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, NavigationDecoder, ::testing::ValuesIn(navCases));

using Navigation = DecoderFixture<>;

TEST_F(Navigation, TrueHeadingUsesTheVariationOfTheSameMessageWhenTheCompassIsAlsoTheGps)
{
    const T_ADDRESSCLAIM_DATA compass = RoleNodes::node(Compass);
    // Gives the compass node the GPS role too, so one message may now set both the heading and the
    // station's variation.
    station.SetSensor(&compass, RoleGps);
    ASSERT_TRUE(access.decode(127250, Compass, f127250(10000, 0x7FFF, -1000, 1)));
    EXPECT_EQ(value(d.headingMag), 57.3);
    EXPECT_EQ(value(d.magneticVar), -5.7);
    // 57.3 - 5.7 = 51.6, from the variation that arrived in this same frame.
    EXPECT_EQ(value(d.headingTrue), wrap360(57.3 - 5.7));
    // The derived true heading raises no signal of its own, and EvPgnNotify is absent because this
    // test does not enable notification.
    EXPECT_EQ(access.takeSignals(), signals({ EvMagneticVar, EvHeadingMag }));
}

TEST_F(Navigation, InvalidHeadingFrameGoesToTheErrorLog)
{
    // Three bytes are too few for 127250. The log shows them as upper-case hex in frame order,
    // without separators.
    ASSERT_TRUE(access.decode(127250, Compass, Frame().u8(0x01).u8(0xA0).u8(0xFF)));
    std::ifstream log(errorLog());
    std::string line, last;
    // The log can hold lines of earlier tests; the newest entry is the last one.
    while (std::getline(log, line))
        last = line;
    EXPECT_NE(last.find(" PGN 127250 Invalid Data: (01A0FF)"), std::string::npos) << last;
}

// A message that marks the depth not available must not leave the older depth looking new.
TEST_F(Navigation, DepthNotAvailableClearsItsValidBitButKeepsTheOffset)
{
    ASSERT_TRUE(access.decode(128267, Depth, f128267(3, 1000, -500)));
    // Drops the first message's signals, so that the next check sees those of the second alone.
    access.takeSignals();
    ASSERT_TRUE(access.decode(128267, Depth, f128267(4, 0xFFFFFFFF, 250)));
    EXPECT_EQ(access.takeSignals(), signals({ EvWaterDepth }));
    auto r = d.waterDepth.load().value;
    EXPECT_EQ(r.validBits, uint32_t(T_N2KWATERDEPTH::OffsetValid));
    EXPECT_DOUBLE_EQ(r.offsetMetres, 0.25);
    EXPECT_EQ(r.sequenceId, 3); // the depth fields stay as they were
    // Still the old 10 m with the old offset; the new offset 0.25 is not applied to it afterwards.
    EXPECT_DOUBLE_EQ(r.depthMetres, 9.5);

    ASSERT_TRUE(access.decode(128267, Depth, f128267(5, 2000, 0x7FFF)));
    r = d.waterDepth.load().value;
    // The reverse case: an offset that is not available loses its valid bit.
    EXPECT_EQ(r.validBits, uint32_t(T_N2KWATERDEPTH::DepthValid));
    // 2000 * 0.01 = 20.0, so the 0.25 m from the message before is not added.
    EXPECT_DOUBLE_EQ(r.depthMetres, 20.0);
}

TEST_F(Navigation, ClearOffsetInfoLeavesTheDepthAlone)
{
    ASSERT_TRUE(access.decode(128267, Depth, f128267(3, 1000, -500)));
    // Removes the offset and its valid bit after both were stored.
    station.ClearOffsetInfo(1);
    const auto r = d.waterDepth.load().value;
    EXPECT_EQ(r.validBits, uint32_t(T_N2KWATERDEPTH::DepthValid));
    EXPECT_EQ(r.offsetMetres, NO_DATA_DOUBLE);
    // The depth keeps the -0.5 m that went into it when it was decoded and does not return to
    // 10.0.
    EXPECT_DOUBLE_EQ(r.depthMetres, 9.5);
}

} // namespace

} // namespace navigation_test
