// Temperature, humidity and pressure decoders.

#include <functional>

#include "station2000/tests/decodertest.h"

namespace {

// Checks how the weather PGNs turn raw frame fields into stored temperatures, humidity and
// pressure, and which sender may supply each. The builder functions lay out one frame per PGN, and
// a table pairs such frames with a sender, the signals expected, the notification marks and an
// optional look at the stored values. One parameterised test runs every row on a fresh station
// with PGN notification on. A separate test sends the same quantity through two PGNs and expects
// the later one to win.
constexpr uint8_t Weather = RoleNodes::Weather, WaterTemp = RoleNodes::WaterTemp,
                  Stranger = RoleNodes::Stranger;
constexpr uint16_t K20 = 29315; // 20.00 C in 0.01 K
constexpr uint16_t K10 = 28315; // 10.00 C

using Check = std::function<void(Cn2kWxStationDataPrivate &)>;

// One row of the table. A row expecting no signal and no marks still runs in full, and so proves
// that the frame was ignored.
struct EnvCase
{
    const char *name;
    uint32_t pgn;
    Frame frame;
    uint8_t sender;
    // Leave EvPgnNotify out: the test adds it when kindBits is not 0. The list does not own its
    // events; copies of a row refer to the ones that live as long as envCases.
    std::initializer_list<StationEvent> signalled;
    // Zero means that no flag slot may be taken. The marks follow the kinds of data in the frame,
    // not whether the sender was accepted: a stranger's 130311 signals nothing but still marks
    // PGNKIND_WEATHER.
    uint32_t kindBits; // marked for the sender while PGN notification is on
    // Looks at the stored values after the signals and marks have been compared; nullptr leaves
    // this step out.
    Check check;
};

// GoogleTest finds this by argument lookup and prints the case name on a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const EnvCase &c, std::ostream *os)
{
    *os << c.name;
}

// Unwraps two levels, the sourced record and the timed value in it. Water temperature has one
// level less, so its checks read load().value directly.
double value(const Guarded<Sourced<T_N2KDDATA>> &r)
{
    return r.load().value.value;
}

// Scaling to double is not exact, so 29315 * 0.01 - 273.15 may miss 20.0 by a rounding error.
void near(double actual, double expected)
{
    EXPECT_NEAR(actual, expected, 1e-9);
}

// Eight bytes when whole. The reserved byte can be set because the decoder ignores the frame when
// it is 0xFE instead of 0xFF.
Frame f130310(uint16_t water, uint16_t air, uint16_t pressure, uint8_t reserved = 0xFF)
{
    return Frame().u8(0).u16(water).u16(air).u16(pressure).u8(reserved);
}
// The second byte holds the temperature source in its low six bits and the humidity source in the
// top two, so 0x40 sets humidity source 1. Air temperature (1) gives 0x41, sea temperature (0)
// gives 0x40.
Frame f130311(uint8_t tempSource, uint16_t temp, int16_t humidity, uint16_t pressure)
{
    return Frame().u8(0).u8(uint8_t(0x40 | tempSource)).u16(temp).i16(humidity).u16(pressure);
}
// The second temperature, the set one, is sent as not available; the tests are about the actual
// reading.
Frame f130312(uint8_t source, uint16_t temp)
{
    return Frame().u8(0).u8(0).u8(source).u16(temp).u16(0xFFFF).u8(0xFF);
}
Frame f130313(uint8_t source, int16_t humidity)
{
    return Frame().u8(0).u8(0).u8(source).i16(humidity).i16(0x7FFF).u8(0xFF);
}
// The raw pressure counts tenths of a pascal, so 1013250 is 101325 Pa and is stored as 1.01325.
Frame f130314(uint8_t source, int32_t pressure)
{
    return Frame().u8(0).u8(0).u8(source).i32(pressure).u8(0xFF);
}
// Packs the proprietary header: manufacturer code in the low 11 bits, the two reserved bits set
// (0x1800), industry group 4 in the top three. For 1211 that gives 0x9CBB. With the sub-id the
// header takes three bytes, and each temperature adds two.
Frame f130880(uint16_t manufacturer, uint8_t subId, std::initializer_list<uint16_t> temps)
{
    Frame f;
    f.u16(uint16_t(manufacturer | 0x1800 | 4 << 13)).u8(subId);
    for (uint16_t t : temps)
        f.u16(t);
    return f;
}

// Rows stand in groups by PGN and probe the edges: raw 0 is a real reading of -273.15, while
// 0xFFFE, 0xFFFF and, for signed humidity, 0x7FFD mean no data. Humidity counts in steps of 0.004,
// so 0xFFF0 is -16 and gives -0.064. Shortened frames show how much of a message each decoder
// needs before it uses a field.
const EnvCase envCases[] = {
    // 130310
    { "130310 all three", 130310, f130310(K10, K20, 1013), Weather, { EvAirTemp, EvPressure },
        PGNKIND_WATERTEMP | PGNKIND_WEATHER,
        [](auto &d) {
            near(value(d.airTemp), 20.0);
            // Raw 1013 is in hPa and the stored value in bar, hence the division by 1000.
            near(value(d.pressure), 1.013);
            EXPECT_EQ(d.waterTemp.load().value, NO_DATA_DOUBLE); // weather node is not water's
        } },
    { "130310 reserved byte 0xFE", 130310, f130310(K10, K20, 1013, 0xFE), Weather, {}, 0,
        [](auto &d) { EXPECT_EQ(value(d.airTemp), NO_DATA_DOUBLE); } },
    { "130310 seven bytes", 130310, f130310(K10, K20, 1013).truncated(7), Weather, {}, 0, nullptr },
    { "130310 from the water node: water only", 130310, f130310(K10, K20, 1013), WaterTemp,
        { EvWaterTemp }, PGNKIND_WATERTEMP | PGNKIND_WEATHER,
        [](auto &d) {
            // The same frame as in the first row, but the sender decides: the water node supplies
            // K10 from the first field, and its air and pressure fields are left alone.
            near(d.waterTemp.load().value, 10.0);
            EXPECT_EQ(value(d.airTemp), NO_DATA_DOUBLE);
            EXPECT_EQ(value(d.pressure), NO_DATA_DOUBLE);
        } },
    { "130310 not available", 130310, f130310(0xFFFF, 0xFFFE, 0xFFFF), Weather, {}, 0, nullptr },
    { "130310 lowest temperature", 130310, f130310(0xFFFF, 0, 0xFFFF), Weather, { EvAirTemp },
        PGNKIND_WEATHER, [](auto &d) { near(value(d.airTemp), -273.15); } },
    // 130311
    { "130311 air", 130311, f130311(1, K20, 250, 1000), Weather,
        { EvHumidity, EvAirTemp, EvPressure }, PGNKIND_WEATHER,
        [](auto &d) {
            // 250 steps of 0.004 make 1.0.
            near(value(d.humidity), 1.0);
            near(value(d.airTemp), 20.0);
            near(value(d.pressure), 1.0);
        } },
    { "130311 negative humidity", 130311, f130311(1, 0xFFFF, int16_t(0xFFF0), 0xFFFF), Weather,
        { EvHumidity }, 0, [](auto &d) { near(value(d.humidity), -0.064); } },
    { "130311 humidity 0x7FFD not available", 130311, f130311(1, 0xFFFF, 0x7FFD, 0xFFFF), Weather,
        {}, 0, nullptr },
    { "130311 five bytes: temperature only", 130311, f130311(1, K20, 250, 1000).truncated(5),
        Weather, { EvAirTemp }, PGNKIND_WEATHER,
        [](auto &d) { EXPECT_EQ(value(d.humidity), NO_DATA_DOUBLE); } },
    { "130311 sea temperature", 130311, f130311(0, K10, 0x7FFF, 0xFFFF), WaterTemp, { EvWaterTemp },
        PGNKIND_WATERTEMP,
        [](auto &d) {
            near(d.waterTemp.load().value, 10.0);
            EXPECT_EQ(value(d.airTemp), NO_DATA_DOUBLE);
        } },
    { "130311 sea temperature from the weather node", 130311, f130311(0, K10, 0x7FFF, 0xFFFF),
        Weather, {}, PGNKIND_WATERTEMP,
        [](auto &d) { EXPECT_EQ(value(d.airTemp), NO_DATA_DOUBLE); } },
    { "130311 from a stranger", 130311, f130311(1, K20, 250, 1000), Stranger, {}, PGNKIND_WEATHER,
        nullptr },
    // 130312
    { "130312 outside air", 130312, f130312(1, K20), Weather, { EvAirTemp }, PGNKIND_WEATHER,
        [](auto &d) { near(value(d.airTemp), 20.0); } },
    { "130312 live well", 130312, f130312(5, K10), WaterTemp, { EvWaterTemp }, PGNKIND_WATERTEMP,
        nullptr },
    { "130312 dew point", 130312, f130312(9, K10), Weather, { EvDewPoint }, PGNKIND_WEATHER,
        [](auto &d) { near(value(d.dewPoint), 10.0); } },
    { "130312 apparent wind chill", 130312, f130312(10, K10), Weather, { EvWindChillApp },
        PGNKIND_WEATHER, nullptr },
    { "130312 true wind chill", 130312, f130312(11, K10), Weather, { EvWindChillTrue },
        PGNKIND_WEATHER, nullptr },
    { "130312 heat index keeps its time", 130312, f130312(12, K20), Weather, { EvHeatIndex },
        PGNKIND_WEATHER,
        [](auto &d) {
            near(value(d.heatIndex), 20.0);
            // This PGN updates the heat index value without stamping a time, so the field still
            // reads 0.
            EXPECT_EQ(d.heatIndex.load().value.time, 0u);
        } },
    { "130312 refrigeration", 130312, f130312(7, K10), Weather, {}, 0, nullptr },
    { "130312 source 13", 130312, f130312(13, K10), Weather, {}, 0, nullptr },
    { "130312 source 254", 130312, f130312(254, K10), Weather, {}, 0, nullptr },
    { "130312 dew point from a stranger", 130312, f130312(9, K10), Stranger, {}, PGNKIND_WEATHER,
        nullptr },
    { "130312 four bytes", 130312, f130312(1, K20).truncated(4), Weather, {}, 0, nullptr },
    // 130313
    { "130313 humidity", 130313, f130313(1, 12500), Weather, { EvHumidity }, PGNKIND_WEATHER,
        [](auto &d) { near(value(d.humidity), 50.0); } },
    { "130313 source not available", 130313, f130313(254, 12500), Weather, {}, PGNKIND_WEATHER,
        nullptr },
    { "130313 two bytes", 130313, Frame().u8(0).u8(0), Weather, {}, PGNKIND_WEATHER, nullptr },
    // 130314
    { "130314 pressure", 130314, f130314(0, 1013250), Weather, { EvPressure }, PGNKIND_WEATHER,
        [](auto &d) { near(value(d.pressure), 1.01325); } },
    { "130314 not available", 130314, f130314(0, 0x7FFFFFFD), Weather, {}, PGNKIND_WEATHER,
        nullptr },
    { "130314 from a stranger", 130314, f130314(0, 1013250), Stranger, {}, PGNKIND_WEATHER,
        nullptr },
    { "130314 six bytes", 130314, f130314(0, 1013250).truncated(6), Weather, {}, PGNKIND_WEATHER,
        nullptr },
    // 130880
    { "130880 sub-id 1", 130880, f130880(1211, 1, { K10, K20, 30315, 27315 }), Weather,
        { EvWindChillApp, EvWindChillTrue, EvHeatIndex, EvDewPoint }, 0,
        [](auto &d) {
            // The four temperatures are told apart by position alone: apparent chill, true chill,
            // heat index, dew point. Raw 30315 is 30.0 and 27315 is 0.0. The seven-byte row below
            // ends after the second, so its heat index stays without data.
            near(value(d.windChillApp), 10.0);
            near(value(d.windChillTrue), 20.0);
            near(value(d.heatIndex), 30.0);
            near(value(d.dewPoint), 0.0);
        } },
    { "130880 sub-id 1 of 7 bytes", 130880, f130880(1211, 1, { K10, K20 }), Weather,
        { EvWindChillApp, EvWindChillTrue }, 0,
        [](auto &d) { EXPECT_EQ(value(d.heatIndex), NO_DATA_DOUBLE); } },
    { "130880 sub-id 2", 130880, f130880(1211, 2, { K10, K20 }), Weather, {}, 0, nullptr },
    { "130880 another maker", 130880, f130880(1210, 1, { K10, K20 }), Weather, {}, 0, nullptr },
    { "130880 four bytes", 130880, f130880(1211, 1, { K10 }).truncated(4), Weather, {}, 0,
        nullptr },
    { "130880 from a stranger", 130880, f130880(1211, 1, { K10 }), Stranger, {}, 0, nullptr },
    { "130881 stores nothing", 130881, f130880(1211, 1, { K10, K20, K20 }), Weather, {}, 0,
        nullptr },
};

// Putting TestWithParam beneath DecoderFixture gives one class both the prepared station and
// GetParam().
class EnvironmentDecoder : public DecoderFixture<::testing::TestWithParam<EnvCase>>
{
};

TEST_P(EnvironmentDecoder, StoresSignalsAndMarks)
{
    const EnvCase &c = GetParam();
    // Without this the decoders would leave no marks to compare with kindBits.
    station.EnablePgnNotification(true);
    // True is expected for ignored frames and strangers too: it tells that the PGN has a decoder,
    // not that a value was stored.
    ASSERT_TRUE(access.decode(c.pgn, c.sender, c.frame));
    auto expected = signals(c.signalled);
    if (c.kindBits)
        expected.set(EvPgnNotify);
    // Compares the whole set, so an event too many fails the row just as a missing one does.
    EXPECT_EQ(access.takeSignals(), expected);
    const auto flags = d.pgnFlags.load();
    if (c.kindBits) {
        EXPECT_EQ(flags[0].sourceAddress, c.sender);
        EXPECT_EQ(flags[0].kindBits, c.kindBits);
    } else {
        // A source address of -1 marks a slot that no sender has taken.
        EXPECT_EQ(flags[0].sourceAddress, -1);
    }
    // An empty std::function throws when called, so rows with nullptr must be skipped here.
    if (c.check)
        c.check(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvironmentDecoder, ::testing::ValuesIn(envCases));

using EnvironmentNewest = DecoderFixture<>;

TEST_F(EnvironmentNewest, TheSameQuantityFromSeveralPgnsKeepsTheNewest)
{
    // Stores 10.0 first, with water and pressure not available, so that the second frame has an
    // older value to replace.
    ASSERT_TRUE(access.decode(130310, Weather, f130310(0xFFFF, K10, 0xFFFF)));
    ASSERT_TRUE(access.decode(130312, Weather, f130312(1, K20)));
    EXPECT_NEAR(value(d.airTemp), 20.0, 1e-9);
    EXPECT_EQ(d.airTemp.load().source, Weather);
    // Both frames signal the same event, which is one bit in the set. Notification is off here, so
    // EvPgnNotify is absent.
    EXPECT_EQ(access.takeSignals(), signals({ EvAirTemp }));
}

} // namespace
