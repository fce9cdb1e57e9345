// The weather station's answers to group functions that it cannot carry out as sent: each is
// refused with the acknowledgement's error a sender can tell apart, and none changes a setting.
#include "n2kencoders.h"
#include "weatherstationnode.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace n2kemu;

namespace {

struct Refusal
{
    const char *name;
    Bytes groupFunction; // PGN 126208 to the station
    std::optional<uint8_t> pgnError; // of the acknowledgement; none: no acknowledgement at all
    uint8_t intervalError = 0;
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.name;
}

// The bytes of a PGN in a group function.
Bytes withPgn(
    std::initializer_list<uint8_t> head, uint32_t pgn, std::initializer_list<uint8_t> tail)
{
    Bytes b(head);
    b.push_back(uint8_t(pgn));
    b.push_back(uint8_t(pgn >> 8));
    b.push_back(uint8_t(pgn >> 16));
    b.insert(b.end(), tail);
    return b;
}

// The maker's identity pairs, then its function.
const std::initializer_list<uint8_t> kMaker = { 1, 0xBB, 0x04, 3, 4, 4 };

class GroupFunctionRefusals : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(GroupFunctionRefusals, AreAcknowledgedWithTheirErrorAndChangeNothing)
{
    const Refusal &r = GetParam();
    WeatherStationNode node;
    const MakerSettings before = node.makerSettings();
    const auto name = node.name();
    const auto texts = node.configTexts();
    N2kMessage m;
    m.pgn = 126208;
    m.source = 0;
    m.destination = node.address();
    m.data = r.groupFunction;
    std::vector<N2kMessage> out;
    node.onMessage(m, out);
    std::optional<uint8_t> pgnError;
    uint8_t intervalError = 0;
    for (const N2kMessage &answer : out) {
        if (answer.pgn == 126208 && answer.data.size() >= 5 && answer.data[0] == 2) {
            pgnError = answer.data[4] & 0x0F;
            intervalError = answer.data[4] >> 4;
            EXPECT_EQ(answer.destination, 0) << "back to the sender";
        }
    }
    EXPECT_EQ(pgnError, r.pgnError);
    EXPECT_EQ(intervalError, r.intervalError);
    const MakerSettings after = node.makerSettings();
    EXPECT_EQ(after.temperatureOffsets, before.temperatureOffsets);
    EXPECT_EQ(after.speedCalibration, before.speedCalibration);
    EXPECT_EQ(after.compassStatus, before.compassStatus);
    for (size_t i = 0; i < before.pgnEnables.size(); ++i)
        EXPECT_EQ(after.pgnEnables[i].intervalMs, before.pgnEnables[i].intervalMs) << i;
    EXPECT_EQ(node.name(), name);
    EXPECT_EQ(node.configTexts(), texts);
}

const Refusal kRefusals[] = {
    { "TooShortToCarryAnything", { 1, 0x00, 0xEE }, std::nullopt },
    { "UnknownGroupFunction", withPgn({ 5 }, 130310, { 0xF8, 0 }), std::nullopt },
    // Two pairs announced, one and a half sent.
    { "DeviceInstanceCut", withPgn({ 1 }, 60928, { 0xF8, 2, 3, 5, 4 }), 3 },
    // A text whose length runs past the message.
    { "DescriptionCut", withPgn({ 1 }, 126998, { 0xF8, 1, 1, 40, 1, 'A', 'B' }), 3 },
    { "IntervalTooShort", withPgn({ 0 }, 130310, { 10, 0, 0, 0, 0xFF, 0xFF, 0 }), 0, 3 },
    { "IntervalTooLong", withPgn({ 0 }, 130310, { 0x60, 0xEA, 0x01, 0, 0xFF, 0xFF, 0 }), 0, 3 },
    { "PgnItDoesNotSend", withPgn({ 0 }, 127245, { 0xE8, 3, 0, 0, 0xFF, 0xFF, 0 }), 1 },
    // The maker's calibration and temperature offsets need its access level 5.
    { "TemperatureOffsetWithoutAccess",
        withPgn({ 1 }, 126720, { 0xF8, 5, 1, 0xBB, 0x04, 3, 4, 4, 42, 5, 1, 7, 0xDC, 0x05 }), 4 },
    { "SpeedTableWithoutAccess",
        withPgn({ 1 }, 126720, { 0xF8, 4, 1, 0xBB, 0x04, 3, 4, 4, 41, 5, 0 }), 4 },
    { "CompassStartWithoutAccess",
        withPgn({ 1 }, 126720, { 0xF8, 4, 1, 0xBB, 0x04, 3, 4, 4, 33, 5, 1 }), 4 },
    { "UnknownMakerFunction",
        withPgn(
            { 0 }, 126720, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 1, 0xBB, 0x04, 3, 4, 4, 99 }),
        1 },
    // Another maker's proprietary PGN is not the station's to answer.
    { "AnotherMaker",
        withPgn(
            { 0 }, 126720, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 1, 0x11, 0x01, 3, 4, 4, 45 }),
        std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(WeatherStation, GroupFunctionRefusals, ::testing::ValuesIn(kRefusals),
    [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// What a setup program sets is what the station then sends and answers.
TEST(WeatherStationGroupFunctions, AnIntervalSetIsKeptAndSentAtThatRate)
{
    WeatherStationConfig config;
    config.schedule = { { 130310, 500 } };
    WeatherStationNode node(config);
    N2kMessage m;
    m.pgn = 126208;
    m.destination = node.address();
    m.data = withPgn({ 0 }, 130310, { 0xD0, 0x07, 0, 0, 0xFF, 0xFF, 0 }); // 2000 ms
    std::vector<N2kMessage> out;
    node.onMessage(m, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data[4], 0) << "acknowledged without error";
    EXPECT_EQ(node.makerSettings().pgnEnables.at(0).intervalMs, 2000u);
    out.clear();
    for (int64_t t = node.tick(0, out); t <= 4100; t = node.tick(t, out))
        ;
    EXPECT_EQ(out.size(), 3u) << "at 0, 2000 and 4000 ms";
}

// A new paddle-wheel table is kept and acknowledged, and no table comes back unasked: the
// calibration wizard reads it back with a request of its own and takes each table that arrives as
// the answer to its next step.
TEST(WeatherStationGroupFunctions, ASpeedTableWrittenIsAcknowledgedOnly)
{
    WeatherStationNode node;
    MakerSettings settings = node.makerSettings();
    settings.accessLevel = 5;
    node.setMakerSettings(settings);
    N2kMessage m;
    m.pgn = 126208;
    m.destination = node.address();
    // Two points: 10.0 Hz at 0.55 and 50.0 Hz at 2.74.
    m.data = withPgn({ 1 }, 126720,
        { 0xF8, 8, 1, 0xBB, 0x04, 3, 4, 4, 41, 5, 2, 6, 100, 0, 7, 55, 0, 8, 0xF4, 0x01, 9, 0x12,
            0x01 });
    std::vector<N2kMessage> out;
    node.onMessage(m, out);
    ASSERT_EQ(out.size(), 1u) << "more than the acknowledgement came back";
    EXPECT_EQ(out[0].pgn, 126208u);
    EXPECT_EQ(out[0].data[4] & 0x0F, 0) << "refused";
    const std::vector<std::pair<uint16_t, uint16_t>> table = { { 100, 55 }, { 500, 274 } };
    EXPECT_EQ(node.makerSettings().speedCalibration, table);
}

} // namespace

// The station starts with options a setup page offers. A fixed altitude sent as "not available"
// (a cleared field) leaves the stored altitude alone, and the options still change.
TEST(WeatherStationGroupFunctions, AnAltitudeNotAvailableLeavesTheStoredOne)
{
    WeatherStationNode node;
    const auto altitudeCommand = [&](uint32_t decimetres, uint8_t use2d) {
        N2kMessage m;
        m.pgn = 126208;
        m.destination = node.address();
        m.data = withPgn({ 1 }, 126720,
            { 0xF8, 6, 1, 0xBB, 0x04, 3, 4, 4, 48, 5, uint8_t(decimetres), uint8_t(decimetres >> 8),
                uint8_t(decimetres >> 16), uint8_t(decimetres >> 24), 6, use2d, 7, 2 });
        std::vector<N2kMessage> out;
        node.onMessage(m, out);
        for (const N2kMessage &answer : out)
            if (answer.pgn == 126208 && answer.data.size() >= 5 && answer.data[0] == 2)
                return int(answer.data[4] & 0x0F);
        return -1;
    };
    const uint8_t pressureAtFirst = node.makerSettings().pressureSetting;
    EXPECT_TRUE(pressureAtFirst == 1 || pressureAtFirst == 2)
        << "a pressure option no setup page offers: " << int(pressureAtFirst);
    ASSERT_EQ(altitudeCommand(1234, 0), 0) << "the altitude command is acknowledged";
    ASSERT_EQ(node.makerSettings().altitude, 1234);
    ASSERT_EQ(altitudeCommand(0x7FFFFFFF, 1), 0);
    EXPECT_EQ(node.makerSettings().altitude, 1234) << "\"not available\" was stored as the altitude";
    EXPECT_EQ(node.makerSettings().switch2D, 1) << "the options of the same command still change";
}
