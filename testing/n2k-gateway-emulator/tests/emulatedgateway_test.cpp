/*
 * Checks the emulated gateway and the weather station node without any real connection or clock.
 * Gateway tests send commands through handle() and then look at the response parts, the filter
 * decisions of passesToPc() and mayTransmit(), or the state. Station tests pass requests to
 * onMessage() or drive tick() with made-up times in milliseconds, and decode the messages
 * collected in a vector. Each test builds its own gateway or node, so the order of the tests does
 * not matter, while the order of the calls within one does.
 */
#include "emulatedgateway.h"
#include "weatherstationnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace n2kemu;
namespace cmd = gatewaylink::command;

namespace {

// Sends one command and returns the response parts. The effect is dropped, so a test that needs it
// has to call handle() itself.
std::vector<ResponsePart> run(EmulatedGateway &g, uint8_t id, std::vector<uint8_t> data = {})
{
    EmulatedGateway::Effect effect;
    return g.handle(Command { id, std::move(data) }, effect);
}

// Builds the data of a receive-list command: the PGN, the enable byte (1 adds, 0 removes) and a
// mask. With this mask the entry covers its own PGN alone, unlike the range mask used further
// down.
std::vector<uint8_t> pgnEntry(uint32_t pgn, uint8_t enable)
{
    std::vector<uint8_t> d;
    gatewaylink::putU32(d, pgn);
    d.push_back(enable);
    gatewaylink::putU32(d, 0xFFFFFFFE);
    return d;
}

} // namespace

TEST(EmulatedGateway, NormalModePassesOnlyTheReceiveListReceiveAllPassesEverything)
{
    EmulatedGateway g;
    EXPECT_TRUE(g.passesToPc(130306));
    EXPECT_FALSE(g.passesToPc(65300));
    // A destination-specific PGN matches whatever destination it carries.
    EXPECT_TRUE(g.passesToPc(59904 | 35));
    // Mode 2 is receive-all and mode 1 normal. Going back to 1 shows that receive-all did not add
    // 65300 to the list, so the later pass can be credited to the added entry.
    run(g, cmd::kOperatingMode, { 2, 0 });
    EXPECT_TRUE(g.passesToPc(65300));
    run(g, cmd::kOperatingMode, { 1, 0 });
    EXPECT_FALSE(g.passesToPc(65300));
    run(g, cmd::kAddReceivePgn, pgnEntry(65300, 1));
    EXPECT_TRUE(g.passesToPc(65300));
    run(g, cmd::kAddReceivePgn, pgnEntry(65300, 0));
    EXPECT_FALSE(g.passesToPc(65300));
}

TEST(EmulatedGateway, TheFirstPgnOfAProprietaryRangeWithARangeMaskPassesTheRange)
{
    EmulatedGateway g;
    std::vector<uint8_t> range;
    // 65280 is 0xFF00, the first of the range up to 65535 (0xFFFF). The checks take a PGN inside,
    // the last one, the one just below the range, and one from the other proprietary range, which
    // must stay blocked.
    gatewaylink::putU32(range, 65280);
    range.push_back(1);
    gatewaylink::putU32(range, 0x3FF0000);
    run(g, cmd::kAddReceivePgn, range);
    EXPECT_TRUE(g.passesToPc(65285));
    EXPECT_TRUE(g.passesToPc(65535));
    EXPECT_FALSE(g.passesToPc(65279));
    EXPECT_FALSE(g.passesToPc(130820));
    // Entered as a single PGN it stands for itself only.
    run(g, cmd::kAddReceivePgn, pgnEntry(130816, 1));
    EXPECT_TRUE(g.passesToPc(130816));
    EXPECT_FALSE(g.passesToPc(130820));
}

TEST(EmulatedGateway, TransmitNeedsTheTransmitListEvenInReceiveAll)
{
    EmulatedGateway g;
    run(g, cmd::kOperatingMode, { 2, 0 });
    // 130306 passes to the PC by default but may not be transmitted: the two directions have
    // separate lists.
    EXPECT_TRUE(g.mayTransmit(59904));
    EXPECT_FALSE(g.mayTransmit(130306));
    // The data byte selects the list, here 1 for the transmit list; 0 is the receive list.
    run(g, cmd::kDeleteLists, { 1 });
    EXPECT_FALSE(g.mayTransmit(59904));
    run(g, cmd::kRestoreDefaultLists, { 1 });
    EXPECT_TRUE(g.mayTransmit(59904));
}

