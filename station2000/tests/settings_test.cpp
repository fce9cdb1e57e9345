// Sensor settings, calibration commands and role selection.

#include <string>

#include "station2000/tests/commandtest.h"

namespace {

using Settings = CommandFixture<>;

// One table row: a call on the station and the single command frame it must produce. Rows that
// address a node by number ignore the sensor passed as the second argument.
struct SettingCase
{
    const char *name;
    std::function<void(Cn2kWxStationData &, const T_ADDRESSCLAIM_DATA &)> send;
    // The frame after any access-level exchange: PGN, destination, bytes; null when nothing.
    uint32_t pgn;
    int destination;
    const char *bytes;
    int accessLevel; // the level exchanged first: 0 none, 1 or 5
};

// In the 126208 rows the first byte is 01 for a command or 00 for a request, followed by the
// addressed PGN, low byte first: 00 EF 01 is 126720 and 0B F5 01 is 128267. In a command, the byte
// after F8 counts the field-value pairs that follow; 06 in the first row stands for fields 01, 03,
// 04, 05, 06 and 07, where field 01 has two value bytes.
TEST_F(Settings, FramesOfEachSetting)
{
    // Calibration values go out as 16 bits, so 0x11111 is sent as 11 11 with its top digit
    // dropped. Two points use all four entries; the 27-point row carries just the count, 1B.
    const uint32_t paddle[] = { 0x11111, 0x0222, 0x0333, 0x0444 };
    // Altitudes travel as tenths in four bytes: 1234 becomes 12340, hex 3034, sent as 34 30 00 00.
    // Values outside -9999 to 400000 become 7FFFFFFF. The switches keep their low two bits, so 7
    // goes out as 3 and 9 as 1. Attitude offsets turn from degrees into milliradians: 10 is
    // 174.53, cut to 174 and sent as AE 00, while -10 gives -174, sent as 52 FF.
    const SettingCase cases[] = {
        { "fixed altitude", [](auto &s, auto &) { s.SetFixedAltitude(5, 1234, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 34 30 00 00 06 01 07 02", 0 },
        { "fixed altitude keeps the low bits of its switches",
            [](auto &s, auto &) { s.SetFixedAltitude(5, -2, 7, 9); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 EC FF FF FF 06 03 07 01", 0 },
        { "no fixed altitude goes as the field's not-available value, which reads back as none",
            [](auto &s, auto &) { s.SetFixedAltitude(5, 999999, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 FF FF FF 7F 06 01 07 02", 0 },
        { "fixed altitude above the field's highest is not available",
            [](auto &s, auto &) { s.SetFixedAltitude(5, 400001, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 FF FF FF 7F 06 01 07 02", 0 },
        { "fixed altitude below the field's lowest is not available",
            [](auto &s, auto &) { s.SetFixedAltitude(5, -10000, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 FF FF FF 7F 06 01 07 02", 0 },
        { "fixed altitude at the field's highest",
            [](auto &s, auto &) { s.SetFixedAltitude(5, 400000, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 00 09 3D 00 06 01 07 02", 0 },
        { "fixed altitude at the field's lowest",
            [](auto &s, auto &) { s.SetFixedAltitude(5, -9999, 1, 2); }, 126208, 5,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 30 05 6A 79 FE FF 06 01 07 02", 0 },
        { "query of the fixed altitude", [](auto &s, auto &) { s.QueryFixedAltitude(5); }, 126208,
            5, "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 30", 0 },
        { "attitude offsets in thousandths of a radian, truncated",
            [](auto &s, auto &n) { s.SetOffsetAttitude(&n, 10, -10, 0); }, 126208,
            RoleNodes::Current, "01 00 EF 01 F8 06 01 BB 04 03 04 04 20 05 AE 00 06 52 FF 07 00 00",
            0 },
        { "attitude offsets without a sensor are broadcast",
            [](auto &s, auto &) { s.SetOffsetAttitude(nullptr, 1, 0, 0); }, 126208, 255,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 20 05 11 00 06 00 00 07 00 00", 0 },
        { "depth offset", [](auto &s, auto &n) { s.SetOffsetDepth(&n, 500); }, 126208,
            RoleNodes::Current, "01 0B F5 01 F8 01 03 F4 01", 0 },
        { "true-wind option", [](auto &s, auto &) { s.SetOption(5, 1, 7); }, 126208, 5,
            "01 00 EF 01 F8 04 01 BB 04 03 04 04 22 05 03", 0 },
        { "GNSS mode", [](auto &s, auto &) { s.SetOption(5, 2, 6); }, 126208, 5,
            "01 02 FA 01 F8 01 05 02", 0 },
        { "DGNSS mode 2 is sent as 1", [](auto &s, auto &) { s.SetOption(5, 3, 2); }, 126208, 5,
            "01 02 FA 01 F8 01 06 01", 0 },
        { "DGNSS mode 0", [](auto &s, auto &) { s.SetOption(5, 3, 0); }, 126208, 5,
            "01 02 FA 01 F8 01 06 00", 0 },
        { "DGNSS mode 3 is refused", [](auto &s, auto &) { s.SetOption(5, 3, 3); }, 0, 0, nullptr,
            0 },
        { "unknown option", [](auto &s, auto &) { s.SetOption(5, 4, 1); }, 0, 0, nullptr, 0 },
        { "query of the true-wind option", [](auto &s, auto &) { s.QueryOption(5, 1); }, 126208, 5,
            "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 22", 0 },
        { "query of the GNSS mode", [](auto &s, auto &) { s.QueryOption(5, 2); }, 126208, 5,
            "00 02 FA 01 FF FF FF FF FF FF 00", 0 },
        { "query of the DGNSS mode sends nothing", [](auto &s, auto &) { s.QueryOption(5, 3); }, 0,
            0, nullptr, 0 },
        { "query of the PGN enable settings", [](auto &s, auto &) { s.QueryPgnSettings(253); },
            126208, 255, "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 2D", 0 },
        { "self-test results, mode 1", [](auto &s, auto &) { s.QueryPOST(5, 1); }, 126208, 5,
            "00 80 FF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 01", 0 },
        { "self-test results, other mode", [](auto &s, auto &) { s.QueryPOST(5, 0); }, 126208, 5,
            "00 80 FF 01 FF FF FF FF FF FF 02 01 BB 04 03 04", 0 },
        { "temperature offset behind level 5",
            [](auto &s, auto &n) { s.SetOffsetTemperature(&n, 1, -1500); }, 126208,
            RoleNodes::Current, "01 00 EF 01 F8 05 01 BB 04 03 04 04 2A 05 01 07 24 FA", 5 },
        { "query of the attitude offsets", [](auto &s, auto &n) { s.QueryOffsetInfo(&n, 0, 0); },
            126208, RoleNodes::Current, "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 20",
            0 },
        { "query of the depth offset", [](auto &s, auto &n) { s.QueryOffsetInfo(&n, 1, 0); },
            126208, RoleNodes::Current, "00 0B F5 01 FF FF FF FF FF FF 00", 0 },
        { "query of a temperature offset behind level 5",
            [](auto &s, auto &n) { s.QueryOffsetInfo(&n, 2, 2); }, 126208, RoleNodes::Current,
            "00 00 EF 01 FF FF FF FF FF FF 04 01 BB 04 03 04 04 2A 05 02", 5 },
        { "unknown offset", [](auto &s, auto &n) { s.QueryOffsetInfo(&n, 3, 0); }, 0, 0, nullptr,
            0 },
        { "water-speed calibration behind level 5",
            [](auto &s, auto &n) { s.QueryWaterSpeedCal(&n); }, 126208, RoleNodes::Current,
            "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 29", 5 },
        { "paddle-wheel calibration behind level 1",
            [&](auto &s, auto &n) { s.SetPaddleSpeed(1, 2, paddle, &n, 0); }, 126208,
            RoleNodes::Current,
            "01 00 EF 01 F8 08 01 BB 04 03 04 04 29 05 02 06 11 11 07 22 02 08 33 03 09 44 04", 1 },
        { "paddle-wheel calibration of 27 points sends only the count",
            [&](auto &s, auto &n) { s.SetPaddleSpeed(5, 27, paddle, &n, 0); }, 126208,
            RoleNodes::Current, "01 00 EF 01 F8 04 01 BB 04 03 04 04 29 05 1B", 5 },
        { "EEPROM reset behind level 1", [](auto &s, auto &n) { s.ResetEE(0, &n, 0); }, 126720,
            RoleNodes::Current, "BB 9C 82 F0 FF FF", 1 },
    };
    for (const SettingCase &c : cases) {
        gateway.sent.clear();
        c.send(station, current);
        const auto sent = commands();
        if (!c.bytes) {
            // Checks the raw list, not the commands alone: a refused call must not start an
            // access-level exchange either.
            EXPECT_TRUE(gateway.sent.empty()) << c.name;
            continue;
        }
        // ASSERT ends the whole test, later rows included, because the lines below read sent[0].
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].pgn, c.pgn) << c.name;
        EXPECT_EQ(sent[0].destination, c.destination) << c.name;
        EXPECT_EQ(hexText(sent[0].data), hexText(hex(c.bytes))) << c.name;
        // Level 5: a seed request and a key; level 1: the code only.
        EXPECT_EQ(accessLevelFrames(0), c.accessLevel == 5 ? 1 : 0) << c.name;
        // Argument 1 counts the frame with the code or the key, so both levels expect exactly one;
        // the seed request counted above belongs to level 5 alone.
        EXPECT_EQ(accessLevelFrames(1), c.accessLevel == 0 ? 0 : 1) << c.name;
    }
}

TEST_F(Settings, SettingsBehindAnAccessLevelAreNotSentWhenItFails)
{
    // With both replies switched off, neither the level 1 code nor the level 5 seed request gets
    // the answer that the station needs before it sends a setting.
    sensor.acknowledge = false;
    sensor.answerSeed = false;
    const uint32_t paddle[] = { 1, 2 };
    // The list mixes both levels: the temperature offset uses 5, the paddle-wheel call passes 1,
    // and the compass calls pass 1 and 5 as their last argument. The compass calls also report the
    // failure by returning false.
    const std::function<void()> sends[] = {
        [&] { station.SetOffsetTemperature(&current, 0, 100); },
        [&] { station.QueryOffsetInfo(&current, 2, 0); },
        [&] { station.QueryWaterSpeedCal(&current); },
        [&] { station.SetPaddleSpeed(1, 1, paddle, &current, 0); },
        [&] { station.ResetEE(5, &current, 0); },
        [&] { EXPECT_FALSE(station.CompassCalCommand(&current, T_ENUM_COMPASSCALCMDS(1), 1)); },
        [&] { EXPECT_FALSE(station.CompassCalSetAngular(&current, 100, 5)); },
    };
    for (const auto &send : sends) {
        gateway.sent.clear();
        send();
        // Just the command must be missing; frames of the failed access-level attempt may still be
        // in the raw list.
        EXPECT_TRUE(commands().empty());
    }
}

// A null sensor is not refused everywhere: SetOffsetAttitude turns it into a broadcast, as the
// table above shows. The calls here drop it instead. CompassCalSetGain gets gains of 100, inside
// its range, so the null sensor is what makes it return false.
TEST_F(Settings, NullSensorSendsNothingWhereAnAccessLevelOrAnAnswerIsNeeded)
{
    const uint32_t paddle[] = { 1, 2 };
    station.SetOffsetTemperature(nullptr, 0, 100);
    station.QueryOffsetInfo(nullptr, 0, 0);
    station.QueryWaterSpeedCal(nullptr);
    station.SetPaddleSpeed(1, 1, paddle, nullptr, 0);
    station.ResetEE(1, nullptr, 0);
    EXPECT_FALSE(station.CompassCalSetGain(nullptr, 100, 100, 100, 1));
    // A default-constructed claim must be treated like null, although the pointer itself is valid.
    T_ADDRESSCLAIM_DATA nobody;
    station.QueryOffsetInfo(&nobody, 0, 0);
    // The list is not emptied between the calls, so this one check covers them all, access-level
    // frames included.
    EXPECT_TRUE(gateway.sent.empty());
}

struct CompassCase
{
    const char *name;
    std::function<bool(Cn2kWxStationData &, const T_ADDRESSCLAIM_DATA *)> send;
    bool result;
    const char *bytes; // the frame; null when nothing may leave, not even the access level
    // True makes the loop demand that the frame is alone in the raw list; false demands that at
    // least one access-level frame went with it.
    bool request; // a request, sent without an access level
};

// The rows probe the limits: gains run from 50 to 500, the angular value up to 3600, and damping
// must stay below 200, so 199 passes as C7 00. Damping of -5 is accepted and goes out as FB FF.
// Linear values of -32000 and 32000 pass as 00 83 and 00 7D, while -32001 is refused.
TEST_F(Settings, CompassCalibration)
{
    // The cast lets rows pass numbers outside the accepted commands. -1 becomes a request with 00
    // in field 05, 1 and 5 are sent as they are, and -2 and 6 are refused.
    const auto cmd = [](int c) { return T_ENUM_COMPASSCALCMDS(c); };
    const CompassCase cases[] = {
        { "status request without an access level",
            [&](auto &s, auto *n) { return s.CompassCalCommand(n, cmd(-1), 5); }, true,
            "00 00 EF 01 FF FF FF FF FF FF 04 01 BB 04 03 04 04 21 05 00", true },
        { "start", [&](auto &s, auto *n) { return s.CompassCalCommand(n, cmd(1), 5); }, true,
            "01 00 EF 01 F8 04 01 BB 04 03 04 04 21 05 01", false },
        { "restore the default damping",
            [&](auto &s, auto *n) { return s.CompassCalCommand(n, cmd(5), 1); }, true,
            "01 00 EF 01 F8 04 01 BB 04 03 04 04 21 05 05", false },
        { "command 6 is refused",
            [&](auto &s, auto *n) { return s.CompassCalCommand(n, cmd(6), 5); }, false, nullptr,
            false },
        { "command -2 is refused",
            [&](auto &s, auto *n) { return s.CompassCalCommand(n, cmd(-2), 5); }, false, nullptr,
            false },
        { "pitch-and-roll damping",
            [](auto &s, auto *n) { return s.CompassCalDampPitchRoll(n, 199, 5); }, true,
            "01 00 EF 01 F8 04 01 BB 04 03 04 04 21 0F C7 00", false },
        { "pitch-and-roll damping of 200 is refused",
            [](auto &s, auto *n) { return s.CompassCalDampPitchRoll(n, 200, 5); }, false, nullptr,
            false },
        { "negative rate-gyro damping passes",
            [](auto &s, auto *n) { return s.CompassCalDampRateGyro(n, -5, 5); }, true,
            "01 00 EF 01 F8 04 01 BB 04 03 04 04 21 10 FB FF", false },
        { "rate-gyro damping of 200 is refused",
            [](auto &s, auto *n) { return s.CompassCalDampRateGyro(n, 200, 5); }, false, nullptr,
            false },
        { "angular value", [](auto &s, auto *n) { return s.CompassCalSetAngular(n, 3600, 5); },
            true, "01 00 EF 01 F8 04 01 BB 04 03 04 04 21 0E 10 0E", false },
        { "angular value above 3600 is refused",
            [](auto &s, auto *n) { return s.CompassCalSetAngular(n, 3601, 5); }, false, nullptr,
            false },
        { "gains", [](auto &s, auto *n) { return s.CompassCalSetGain(n, 50, 500, 256, 5); }, true,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 21 08 32 00 09 F4 01 0A 00 01", false },
        { "a gain of 49 is refused",
            [](auto &s, auto *n) { return s.CompassCalSetGain(n, 100, 49, 200, 5); }, false,
            nullptr, false },
        { "a gain of 501 is refused",
            [](auto &s, auto *n) { return s.CompassCalSetGain(n, 100, 200, 501, 5); }, false,
            nullptr, false },
        { "linear values",
            [](auto &s, auto *n) { return s.CompassCalSetLinear(n, -32000, 32000, 1, 5); }, true,
            "01 00 EF 01 F8 06 01 BB 04 03 04 04 21 0B 00 83 0C 00 7D 0D 01 00", false },
        { "a linear value below -32000 is refused",
            [](auto &s, auto *n) { return s.CompassCalSetLinear(n, -32001, 0, 0, 5); }, false,
            nullptr, false },
        { "everything at once",
            [](auto &s, auto *n) { return s.CompassCalSetAll(n, 100, 200, 300, -1, 0, 1, 90, 5); },
            true,
            "01 00 EF 01 F8 0A 01 BB 04 03 04 04 21 08 64 00 09 C8 00 0A 2C 01 0B FF FF 0C 00 00 "
            "0D 01 00 0E 5A 00",
            false },
        { "everything at once with an angular value out of range",
            [](auto &s, auto *n) {
                // The first six values are valid, so this row shows that one bad value holds back
                // the whole frame.
                return s.CompassCalSetAll(n, 100, 200, 300, -1, 0, 1, 3601, 5);
            },
            false, nullptr, false },
    };
    for (const CompassCase &c : cases) {
        gateway.sent.clear();
        EXPECT_EQ(c.send(station, &current), c.result) << c.name;
        if (!c.bytes) {
            EXPECT_TRUE(gateway.sent.empty()) << c.name;
            continue;
        }
        const auto sent = commands();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].destination, RoleNodes::Current) << c.name;
        EXPECT_EQ(hexText(sent[0].data), hexText(hex(c.bytes))) << c.name;
        EXPECT_EQ(gateway.sent.size() == 1, c.request) << c.name;
    }
}

// SetSensor: the role table that the decoders consult.
class RoleSelection : public DecoderFixture<>
{
protected:
    // Runs the base setup first and then empties the role table, so a test starts with just the
    // entries it puts in. An empty entry counts as free; its sensor address is NO_ADDRESS.
    void SetUp() override
    {
        DecoderFixture<>::SetUp();
        std::lock_guard lock(d.roleMutex);
        for (T_N2KROLEENTRY &e : d.roles)
            e = T_N2KROLEENTRY {};
    }
    // Writes straight into the table without going through SetSensor. Bit n stands for role n, so
    // 0x80 is role 7.
    void put(size_t index, uint8_t address, uint32_t bits)
    {
        std::lock_guard lock(d.roleMutex);
        d.roles[index] = { RoleNodes::node(address), bits };
    }
    T_N2KROLEENTRY entry(size_t index)
    {
        std::lock_guard lock(d.roleMutex);
        return d.roles[index];
    }
};

// Other sensors hold entries 0 to 2, so a search from the start meets address 33 in entry 3 before
// any free entry. Role 7 leaves entry 0 and joins the bits there: 0x04 | 0x80 = 0x84. Entry 4 must
// stay free.
TEST_F(RoleSelection, RoleMovesToTheSensorsOwnEntry)
{
    put(0, 30, 0x80);
    put(1, 31, 0x01);
    put(2, 32, 0x02);
    put(3, 33, 0x04);
    const T_ADDRESSCLAIM_DATA sensor = RoleNodes::node(33);
    station.SetSensor(&sensor, 7);
    EXPECT_EQ(entry(0).roleBits, 0u);
    EXPECT_EQ(entry(3).roleBits, 0x84u);
    EXPECT_EQ(entry(4).sensor.sourceAddress, NO_ADDRESS);
    EXPECT_EQ(station.FindPgnSourceAddress(7), 33);
}

// Entry 1 is free and lies ahead of the sensor's own entry 3. It becomes an entry for address 33
// with role 7 alone, while entry 3 gains 0x80 as well, so two entries then name the same sensor.
TEST_F(RoleSelection, AFreeEntryBeforeTheSensorsOwnAlsoReceivesIt)
{
    put(0, 30, 0x80);
    put(2, 32, 0x02);
    put(3, 33, 0x04);
    const T_ADDRESSCLAIM_DATA sensor = RoleNodes::node(33);
    station.SetSensor(&sensor, 7);
    EXPECT_EQ(entry(0).roleBits, 0u);
    EXPECT_EQ(entry(1).sensor.sourceAddress, 33);
    EXPECT_EQ(entry(1).roleBits, 0x80u);
    EXPECT_EQ(entry(3).roleBits, 0x84u);
}

// Role -1 has the bit 0x100 and lands in entry 0, the first free one of the empty table. Role 8
// and a null sensor must leave entry 0 as it was and entry 1 free.
TEST_F(RoleSelection, CurrentSensorAndRefusedRoles)
{
    const T_ADDRESSCLAIM_DATA sensor = RoleNodes::node(40);
    station.SetSensor(&sensor, -1);
    EXPECT_EQ(entry(0).roleBits, 0x100u);
    EXPECT_EQ(station.FindPgnSourceAddress(-1), 40);
    station.SetSensor(&sensor, 8);
    station.SetSensor(nullptr, 2);
    EXPECT_EQ(entry(0).roleBits, 0x100u);
    EXPECT_EQ(entry(1).sensor.sourceAddress, NO_ADDRESS);
}

} // namespace
