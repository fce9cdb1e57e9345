// GNSS decoders; the multi-frame messages arrive reassembled.

#include <fstream>
#include <functional>

#include "station2000/tests/decodertest.h"

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace gnss_test {

using namespace n2kunits;

namespace {

// Sender addresses for the rows. 129538 is accepted here from Current and not from Gps, while the
// other messages that store something come from Gps; Stranger stands for a node whose data must
// not be stored.
constexpr uint8_t Gps = RoleNodes::Gps, Current = RoleNodes::Current,
                  Stranger = RoleNodes::Stranger;

using Check = std::function<void(Cn2kWxStationDataPrivate &)>;

// One row of the table: a frame with its sender, and what decoding it must leave behind. A row
// that expects a rejection has an empty signal list and usually no check.
struct GnssCase
{
    const char *name;
    uint32_t pgn;
    Frame frame;
    uint8_t sender;
    // Leaves out EvPgnNotify, which the test adds itself. An initializer_list does not own its
    // elements, so the copies of a row still point at arrays that live as long as the static
    // table; a row built inside a function would leave them dangling.
    std::initializer_list<StationEvent> signalled;
    // Expected marks in slot 0 of pgnFlags. A nonzero value also makes the test expect
    // EvPgnNotify; 0 means that the frame must cause no notification.
    uint32_t kindBits;
    // Looks at the stored values after the decode; nullptr where signals and marks say enough.
    Check check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GnssCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const GnssCase &c, std::ostream *os)
{
    *os << c.name;
}

// Both values count 1e-7 degree, so 603000000 is 60.3 and -20000000 is -2.0.
Frame f129025(int32_t latitude, int32_t longitude)
{
    return Frame().i32(latitude).i32(longitude);
}
// The reference fills the low two bits and the six reserved bits above it are set, as the decoder
// requires. Course counts 0.0001 rad and speed 0.01 m/s; 0xFFFF marks either as not available.
Frame f129026(uint8_t reference, uint16_t course, uint16_t speed)
{
    return Frame().u8(0).u8(uint8_t(0xFC | reference)).u16(course).u16(speed).u16(0xFFFF);
}
// 129029 as reassembled: 43 bytes without reference stations.
Frame f129029(int64_t latitude, int64_t longitude, uint8_t method, uint8_t reserved = 0xFC)
{
    Frame f;
    f.u8(1).u16(20000).u32(0).i64(latitude).i64(longitude).i64(0);
    // The method sits in the high nibble, so method 2 gives 0x21. That byte is at offset 31 and
    // the reserved bits follow at offset 32, which is why a frame cut to 32 bytes has a method but
    // cannot pass as a position.
    f.u8(uint8_t(method << 4 | 0x1)).u8(reserved).u8(9).i16(90).i16(150).i32(0).u8(0);
    return f;
}
// The modes byte is at offset 8 and holds the GNSS mode in bits 0 to 2 and the DGNSS mode in bits
// 3 to 5; 7 in either field means no value, so 0x3F sets neither. The altitude takes offsets 11 to
// 14 and the switch offset 15. Cutting to 12 bytes therefore keeps the modes but just one byte of
// the altitude.
Frame f129538(uint8_t modes, int32_t altitude, uint8_t switch2D)
{
    return Frame().u8(0).fill(7, 0).u8(modes).u16(0).i32(altitude).u8(uint8_t(0xFC | switch2D));
}
// The actual mode is in bits 3 to 5 below two reserved bits that must be set: mode 2 gives 0xD3.
// The row with a bare 0x10 carries the same actual mode but fails on the reserved bits.
Frame f129539(uint8_t actualMode)
{
    return Frame().u8(0).u8(uint8_t(0xC0 | actualMode << 3 | 3)).i16(100).i16(100).i16(100);
}
// 129540 as reassembled: a satellite record per status byte.
Frame f129540(std::initializer_list<uint8_t> statuses, int inView = -1, uint8_t reserved = 0xFC)
{
    Frame f;
    f.u8(0).u8(reserved).u8(uint8_t(inView < 0 ? int(statuses.size()) : inView));
    uint8_t prn = 1;
    for (uint8_t status : statuses)
        f.u8(prn++).i16(1000).u16(20000).u16(4000).i32(0).u8(status);
    return f;
}

// Rejection has two grades. A stranger's GPS message still sets PGNKIND_GPS but stores nothing,
// whereas a 129025 or 129026 of seven bytes sets no mark at all. 129538, 129539 and 129033 expect
// no marks even when something is stored.
const GnssCase gnssCases[] = {
    // 129025
    { "129025 position", 129025, f129025(603000000, -20000000), Gps, { EvGpsPosition }, PGNKIND_GPS,
        [](auto &d) {
            const auto p = d.gpsPosition.load().value;
            EXPECT_DOUBLE_EQ(p.latitude.value, 60.3);
            EXPECT_DOUBLE_EQ(p.longitude.value, -2.0);
            // 129025 stamps the latitude with a time; the 129029 row below expects that time to
            // stay 0.
            EXPECT_NE(p.latitude.time, 0u);
        } },
    { "129025 latitude not available", 129025, f129025(0x7FFFFFFF, 10000000), Gps,
        { EvGpsPosition }, PGNKIND_GPS,
        [](auto &d) {
            const auto p = d.gpsPosition.load().value;
            // One missing coordinate does not hold back the other: the event is still signalled.
            // The next row shows that 0x7FFFFFFE and 0x7FFFFFFD count as missing too, and that
            // nothing is signalled when both are.
            EXPECT_EQ(p.latitude.value, NO_DATA_DOUBLE);
            EXPECT_DOUBLE_EQ(p.longitude.value, 1.0);
        } },
    { "129025 neither available", 129025, f129025(0x7FFFFFFE, 0x7FFFFFFD), Gps, {}, PGNKIND_GPS,
        nullptr },
    { "129025 from a stranger", 129025, f129025(1, 1), Stranger, {}, PGNKIND_GPS, nullptr },
    { "129025 seven bytes", 129025, f129025(1, 1).truncated(7), Gps, {}, 0, nullptr },
    // 129026
    { "129026 magnetic course and speed", 129026, f129026(1, 10000, 500), Gps,
        { EvGpsCog, EvGpsSog }, PGNKIND_GPS,
        [](auto &d) {
            const auto c = d.gpsCog.load().value;
            // 10000 * 0.0001 rad is 1 rad, converted with the rounded factor 57.3.
            EXPECT_DOUBLE_EQ(c.magnetic.value, 57.3);
            EXPECT_EQ(c.trueNorth.value, NO_DATA_DOUBLE);
            // 500 * 0.01 m/s is 5 m/s, times 1.9438445 for knots.
            EXPECT_DOUBLE_EQ(d.gpsSog.load().value.value, 9.7192225);
        } },
    { "129026 true course before any variation", 129026, f129026(0, 10000, 0xFFFF), Gps,
        { EvGpsCog }, PGNKIND_GPS,
        [](auto &d) {
            const auto c = d.gpsCog.load().value;
            EXPECT_DOUBLE_EQ(c.trueNorth.value, 57.3);
            // The magnetic course can be derived only from a known variation, and this station has
            // not received one. TrueCourseGivesMagneticOnceAVariationIsKnown covers the other
            // case.
            EXPECT_EQ(c.magnetic.value, NO_DATA_DOUBLE);
        } },
    { "129026 reference 2", 129026, f129026(2, 10000, 500), Gps, {}, PGNKIND_GPS, nullptr },
    { "129026 reserved bytes wrong", 129026, Frame().u8(0).u8(0).u16(1).u16(1).u16(0), Gps, {},
        PGNKIND_GPS, nullptr },
    { "129026 from a stranger", 129026, f129026(0, 10000, 500), Stranger, {}, PGNKIND_GPS,
        nullptr },
    { "129026 seven bytes", 129026, f129026(0, 10000, 500).truncated(7), Gps, {}, 0, nullptr },
    // 129029
    { "129029 position", 129029, f129029(603000000000000000LL, -20000000000000000LL, 2), Gps,
        { EvGpsPosition }, PGNKIND_GPS,
        [](auto &d) {
            const auto p = d.gpsPosition.load().value;
            // The 64-bit fields count 1e-16 degree: 603000000000000000 is 60.3.
            EXPECT_DOUBLE_EQ(p.latitude.value, 60.3);
            EXPECT_DOUBLE_EQ(p.longitude.value, -2.0);
            EXPECT_EQ(p.latitude.time, 0u);
            EXPECT_EQ(p.method.value, 2);
        } },
    { "129029 of 32 bytes", 129029, f129029(1, 1, 1).truncated(32), Gps, {}, PGNKIND_GPS, nullptr },
    { "129029 reserved bits wrong", 129029, f129029(1, 1, 1, 0xF8), Gps, {}, PGNKIND_GPS, nullptr },
    { "129029 neither available", 129029, f129029(0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFDLL, 1),
        Gps, {}, PGNKIND_GPS, nullptr },
    { "129029 from a stranger", 129029, f129029(1, 1, 1), Stranger, {}, PGNKIND_GPS, nullptr },
    // 129538
    { "129538 of 12 bytes: options only", 129538, f129538(0x02 | 0x38, 0, 0).truncated(12), Current,
        { EvSettingsOption }, 0,
        [](auto &d) {
            const auto o = d.options.load().value;
            // The modes byte is 0x3A: GNSS mode 2, and DGNSS mode 7, which earns no valid bit.
            EXPECT_EQ(o.validBits, uint32_t(T_N2KOPTIONS::GnssModeValid));
            EXPECT_EQ(o.gnssMode, 2);
            // 999999 is the no-value mark here; the single altitude byte left in the frame must
            // not be used.
            EXPECT_EQ(d.altitude.load().value.altitude, 999999);
        } },
    { "129538 DGNSS mode 1 is stored as 2", 129538, f129538(0x00 | 1 << 3, 0, 0).truncated(12),
        Current, { EvSettingsOption }, 0,
        [](auto &d) {
            const auto o = d.options.load().value;
            // The modes byte is 0x08, so the GNSS mode is 0, and that sets no valid bit either.
            EXPECT_EQ(o.validBits, uint32_t(T_N2KOPTIONS::DgnssModeValid));
            EXPECT_EQ(o.dgnssMode, 2);
        } },
    { "129538 altitude and switch 1", 129538, f129538(0x3F, 12345, 1), Current,
        { EvSettingsAltitude }, 0,
        [](auto &d) {
            const auto a = d.altitude.load().value;
            // The raw altitude is divided by ten and the rest dropped: 12345 gives 1234. The
            // negative row shows -1234, where rounding down would give -1235.
            EXPECT_EQ(a.altitude, 1234);
            EXPECT_EQ(a.switch2D, 1);
            EXPECT_EQ(a.pressureSetting, 999999);
        } },
    { "129538 altitude and switch 3", 129538, f129538(0x3F, 12345, 3), Current,
        { EvSettingsAltitude }, 0,
        [](auto &d) {
            EXPECT_EQ(d.altitude.load().value.altitude, 1234);
            // Switch value 3 is stored as 254, and the altitude beside it is still accepted.
            EXPECT_EQ(d.altitude.load().value.switch2D, 254);
        } },
    { "129538 negative altitude truncates toward zero", 129538, f129538(0x3F, -12345, 0), Current,
        { EvSettingsAltitude }, 0,
        [](auto &d) { EXPECT_EQ(d.altitude.load().value.altitude, -1234); } },
    { "129538 switch only", 129538, f129538(0x3F, 0x7FFFFFFF, 0), Current, { EvSettingsAltitude },
        0, [](auto &d) { EXPECT_EQ(d.altitude.load().value.altitude, 999999); } },
    { "129538 from the GPS node", 129538, f129538(0x02, 12345, 1), Gps, {}, 0, nullptr },
    // 129539
    { "129539 3-D", 129539, f129539(2), Gps, { EvGpsMode }, 0,
        [](auto &d) { EXPECT_EQ(d.gpsMode.load().value.value, 2); } },
    { "129539 mode 3", 129539, f129539(3), Gps, {}, 0, nullptr },
    { "129539 reserved bits wrong", 129539, Frame().u8(0).u8(0x10), Gps, {}, 0, nullptr },
    { "129539 from a stranger", 129539, f129539(1), Stranger, {}, 0, nullptr },
    // 129540
    { "129540 satellites", 129540, f129540({ 0xF2, 0xF5, 0xF0, 0xF1 }), Gps,
        { EvGpsSatsInView, EvGpsSatsUsed }, PGNKIND_GPS,
        [](auto &d) {
            EXPECT_EQ(d.gpsSatsInView.load().value.value, 4);
            // The low nibble of the status decides: 2 and 5 count as used, 0 and 1 do not.
            EXPECT_EQ(d.gpsSatsUsed.load().value.value, 2);
        } },
    { "129540 no satellites", 129540, f129540({}), Gps, { EvGpsSatsInView, EvGpsSatsUsed },
        PGNKIND_GPS,
        [](auto &d) {
            // An empty list is valid data: zero is stored and signalled, unlike the rejected
            // frames below, which leave NO_DATA_VALUE.
            EXPECT_EQ(d.gpsSatsInView.load().value.value, 0);
            EXPECT_EQ(d.gpsSatsUsed.load().value.value, 0);
        } },
    { "129540 third status beyond the message", 129540,
        f129540({ 0xF2, 0xF2, 0xF2 }).truncated(3 + 12 * 2 + 11), Gps, {}, PGNKIND_GPS,
        [](auto &d) { EXPECT_EQ(d.gpsSatsInView.load().value.value, NO_DATA_VALUE); } },
    { "129540 status with a wrong upper nibble", 129540, f129540({ 0xF2, 0x02 }), Gps, {},
        PGNKIND_GPS, nullptr },
    { "129540 reserved bits wrong", 129540, f129540({ 0xF2 }, -1, 0x00), Gps, {}, PGNKIND_GPS,
        nullptr },
    { "129540 count 254", 129540, f129540({}, 254), Gps, {}, PGNKIND_GPS, nullptr },
    { "129540 from a stranger", 129540, f129540({ 0xF2 }), Stranger, {}, PGNKIND_GPS, nullptr },
    // 129541, 129033
    { "129541 marks only", 129541, Frame().fill(30, 0), Gps, {}, PGNKIND_GPS, nullptr },
    { "129033 nothing", 129033, Frame().u16(20000).u32(0).i16(60), Gps, {}, 0, nullptr },
};

class GnssDecoder : public DecoderFixture<::testing::TestWithParam<GnssCase>>
{
};

// Sends one row's frame through decode, then compares signals, marks and stored values with the
// row.
TEST_P(GnssDecoder, StoresSignalsAndMarks)
{
    const GnssCase &c = GetParam();
    // Must come before the decode, since rows with kind bits expect EvPgnNotify as well.
    station.EnablePgnNotification(true);
    // True is expected for rejected frames too, so the result does not tell whether anything was
    // stored.
    ASSERT_TRUE(access.decode(c.pgn, c.sender, c.frame));
    auto expected = signals(c.signalled);
    if (c.kindBits)
        expected.set(EvPgnNotify);
    // Compares whole sets, so an extra signal fails the row just as a missing one does.
    EXPECT_EQ(access.takeSignals(), expected);
    EXPECT_EQ(d.pgnFlags.load()[0].kindBits, c.kindBits);
    // Calling an empty std::function would throw std::bad_function_call.
    if (c.check)
        c.check(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, GnssDecoder, ::testing::ValuesIn(gnssCases));

using Gnss = DecoderFixture<>;

TEST_F(Gnss, TrueCourseGivesMagneticOnceAVariationIsKnown)
{
    // Sets a variation of 1000 * 0.0001 * 57.3 = 5.73 degrees, and has to precede the course that
    // uses it.
    ASSERT_TRUE(access.decode(127258, Gps, Frame().u8(0).u8(0xF1).u16(0).i16(1000)));
    ASSERT_TRUE(access.decode(129026, Gps, f129026(0, 1000, 0xFFFF)));
    const auto c = d.gpsCog.load().value;
    EXPECT_DOUBLE_EQ(c.trueNorth.value, 5.73);
    // Magnetic is true minus variation, here 0.
    EXPECT_DOUBLE_EQ(c.magnetic.value, wrap360(5.73 - 5.73));
}

TEST_F(Gnss, BadSatelliteIsLoggedOnce)
{
    const std::string path = errorLog();
    // Reopens the file on each call to count from its start. A line adds at most one, however
    // often the text occurs in it.
    auto lines = [&] {
        std::ifstream log(path);
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.find("PGN 129540 Invalid Data: (") != std::string::npos;
        return n;
    };
    // The log may already hold such lines, for example from the table's bad 129540 rows, so only
    // the increase counts.
    const int before = lines();
    // Three bad statuses in one message must give one log line, not three.
    ASSERT_TRUE(access.decode(129540, Gps, f129540({ 0x02, 0x02, 0x02 })));
    EXPECT_EQ(lines(), before + 1);
}

} // namespace

} // namespace gnss_test