// Commands the gateway refuses, and the error each gets.
struct Refusal
{
    // Serves both as the test's name and as the text printed on failure, so it must be unique and
    // made of letters and digits, as GoogleTest requires of parameter names.
    const char *name;
    uint8_t id;
    std::vector<uint8_t> data;
    int32_t error;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class Refusals : public testing::TestWithParam<Refusal>
{
};

TEST_P(Refusals, AnswerWithTheirError)
{
    EmulatedGateway g;
    const auto r = run(g, GetParam().id, GetParam().data);
    // ASSERT, because the lines below index r[0], which would be out of bounds for an empty
    // answer.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].error, GetParam().error);
    EXPECT_TRUE(r[0].data.empty());
}

// Each case should be wrong in one respect, so that the expected error has a single cause. In a
// configuration text the first byte is the size including the two leading bytes: { 3, 1, 'x' } is
// well formed and fails just for being read-only, while 9 claims more than the three bytes given.
INSTANTIATE_TEST_SUITE_P(Emulator, Refusals,
    testing::Values(Refusal { "ModeThree", cmd::kOperatingMode, { 3, 0 }, kErrorParameter },
        Refusal { "ModeShort", cmd::kOperatingMode, { 1 }, kErrorParameter },
        Refusal { "ConfigText3IsReadOnly", cmd::kConfigText3, { 3, 1, 'x' }, kErrorReadOnly },
        Refusal { "ConfigTextSizeBeyondData", cmd::kConfigText1, { 9, 1, 'x' }, kErrorParameter },
        Refusal { "ConfigTextNotAscii", cmd::kConfigText1, { 3, 2, 'x' }, kErrorParameter },
        Refusal { "CanBitRateIndex", cmd::kBauds, { 1, 8 }, kErrorParameter },
        Refusal { "SerialBaudIndex", cmd::kBauds, { 2, 5, 11 }, kErrorParameter },
        Refusal { "OptionValue", cmd::kPortOptions, { 2 }, kErrorParameter },
        Refusal { "DeleteWhichList", cmd::kDeleteLists, { 3 }, kErrorParameter },
        Refusal { "ClaimShort", cmd::kCanConfig, { 40 }, kErrorParameter },
        Refusal { "ReceivePgnShort", cmd::kAddReceivePgn, { 1, 2 }, kErrorParameter }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EmulatedGateway, UnknownCommandGetsANegativeAcknowledgement)
{
    EmulatedGateway g;
    const auto r = run(g, 0x77);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].commandId, cmd::kNegativeAck);
}

TEST(EmulatedGateway, ReceiveListFillsUp)
{
    EmulatedGateway g;
    // The default entries have to go first, or fewer than 50 additions would fill the list. The
    // loop then adds 65280 to 65329, and 130306 is the 51st.
    run(g, cmd::kDeleteLists, { 0 });
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(run(g, cmd::kAddReceivePgn, pgnEntry(65280 + i, 1))[0].error, 0);
    EXPECT_EQ(run(g, cmd::kAddReceivePgn, pgnEntry(130306, 1))[0].error, kErrorListFull);
    // Re-adding one already listed is no growth.
    EXPECT_EQ(run(g, cmd::kAddReceivePgn, pgnEntry(65280, 1))[0].error, 0);
}

TEST(EmulatedGateway, ClaimSkipsTakenAddressesAndNeverClaimGivesNone)
{
    EmulatedGateway g;
    g.state().preferredAddress = 35;
    // The callback tells whether an address is taken. The search starts at the preferred 35, finds
    // 35 and 36 taken and settles on 37.
    g.claim([](uint8_t a) { return a == 35 || a == 36; }, false);
    EXPECT_EQ(g.state().address, 37);
    EXPECT_TRUE(g.state().claimed);
    // The second argument set to true means never claim: even with every address free the gateway
    // ends at 252, unclaimed, and remembers 37 as its previous address.
    g.claim([](uint8_t) { return false; }, true);
    EXPECT_EQ(g.state().address, 252);
    EXPECT_FALSE(g.state().claimed);
    EXPECT_EQ(g.state().previousAddress, 37);
}

