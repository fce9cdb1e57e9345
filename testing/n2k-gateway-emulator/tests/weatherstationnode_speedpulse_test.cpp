// The weather station's water-speed pulse report (the maker's PGN 65409): off until a setup
// program sets its rate, then sent at that rate with the sequence id of the water speed computed
// from the same pulses, and off again once the rate goes back to its default.
#include "n2kencoders.h"
#include "weatherstationnode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace n2kemu;
using gatewaylink::getU16;

namespace {

constexpr uint32_t IntervalUnchanged = 0xFFFFFFFF;
constexpr uint32_t IntervalDefault = 0xFFFFFFFE;

// The rate request a setup program sends for the pulse PGN: a group-function request with the
// interval, the offset left alone and the maker's identity pairs.
N2kMessage rateRequest(uint8_t destination, uint32_t intervalMs)
{
    N2kMessage m;
    m.pgn = 126208;
    m.source = 0;
    m.destination = destination;
    m.data = { 0, uint8_t(kSpeedPulsePgn), uint8_t(kSpeedPulsePgn >> 8),
        uint8_t(kSpeedPulsePgn >> 16), uint8_t(intervalMs), uint8_t(intervalMs >> 8),
        uint8_t(intervalMs >> 16), uint8_t(intervalMs >> 24), 0xFF, 0xFF, 2, 1, 0xBB, 0x04, 3, 4 };
    return m;
}

// The PGN error and the interval's error of the acknowledgement among the answers; none when the
// node did not acknowledge.
std::optional<std::pair<int, int>> acknowledged(const std::vector<N2kMessage> &answers)
{
    for (const N2kMessage &a : answers)
        if (a.pgn == 126208 && a.data.size() >= 5 && a.data[0] == 2)
            return std::pair { a.data[4] & 0x0F, a.data[4] >> 4 };
    return std::nullopt;
}

struct Sent
{
    int64_t atMs = 0;
    N2kMessage message;
};

// Runs the node's clock from `fromMs` to `toMs`, keeping what it sends and when.
std::vector<Sent> run(WeatherStationNode &node, int64_t fromMs, int64_t toMs)
{
    std::vector<Sent> sent;
    for (int64_t t = fromMs; t <= toMs;) {
        std::vector<N2kMessage> out;
        const int64_t next = node.tick(t, out);
        for (N2kMessage &m : out)
            sent.push_back({ t, std::move(m) });
        t = std::max(t + 1, next);
    }
    return sent;
}

std::vector<Sent> only(const std::vector<Sent> &sent, uint32_t pgn)
{
    std::vector<Sent> kept;
    for (const Sent &s : sent)
        if (s.message.pgn == pgn)
            kept.push_back(s);
    return kept;
}

// The water speed and its pulses alone, so that the counts stay readable.
WeatherStationConfig waterSpeedOnly()
{
    WeatherStationConfig config;
    config.schedule = { { 128259, 1000 } };
    return config;
}

void setRate(WeatherStationNode &node, uint32_t intervalMs)
{
    std::vector<N2kMessage> answers;
    node.onMessage(rateRequest(node.address(), intervalMs), answers);
    const auto ack = acknowledged(answers);
    ASSERT_TRUE(ack.has_value()) << "the rate request of interval " << intervalMs
                                 << " was not acknowledged";
    EXPECT_EQ(*ack, (std::pair { 0, 0 }))
        << "the rate request of interval " << intervalMs << " was refused";
}

} // namespace

TEST(WeatherStationSpeedPulses, GoOnlyWhileTheirRateIsSetEachWithItsWaterSpeedsSequenceId)
{
    // Every PGN the station sends, whose sequence ids must not come between the water speed's.
    WeatherStationNode node;
    EXPECT_TRUE(only(run(node, 0, 5000), kSpeedPulsePgn).empty()) << "pulses sent by default";

    setRate(node, 1000);
    EXPECT_EQ(node.makerSettings().speedPulseIntervalMs, 1000u);
    const std::vector<Sent> sent = run(node, 5001, 15000);
    const std::vector<Sent> pulses = only(sent, kSpeedPulsePgn);
    EXPECT_GE(pulses.size(), 9u) << "not about one a second for ten seconds";
    EXPECT_LE(pulses.size(), 10u) << "not about one a second for ten seconds";
    for (size_t i = 1; i < pulses.size(); ++i)
        EXPECT_EQ(pulses[i].atMs - pulses[i - 1].atMs, 1000) << "pulse report " << i;
    // Each report follows the water speed whose sequence id it carries.
    std::optional<uint8_t> lastSpeedSid;
    std::vector<uint8_t> speedSids;
    for (const Sent &s : sent) {
        if (s.message.pgn == 128259) {
            lastSpeedSid = s.message.data.at(0);
            speedSids.push_back(*lastSpeedSid);
            continue;
        }
        if (s.message.pgn != kSpeedPulsePgn)
            continue;
        const Bytes &d = s.message.data;
        ASSERT_EQ(d.size(), 8u);
        EXPECT_EQ(getU16(d, 0), makerHeader());
        ASSERT_TRUE(lastSpeedSid.has_value()) << "pulses before any water speed";
        EXPECT_EQ(d[2], *lastSpeedSid) << "at " << s.atMs << " ms";
        EXPECT_EQ(getU16(d, 3), 1000) << "counted over the interval, in milliseconds";
        // The factory table puts 3.1 m/s between 50 Hz (2.5 m/s) and 100 Hz (5 m/s).
        EXPECT_EQ(getU16(d, 5), 62) << "pulses of one second at 3.1 m/s";
    }
    // The water speed's ids follow each other, so that the reports pair with them in order and
    // a calibration's minutes pass before they wrap.
    for (size_t i = 1; i < speedSids.size(); ++i)
        EXPECT_EQ(speedSids[i], uint8_t((speedSids[i - 1] + 1) % 253)) << "water speed " << i;

    setRate(node, IntervalDefault);
    EXPECT_EQ(node.makerSettings().speedPulseIntervalMs, 0u);
    EXPECT_TRUE(only(run(node, 15001, 20000), kSpeedPulsePgn).empty())
        << "pulses sent after the rate went back to its default";
    EXPECT_FALSE(only(run(node, 20001, 22000), 128259).empty()) << "the water speed stopped too";
}

