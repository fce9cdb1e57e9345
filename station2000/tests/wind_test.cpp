// Wind decoders: 130306 wind data and 130323 meteorological station data.

#include <fstream>
#include <functional>

#include "platform/debugoutput.h"
#include "station2000/tests/decodertest.h"

using namespace n2kunits;

namespace {

constexpr uint8_t Wind = RoleNodes::Wind;

// Builds the eight bytes of 130306. The reference takes the low three bits of its byte, and 0xF8
// with the closing 0xFFFF sets the reserved bits to ones, which the decoder requires.
Frame windFrame(uint16_t speed, uint16_t angle, uint8_t reference)
{
    return Frame().u8(0).u16(speed).u16(angle).u8(uint8_t(0xF8 | reference)).u16(0xFFFF);
}

// Records set up before a case: times relative to the reception time.
struct Prior
{
    double variation = NO_DATA_DOUBLE;
    int variationAge = 0;
    double headingTrue = NO_DATA_DOUBLE;
    int headingTrueAge = 0;
    double headingMag = NO_DATA_DOUBLE;
    int headingMagAge = 0;
};

struct WindCase
{
    const char *name;
    Frame frame;
    uint8_t sender;
    Prior setup;
    // The list only points at its elements. They live as long as windCases does, so the copies
    // that ValuesIn makes stay valid.
    std::initializer_list<StationEvent> signalled;
    // Null where the set of events already says enough.
    std::function<void(Cn2kWxStationDataPrivate &)> check;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the structure.
void PrintTo(const WindCase &c, std::ostream *os)
{
    *os << c.name;
}

// Kept in double precision. The decoder rounds some results to float and not others, so a check
// uses single() only where its path rounds: apparent speed is rounded, the speed sent with true
// north is not.
const double speed500 = knots(500); // 5.00 m/s
// The expected values below rest on 0.00573 degrees a unit: 1000 gives 5.73, 10000 gives 57.3, and
// 62832 gives about 360.027, which is stored without wrapping.
const double angle10000 = degrees(10000); // 1 rad

// Reference 0 is true north, 1 magnetic north, 2 apparent, 3 ground and 4 bow; 5 and 7 store
// nothing. Speed and angle are judged separately, and both 0xFFFF and 0xFFFE mean not available.
// Where a second direction needs variation or heading, that record counts only while fresh.
const WindCase windCases[] = {
    { "apparent, 8 bytes", windFrame(500, 10000, 2), Wind, {}, { EvWindSpeedApp, EvWindDirApp },
        [](auto &d) {
            EXPECT_EQ(d.windSpeedApp.load().value.value, single(speed500));
            EXPECT_EQ(d.windDirApp.load().value.value, single(angle10000));
            EXPECT_EQ(d.windDirApp.load().source, Wind);
        } },
    { "apparent angle of a full turn is not wrapped", windFrame(500, 62832, 2), Wind, {},
        { EvWindSpeedApp, EvWindDirApp },
        [](auto &d) { EXPECT_DOUBLE_EQ(d.windDirApp.load().value.value, 360.0273742675781); } },
    { "apparent with speed not available", windFrame(0xFFFF, 10000, 2), Wind, {}, { EvWindDirApp },
        [](auto &d) { EXPECT_EQ(d.windSpeedApp.load().value.value, NO_DATA_DOUBLE); } },
    { "apparent with speed 0xFFFE (reserved) not available", windFrame(0xFFFE, 0xFFFE, 2), Wind, {},
        {}, nullptr },
    { "one reserved bit clear", Frame().u8(0).u16(500).u16(10000).u8(0xFA).u8(0xFF).u8(0xFE), Wind,
        {}, {}, [](auto &d) { EXPECT_EQ(d.windSpeedApp.load().value.value, NO_DATA_DOUBLE); } },
    { "seven bytes", windFrame(500, 10000, 2).truncated(7), Wind, {}, {}, nullptr },
    { "a node without the wind role", windFrame(500, 10000, 2), RoleNodes::Weather, {}, {},
        [](auto &d) { EXPECT_EQ(d.windSpeedApp.load().value.value, NO_DATA_DOUBLE); } },
    { "true north with a stale variation", windFrame(500, 10000, 0), Wind, { 5.0, 20 },
        { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            const auto dir = d.windDirTrueNorth.load().value;
            EXPECT_EQ(dir.trueNorth.value, angle10000); // double precision
            // The magnetic side needs the variation, and one of age 20 is too old. The true
            // direction comes from the message itself, so it is stored and signalled all the same.
            EXPECT_EQ(dir.magnetic.value, NO_DATA_DOUBLE);
            EXPECT_EQ(d.windSpeedTrue.load().value.value, speed500);
        } },
    { "true north with no variation ever received", windFrame(500, 10000, 0), Wind, {},
        { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            EXPECT_EQ(d.windDirTrueNorth.load().value.magnetic.value, NO_DATA_DOUBLE);
        } },
    { "true north with a fresh variation", windFrame(500, 1000, 0), Wind, { 10.0, 9 },
        { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            const auto dir = d.windDirTrueNorth.load().value;
            // True becomes magnetic by subtracting the variation: 5.73 - 10 = -4.27, which wraps
            // to 355.73. Age 9 still counts as fresh.
            EXPECT_EQ(dir.magnetic.value, single(wrap360(degrees(1000) - 10.0)));
            EXPECT_NEAR(dir.magnetic.value, 355.73, 1e-4);
        } },
    { "true north, angle not available: speed only", windFrame(500, 0xFFFF, 0), Wind, { 10.0, 0 },
        { EvWindSpeedTrue },
        [](auto &d) {
            // A fresh variation does not help without an angle, so neither the direction nor its
            // event appears.
            EXPECT_EQ(d.windDirTrueNorth.load().value.trueNorth.value, NO_DATA_DOUBLE);
        } },
    { "magnetic north with a fresh variation", windFrame(500, 10000, 1), Wind, { -3.5, 0 },
        { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            const auto dir = d.windDirTrueNorth.load().value;
            EXPECT_EQ(dir.magnetic.value, single(angle10000));
            // Magnetic becomes true by adding the variation: 57.3 - 3.5 = 53.8. The angle is
            // rounded to float before the sum and the result once more, so the check has to round
            // twice to match exactly.
            EXPECT_EQ(dir.trueNorth.value, single(wrap360(single(angle10000) - 3.5)));
        } },
    { "magnetic north with a stale variation", windFrame(500, 10000, 1), Wind, { -3.5, 10 },
        { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            // Age 10 is already stale while 9 above is fresh, which pins the limit between the
            // two.
            EXPECT_EQ(d.windDirTrueNorth.load().value.trueNorth.value, NO_DATA_DOUBLE);
        } },
    { "ground, only the magnetic heading fresh", windFrame(500, 10000, 3), Wind,
        { NO_DATA_DOUBLE, 0, 100.0, 30, 350.0, 1 }, { EvWindSpeedTrue, EvWindDirTrueNorth },
        [](auto &d) {
            const auto dir = d.windDirTrueNorth.load().value;
            // Ground wind adds the angle to a heading: 350 + 57.3 = 407.3, wrapped to 47.3. The
            // sum stays in double precision, unlike the speed checked below.
            EXPECT_EQ(dir.magnetic.value, wrap360(350.0 + angle10000));
            // The true heading of age 30 is ignored, and the true direction is not worked out from
            // the magnetic one.
            EXPECT_EQ(dir.trueNorth.value, NO_DATA_DOUBLE);
            EXPECT_EQ(d.windSpeedTrue.load().value.value, single(speed500));
        } },
    { "ground, both headings fresh", windFrame(0xFFFF, 10000, 3), Wind,
        { NO_DATA_DOUBLE, 0, 300.0, 0, 310.0, 0 }, { EvWindDirTrueNorth },
        [](auto &d) {
            const auto dir = d.windDirTrueNorth.load().value;
            // Each direction comes from its own heading: 300 + 57.3 = 357.3 for true, and 310 +
            // 57.3 = 367.3, wrapped to 7.3, for magnetic.
            EXPECT_EQ(dir.trueNorth.value, wrap360(300.0 + angle10000));
            EXPECT_EQ(dir.magnetic.value, wrap360(310.0 + angle10000));
        } },
    { "ground, no heading fresh", windFrame(500, 10000, 3), Wind, {}, { EvWindSpeedTrue },
        nullptr },
    { "bow, speed 0xFFFF and angle 0xFFFE", windFrame(0xFFFF, 0xFFFE, 4), Wind, {}, {}, nullptr },
    { "bow", windFrame(500, 10000, 4), Wind, {}, { EvWindDirTrueBow },
        [](auto &d) {
            const auto bow = d.windTrueBow.load().value;
            EXPECT_EQ(bow.direction.value, angle10000);
            EXPECT_EQ(bow.speed.value, speed500);
            // Bow wind keeps speed and direction together in one record with one event, and leaves
            // the separate true wind speed untouched.
            EXPECT_EQ(d.windSpeedTrue.load().value.value, NO_DATA_DOUBLE);
        } },
    { "bow, angle only", windFrame(0xFFFF, 10000, 4), Wind, {}, { EvWindDirTrueBow },
        [](auto &d) { EXPECT_EQ(d.windTrueBow.load().value.speed.value, NO_DATA_DOUBLE); } },
    { "reference 5", windFrame(500, 10000, 5), Wind, {}, {}, nullptr },
    { "reference 7", windFrame(500, 10000, 7), Wind, {}, {}, nullptr },
};

class WindDecoder : public DecoderFixture<::testing::TestWithParam<WindCase>>
{
};

TEST_P(WindDecoder, StoresAndSignals)
{
    const WindCase &c = GetParam();
    const uint32_t now = d.now();
    const Prior &s = c.setup;
    // Backdates a record by the given age. A value of NO_DATA_DOUBLE writes nothing, so the record
    // stays as if it had never been received.
    auto put = [&](auto &record, double value, int age) {
        if (value != NO_DATA_DOUBLE)
            Cn2kWxStationDataPrivate::storeValue(record, value, now - uint32_t(age), 1);
    };
    put(d.magneticVar, s.variation, s.variationAge);
    put(d.headingTrue, s.headingTrue, s.headingTrueAge);
    put(d.headingMag, s.headingMag, s.headingMagAge);

    // Decoding returns true for the rejected frames as well, such as the one of seven bytes, so
    // the events and records tell whether a frame was used.
    ASSERT_TRUE(access.decode(130306, c.sender, c.frame));
    // Compares the whole set, so an unexpected extra event fails the case too.
    EXPECT_EQ(access.takeSignals(), signals(c.signalled));
    if (c.check)
        c.check(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindDecoder, ::testing::ValuesIn(windCases));

using WindMarks = DecoderFixture<>;

TEST_F(WindMarks, EveryMessageMarksTheWindKindWhateverItsShape)
{
    // Marking is off until it is asked for, as the next test shows.
    station.EnablePgnNotification(true);
    // One frame has a reserved bit clear and the next is a single byte long. Neither can be
    // decoded as wind, yet each marks its sender, so the marking cannot depend on the checks of
    // the decoder.
    ASSERT_TRUE(
        access.decode(130306, 40, Frame().u8(0).u16(500).u16(10000).u8(0xFA).u8(0xFF).u8(0xFE)));
    ASSERT_TRUE(access.decode(130306, 41, Frame().u8(0)));
    // Two marks leave one event set. A client has to go through the whole list and not expect one
    // event for each sender.
    EXPECT_EQ(access.takeSignals(), signals({ EvPgnNotify }));
    const auto flags = d.pgnFlags.load();
    EXPECT_EQ(flags[0].sourceAddress, 40);
    EXPECT_EQ(flags[0].kindBits, PGNKIND_WIND);
    EXPECT_EQ(flags[1].sourceAddress, 41);
    // Senders fill the list in order of arrival, and -1 shows the first free place.
    EXPECT_EQ(flags[2].sourceAddress, -1);
}

TEST_F(WindMarks, NoMarksWhileNotificationIsOff)
{
    ASSERT_TRUE(access.decode(130306, 40, windFrame(500, 1000, 2)));
    EXPECT_EQ(d.pgnFlags.load()[0].sourceAddress, -1);
}

// 130323 ------------------------------------------------------------------------------------

struct Meteo
{
    // The defaults make a well-formed message, so a case changes only the field it is about.
    uint8_t reservedNibble = 0xF;
    uint16_t speed = 500;
    uint16_t direction = 10000;
    uint8_t reference = 2;
    uint16_t pressure = 1013;
    uint16_t temperature = 29315; // 20.00 C
    uint8_t idLength = 5; // header included
    uint8_t idControl = 1;
    uint8_t nameLength = 4;
    uint8_t nameControl = 1;
    int extra = 0; // bytes added (negative: removed) at the end

    // The fixed part takes 26 bytes, and the defaults add 5 for the id and 4 for the name, 35 in
    // all. A text length below 2 still writes its two header bytes: with both lengths 0 the frame
    // has 30 bytes, and extra = -3 makes the 27 of that case.
    Frame frame() const
    {
        Frame f;
        f.u8(uint8_t(reservedNibble << 4)).u16(20000).u32(0).i32(0).i32(0);
        f.u16(speed).u16(direction).u8(uint8_t(0xFC | reference)).u16(0xFFFF);
        f.u16(pressure).u16(temperature);
        // The length counts the two header bytes, so 5 means three characters. The test for more
        // than 2 keeps a small length from turning into a huge unsigned fill count.
        f.u8(idLength).u8(idControl).fill(idLength > 2 ? idLength - 2 : 0, 'A');
        f.u8(nameLength).u8(nameControl).fill(nameLength > 2 ? nameLength - 2 : 0, 'B');
        if (extra > 0)
            f.fill(size_t(extra), 0);
        return extra < 0 ? f.truncated(size_t(f.length() + extra)) : f;
    }
};

struct MeteoCase
{
    const char *name;
    Meteo meteo;
    bool valid;
};

void PrintTo(const MeteoCase &c, std::ostream *os)
{
    *os << c.name;
}

// Starts from the well-formed message and applies one change, which keeps each table row down to
// what it tests.
Meteo with(std::function<void(Meteo &)> f)
{
    Meteo m;
    f(m);
    return m;
}

// The rows sit on both sides of each limit: an id of 17 passes and 18 fails, a name of 54 passes
// and 55 fails. Control value 2 is refused for the id but accepted for the name. In the last row
// the frame is 26 + 5 + 2 - 2 = 31 bytes long and ends right after the id, before the name's
// header.
const MeteoCase meteoCases[] = {
    { "well formed", Meteo(), true },
    { "station id of 17", with([](Meteo &m) { m.idLength = 17; }), true },
    { "station id of 18", with([](Meteo &m) { m.idLength = 18; }), false },
    { "reserved nibble not 15", with([](Meteo &m) { m.reservedNibble = 0xE; }), false },
    { "27 bytes", with([](Meteo &m) { m.idLength = 0, m.nameLength = 0, m.extra = -3; }), false },
    { "station id control 2", with([](Meteo &m) { m.idControl = 2; }), false },
    { "two-byte station id fits", with([](Meteo &m) { m.idControl = 0, m.extra = 5; }), true },
    { "two-byte station id too long", with([](Meteo &m) { m.idControl = 0, m.idLength = 36; }),
        false },
    { "name longer than the message", with([](Meteo &m) { m.extra = -1; }), false },
    { "name of 54", with([](Meteo &m) { m.nameLength = 54; }), true },
    { "name of 55", with([](Meteo &m) { m.nameLength = 55; }), false },
    { "name control 2", with([](Meteo &m) { m.nameControl = 2, m.extra = 10; }), true },
    { "name control 3", with([](Meteo &m) { m.nameControl = 3; }), false },
    { "name control byte beyond the message",
        with([](Meteo &m) { m.nameLength = 0, m.extra = -2; }), false },
};

class MeteoStrings : public DecoderFixture<::testing::TestWithParam<MeteoCase>>
{
};

TEST_P(MeteoStrings, AcceptsOnlyTextsWithinTheirBounds)
{
    const MeteoCase &c = GetParam();
    platform::DebugOutputCapture debug;
    ASSERT_TRUE(access.decode(130323, RoleNodes::Weather, c.meteo.frame()));
    // The air temperature serves as the sign of acceptance: the weather node may supply it, and a
    // message with a bad text must store nothing.
    const bool stored = d.airTemp.load().value.value != NO_DATA_DOUBLE;
    EXPECT_EQ(stored, c.valid);
    // The debug line has to appear for the rejected messages and for no others.
    EXPECT_EQ(debug.contains("Cn2kWxStationData::ParsePgn_130323: Invalid string\n"), !c.valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeteoStrings, ::testing::ValuesIn(meteoCases));

using MeteoValues = DecoderFixture<>;

TEST_F(MeteoValues, WeatherNodeGivesPressureAndTemperatureWithoutTime)
{
    ASSERT_TRUE(access.decode(130323, RoleNodes::Weather, Meteo().frame()));
    EXPECT_EQ(access.takeSignals(), signals({ EvPressure, EvAirTemp }));
    // The raw 1013 is stored divided by 1000.
    EXPECT_DOUBLE_EQ(d.pressure.load().value.value, 1.013);
    // The value is stored and signalled but its time stays 0, so the time cannot be used to tell
    // whether a pressure has arrived.
    EXPECT_EQ(d.pressure.load().value.time, 0u);
    EXPECT_NEAR(d.airTemp.load().value.value, 20.0, 1e-9);
    // The frame carries wind as well, but this sender does not hold the wind role, so that part is
    // left out.
    EXPECT_EQ(d.windSpeedApp.load().value.value, NO_DATA_DOUBLE);
}

TEST_F(MeteoValues, WindNodeGivesWindByReference)
{
    struct Case
    {
        uint8_t reference;
        uint16_t speed, direction;
        std::initializer_list<StationEvent> signalled;
    };
    // The reference numbers differ from 130306: here 3 is the wind against the bow, which is 4
    // there. Speed and direction are again judged separately, and the last row has neither.
    const Case cases[] = {
        { 0, 500, 10000, { EvWindDirTrueNorth, EvWindSpeedTrue } },
        { 1, 500, 10000, { EvWindDirTrueNorth, EvWindSpeedTrue } },
        { 2, 500, 10000, { EvWindDirApp, EvWindSpeedApp } },
        { 2, 0xFFFF, 10000, { EvWindDirApp } },
        { 3, 500, 10000, { EvWindDirTrueBow } },
        { 3, 0xFFFF, 0xFFFE, {} },
    };
    // One station serves all rows, so the checks after the loop see what the rows leave behind
    // together.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.reference));
        Meteo m;
        m.reference = c.reference;
        m.speed = c.speed;
        m.direction = c.direction;
        ASSERT_TRUE(access.decode(130323, Wind, m.frame()));
        // Taking the events also clears them, so each row is compared with its own events only.
        EXPECT_EQ(access.takeSignals(), signals(c.signalled));
    }
    // The first row wrote the true direction and the second the magnetic one. Both are still
    // there, so storing one side must not wipe the other.
    const auto dir = d.windDirTrueNorth.load().value;
    EXPECT_EQ(dir.trueNorth.value, single(angle10000));
    EXPECT_EQ(dir.magnetic.value, single(angle10000));
    // The later row without a speed must not erase the 500 stored before it. The same holds for
    // the bow speed below.
    EXPECT_EQ(d.windSpeedApp.load().value.value, single(speed500));
    EXPECT_EQ(d.windTrueBow.load().value.speed.value, single(speed500));
    EXPECT_EQ(d.airTemp.load().value.value, NO_DATA_DOUBLE); // the wind node is not the weather's
}

TEST_F(MeteoValues, InvalidStringGoesToTheErrorLog)
{
    Meteo m;
    // One more than the longest id accepted, so the message is rejected for its text.
    m.idLength = 18;
    const Frame f = m.frame();
    ASSERT_TRUE(access.decode(130323, Wind, f));
    std::ifstream log(errorLog());
    // The log may hold earlier entries, so only its last line is checked.
    std::string line, last;
    while (std::getline(log, line))
        last = line;
    EXPECT_NE(last.find("PGN 130323 Invalid String: ("), std::string::npos) << last;
    // The frame ends with the name's two characters, both B, which is 0x42. The dump therefore has
    // to run to the last byte of the frame.
    EXPECT_EQ(last.substr(last.size() - 5), "4242)"); // the frame's bytes in hex
}

} // namespace