TEST(EmulatedGateway, RestartSignalsItselfAndLeavesNormalMode)
{
    EmulatedGateway g;
    run(g, cmd::kOperatingMode, { 2, 0 });
    EmulatedGateway::Effect effect;
    // handle() reports the restart through the effect, and the caller then carries it out with
    // restart(). Mode 2 was set before so that the return to mode 1 can be seen.
    g.handle(Command { cmd::kReinitialise, {} }, effect);
    EXPECT_EQ(effect, EmulatedGateway::Effect::Restart);
    g.restart();
    EXPECT_EQ(g.state().operatingMode, 1);
    const auto status = g.startupStatus();
    EXPECT_EQ(status.commandId, cmd::kStartupStatus);
    EXPECT_EQ(gatewaylink::getU16(status.data, 0), 2650);
}

// The weather station's answers to ISO requests.
namespace {

// An ISO request from address 0. Destination 255 asks every node; the station in these tests
// answers to 35.
N2kMessage request(uint32_t pgn, uint8_t destination)
{
    N2kMessage m;
    m.pgn = 59904;
    m.source = 0;
    m.destination = destination;
    m.data = isoRequest59904(pgn);
    return m;
}

std::vector<N2kMessage> answers(WeatherStationNode &node, const N2kMessage &m)
{
    std::vector<N2kMessage> out;
    node.onMessage(m, out);
    return out;
}

} // namespace

TEST(WeatherStation, AnswersRequestsForWhatItKnows)
{
    WeatherStationNode node;
    auto claim = answers(node, request(60928, 255));
    ASSERT_EQ(claim.size(), 1u);
    EXPECT_EQ(gatewaylink::N2kName::unpack(gatewaylink::getU64(claim[0].data, 0)), node.name());
    auto info = answers(node, request(126996, 35));
    ASSERT_EQ(info.size(), 1u);
    // Two 16-bit numbers, four texts of 32 bytes and two single bytes: 4 + 128 + 2 = 134.
    EXPECT_EQ(info[0].data.size(), 134u);
    auto lists = answers(node, request(126464, 35));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].data[0], 0); // transmit list first
    EXPECT_EQ(lists[1].data[0], 1);
    EXPECT_EQ(lists[0].destination, 0); // back to the one who asked
    auto wind = answers(node, request(130306, 35));
    // One message for each wind reference the station sends.
    ASSERT_EQ(wind.size(), 3u);
    EXPECT_EQ(wind[0].pgn, 130306u);
}

TEST(WeatherStation, UnknownRequestIsRefusedOnlyWhenAddressedToIt)
{
    WeatherStationNode node;
    auto nak = answers(node, request(65300, 35));
    ASSERT_EQ(nak.size(), 1u);
    EXPECT_EQ(nak[0].pgn, 59392u);
    // Control byte 1 is the negative acknowledgement. The same request sent to 255 must stay
    // unanswered, since a broadcast does not oblige a node to know the PGN.
    EXPECT_EQ(nak[0].data[0], 1);
    EXPECT_TRUE(answers(node, request(65300, 255)).empty());
    EXPECT_TRUE(answers(node, request(126996, 40)).empty()); // someone else's
}

TEST(WeatherStation, SendsAtItsRatesAndNotWhileSilent)
{
    WeatherStationConfig config;
    config.schedule = { { 130306, 100 }, { 128267, 1000 } };
    WeatherStationNode node(config);
    std::vector<N2kMessage> out;
    int64_t next = node.tick(0, out);
    // tick() returns the time of the next send, so the loop jumps from one due time to the next.
    // It ends only because that time moves forward on each call.
    for (int64_t t = next; t <= 1100; t = node.tick(t, out))
        ;
    const auto count = [&out](uint32_t pgn) {
        return std::count_if(out.begin(), out.end(), [pgn](const auto &m) { return m.pgn == pgn; });
    };
    EXPECT_EQ(count(130306), 3 * 12); // apparent, true and to the water, at 0, 100, ... 1100
    EXPECT_EQ(count(128267), 2); // a little after 0 and 1000: first sends are spread
    out.clear();
    node.setSilent(true);
    // INT64_MAX stands for no send due, so a caller waiting for the returned time is not woken for
    // nothing.
    EXPECT_EQ(node.tick(5000, out), INT64_MAX);
    EXPECT_TRUE(out.empty());
}