// The pulse frequency is the one at which the station's own table gives the speed it sends, at
// the rate set.
TEST(WeatherStationSpeedPulses, FollowTheSpeedAndTheCalibrationTable)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<uint16_t, uint16_t>> table; // 0.1 Hz, 0.01 m/s
        double speed; // m/s
        uint32_t intervalMs;
        uint16_t pulses;
    };
    const Case cases[] = {
        { "FactoryTable", MakerSettings {}.speedCalibration, 3.1, 1000, 62 },
        { "HalfSecond", MakerSettings {}.speedCalibration, 3.1, 500, 31 },
        { "BetweenUnevenPoints", { { 0, 0 }, { 400, 210 }, { 1600, 880 } }, 5.45, 1000, 100 },
        { "BeyondTheLastPoint", { { 0, 0 }, { 100, 100 } }, 2.0, 1000, 20 },
        { "Stopped", MakerSettings {}.speedCalibration, 0.0, 1000, 0 },
    };
    for (const Case &c : cases) {
        WeatherStationNode node(waterSpeedOnly());
        MakerSettings settings = node.makerSettings();
        settings.speedCalibration = c.table;
        node.setMakerSettings(settings);
        WeatherValues values = node.values();
        values.speedThroughWater = c.speed;
        node.setValues(values);
        setRate(node, c.intervalMs);
        const auto pulses = only(run(node, 0, 3000), kSpeedPulsePgn);
        ASSERT_FALSE(pulses.empty()) << c.name;
        EXPECT_EQ(getU16(pulses.back().message.data, 3), c.intervalMs) << c.name;
        EXPECT_EQ(getU16(pulses.back().message.data, 5), c.pulses) << c.name;
    }
}

// A rate of 0 stops the reports as the default does; a rate no sensor allows is refused and
// changes nothing; a request without a rate answers with one report.
TEST(WeatherStationSpeedPulses, RatesOffRefusedAndAskedOnce)
{
    WeatherStationNode node(waterSpeedOnly());
    setRate(node, 1000);
    setRate(node, 0);
    EXPECT_EQ(node.makerSettings().speedPulseIntervalMs, 0u);
    EXPECT_TRUE(only(run(node, 0, 4000), kSpeedPulsePgn).empty()) << "sent at a rate of 0";

    for (uint32_t interval : { 10u, 70000u }) {
        std::vector<N2kMessage> answers;
        node.onMessage(rateRequest(node.address(), interval), answers);
        EXPECT_EQ(acknowledged(answers), (std::pair { 0, 3 }))
            << "interval " << interval << " ms was not refused as out of range";
        EXPECT_EQ(node.makerSettings().speedPulseIntervalMs, 0u) << interval;
    }

    std::vector<N2kMessage> answers;
    node.onMessage(rateRequest(node.address(), IntervalUnchanged), answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].pgn, kSpeedPulsePgn);
    EXPECT_EQ(node.makerSettings().speedPulseIntervalMs, 0u) << "a plain request set a rate";
}

// The drift that makes a display show life leaves the speeds alone while the pulses are counted:
// a calibration needs the boat at one steady speed.
TEST(WeatherStationSpeedPulses, SpeedsHoldStillWhileCounted)
{
    WeatherStationNode node(waterSpeedOnly());
    node.setVariation(true);
    const auto speeds = [](const std::vector<Sent> &sent) {
        std::vector<std::pair<uint16_t, uint16_t>> kept;
        for (const Sent &s : only(sent, 128259))
            kept.emplace_back(getU16(s.message.data, 1), getU16(s.message.data, 3));
        return kept;
    };
    const auto drifting = speeds(run(node, 0, 20000));
    ASSERT_GE(drifting.size(), 2u);
    EXPECT_NE(drifting.front(), drifting[drifting.size() / 2]) << "no drift to begin with";
    setRate(node, 1000);
    const auto counted = speeds(run(node, 20001, 40000));
    ASSERT_GE(counted.size(), 2u);
    for (const auto &s : counted)
        EXPECT_EQ(s, (std::pair<uint16_t, uint16_t> { 310, 340 }))
            << "water and ground speed drifted while the pulses were counted";
}