// Wind data carry the apparent wind, the true wind from north and the wind relative to the
// water, the last one worked out from the apparent wind and the speed through the water.
TEST(WeatherStation, WindDataCarryTheWindRelativeToTheWater)
{
    WeatherStationConfig config;
    config.schedule = { { 130306, 100 } };
    WeatherStationNode node(config);
    WeatherValues values;
    values.apparentWindSpeed = 10.0;
    values.apparentWindAngle = 90.0;
    values.speedThroughWater = 3.0;
    node.setValues(values);
    std::vector<N2kMessage> out;
    node.tick(0, out);
    ASSERT_EQ(out.size(), 3u);
    std::vector<int> references;
    for (const auto &m : out)
        references.push_back(m.data.at(5) & 7);
    EXPECT_EQ(references, (std::vector<int> { 2, 0, 4 }));
    const auto &water = out[2].data;
    // Speed is in 0.01 m/s from byte 1, angle in 0.0001 rad from byte 3. Taking the boat's 3 m/s
    // off the ahead component leaves -3 ahead and 10 abeam: 10.44 m/s at 106.7 degrees. The
    // tolerances leave room for the rounding to these units.
    EXPECT_NEAR(gatewaylink::getU16(water, 1) / 100.0, std::hypot(10.0, 3.0), 0.01);
    EXPECT_NEAR(gatewaylink::getU16(water, 3) / 10000.0 * 180.0 / M_PI,
        180.0 - std::atan2(10.0, 3.0) * 180.0 / M_PI, 0.01);
}

// A pause (a session restarted, the emulator's thread held up) skips the missed sends without a
// burst, and each PGN keeps its place in the period: the PGNs stay spread as a real node's are.
TEST(WeatherStation, APauseKeepsEachPgnInItsPlaceInThePeriod)
{
    WeatherStationConfig config;
    config.schedule = { { 130306, 100 }, { 127250, 100 }, { 127251, 100 } };
    WeatherStationNode node(config);
    std::vector<N2kMessage> out;
    for (int64_t t = 0; t <= 30; ++t) // first sends at 0, 7 and 14
        node.tick(t, out);
    out.clear();
    std::vector<std::pair<int64_t, uint32_t>> sent;
    // No tick falls between 30 and 550, so several periods are missed. At 550 each PGN is sent
    // once, the wind as three messages; the next sends are at 600, 607 and 614, not at 650, which
    // would have put all three on the same instant.
    for (int64_t t = 550; t <= 660; ++t) {
        node.tick(t, out);
        for (const auto &m : out)
            sent.emplace_back(t, m.pgn);
        out.clear();
    }
    const std::vector<std::pair<int64_t, uint32_t>> expected
        = { { 550, 130306 }, { 550, 130306 }, { 550, 130306 }, { 550, 127250 }, { 550, 127251 },
              { 600, 130306 }, { 600, 130306 }, { 600, 130306 }, { 607, 127250 },
              { 614, 127251 } };
    EXPECT_EQ(sent, expected);
}

TEST(WeatherStation, VariationDriftsAroundTheValuesSetAndIsOffByDefault)
{
    WeatherStationConfig config;
    config.schedule = { { 130306, 100 } };
    // Uses a new node for each reading, so the result depends on the time and the variation
    // switch, not on earlier ticks. The first message is the apparent wind.
    const auto apparentSpeedAt = [&config](bool vary, int64_t t) {
        WeatherStationNode node(config);
        node.setVariation(vary);
        std::vector<N2kMessage> out;
        node.tick(t, out);
        return gatewaylink::getU16(out.at(0).data, 1) / 100.0;
    };
    const double set = WeatherValues {}.apparentWindSpeed;
    // Exact equality works as long as the default speed is a whole number of 0.01 m/s steps, since
    // it has gone through the message's integer field.
    EXPECT_DOUBLE_EQ(apparentSpeedAt(false, 0), set);
    EXPECT_DOUBLE_EQ(apparentSpeedAt(false, 5000), set);
    const double a = apparentSpeedAt(true, 5000), b = apparentSpeedAt(true, 9000);
    EXPECT_NE(a, b);
    for (double v : { a, b }) {
        // The drift must stay within 30 percent of the set value; the two times are chosen far
        // enough apart to give different speeds.
        EXPECT_GT(v, set * 0.7);
        EXPECT_LT(v, set * 1.3);
    }
}
