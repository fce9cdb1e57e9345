// Requests and commands to sensors, checked byte by byte as they reach the gateway.

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "station2000/tests/commandtest.h"

namespace {

// Registration happens during static initialisation, so the application scope is in place before
// the first test and is released after the last. Googletest owns and deletes the environment; the
// variable exists only to make the call.
[[maybe_unused]] testing::Environment *const environment
    = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

struct FrameCase
{
    const char *name;
    std::function<void(Cn2kWxStationData &)> send;
    // Expected frames: PGN, destination, bytes; none when nothing may leave.
    std::vector<std::tuple<uint32_t, int, const char *>> frames;
};

using Commands = CommandFixture<>;

// A failed ASSERT leaves only this helper, so the caller goes on with its next case. The size
// check has to come first because the loop indexes the expected frames by the position of the sent
// ones.
void checkFrames(const std::vector<SentFrame> &sent, const FrameCase &c)
{
    ASSERT_EQ(sent.size(), c.frames.size()) << c.name;
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto &[pgn, destination, bytes] = c.frames[i];
        EXPECT_EQ(sent[i].pgn, pgn) << c.name;
        EXPECT_EQ(sent[i].destination, destination) << c.name;
        EXPECT_EQ(sent[i].priority, 6) << c.name;
        // Passing the expected text through hex and back evens out its spacing and letter case,
        // and a failure then prints both frames as readable bytes.
        EXPECT_EQ(hexText(sent[i].data), hexText(hex(bytes))) << c.name << " frame " << i;
    }
}

// The address from which a frame is broadcast depends on the call: RequestPgn still sends to 252
// and broadcasts from 253, while CommandPgn and the proprietary requests already broadcast at 252.
// SetSensorConfigInfo sends nothing at 252. The cases on either side of these limits guard the
// difference.
TEST_F(Commands, FramesByteByByte)
{
    const uint8_t depthOffset[] = { 0x03, 0x10, 0x00 };
    // Proprietary frames put the maker's pairs, 01 BB 04 and 03 04, before the caller's and add
    // two to the count: this single pair leaves with a count of 3. The block below holds two pairs
    // and leaves with 4, or with 2 when the caller passes a count of 0.
    const uint8_t functionPair[] = { 0x04, 0x15 };
    const uint8_t block[] = { 0x04, 0x01, 0x05, 0x02 };
    // Numbers are sent low byte first: PGN 129538 is 0x1FA02 and becomes 02 FA 01, an interval of
    // 1000 becomes E8 03 00 00. A description is sent as field number, length, 01 and text, the
    // length counting two bytes besides the text, so "Mast" has 06. A null description is left out
    // and lowers the count; an empty one is sent with length 2. The wind reference is added only
    // for PGN 130306 and ignored elsewhere. The debug level keeps its low 16 bits, so 0x12345 is
    // sent as 45 23.
    const FrameCase cases[] = {
        { "request to 300 is broadcast",
            [](auto &s) { s.RequestPgn(300, 129538, 0xFFFFFFFF, 0xFFFF); },
            { { 126208, 255, "00 02 FA 01 FF FF FF FF FF FF 00" } } },
        { "request to 253 is broadcast", [](auto &s) { s.RequestPgn(253, 129538, 1000, 5); },
            { { 126208, 255, "00 02 FA 01 E8 03 00 00 05 00 00" } } },
        { "request to 252 stays", [](auto &s) { s.RequestPgn(252, 129538, 1000, 5); },
            { { 126208, 252, "00 02 FA 01 E8 03 00 00 05 00 00" } } },
        { "command to 252 is broadcast",
            [&](auto &s) { s.CommandPgn(252, 128267, 1, 3, depthOffset); },
            { { 126208, 255, "01 0B F5 01 F8 01 03 10 00" } } },
        { "command without pairs keeps the caller's count",
            [](auto &s) { s.CommandPgn(7, 128267, 5, 0, nullptr); },
            { { 126208, 7, "01 0B F5 01 F8 05" } } },
        { "command with too many pair bytes ends after the count",
            [&](auto &s) { s.CommandPgn(7, 128267, 1, 250, depthOffset); },
            { { 126208, 7, "01 0B F5 01 F8 01" } } },
        { "proprietary command carries the maker's identity",
            [&](auto &s) { EXPECT_TRUE(s.CommandProprietaryPgn(7, 126720, 1, 2, functionPair)); },
            { { 126208, 7, "01 00 EF 01 F8 03 01 BB 04 03 04 04 15" } } },
        { "proprietary command of a standard PGN sends nothing",
            [&](auto &s) { EXPECT_TRUE(s.CommandProprietaryPgn(7, 130306, 1, 2, functionPair)); },
            {} },
        { "proprietary request without a count still appends its block",
            [&](auto &s) { s.RequestProprietaryPgn(9, 130944, 0, 4, block, 0xFFFFFFFF, 0xFFFF); },
            { { 126208, 9, "00 80 FF 01 FF FF FF FF FF FF 02 01 BB 04 03 04 04 01 05 02" } } },
        { "proprietary request with pairs",
            [&](auto &s) { s.RequestProprietaryPgn(252, 130944, 2, 4, block, 100, 1); },
            { { 126208, 255, "00 80 FF 01 64 00 00 00 01 00 04 01 BB 04 03 04 04 01 05 02" } } },
        { "multi-frame proprietary request by function",
            [](auto &s) { s.RequestMultiProprietaryPgn(254, 126720, 45); },
            { { 126208, 255, "00 00 EF 01 FF FF FF FF FF FF 03 01 BB 04 03 04 04 2D" } } },
        { "address claims of everyone", [](auto &s) { s.QueryAddresses(); },
            { { 59904, 255, "00 EE 00" } } },
        { "boot states of everyone", [](auto &s) { s.QueryBootStates(); },
            { { 65286, 255, "BB 9C FF FF FF FF FF FF" } } },
        { "configuration information", [](auto &s) { s.QueryConfigInfo(253); },
            { { 59904, 255, "16 F0 01" } } },
        { "product information", [](auto &s) { s.QueryProductInfo(12); },
            { { 59904, 12, "14 F0 01" } } },
        { "any PGN by ISO request", [](auto &s) { s.QueryPgn(12, 130306); },
            { { 59904, 12, "02 FD 01" } } },
        { "PGN lists by ISO request", [](auto &s) { s.QueryPgns(7, false); },
            { { 59904, 7, "00 EE 01" } } },
        { "PGN lists by group function: transmit, then receive list",
            [](auto &s) { s.QueryPgns(7, true); },
            { { 126208, 7, "00 00 EE 01 FF FF FF FF FF FF 01 01 00 00" },
                { 126208, 7, "00 00 EE 01 FF FF FF FF FF FF 01 01 01 00" } } },
        { "priority of wind data with its reference",
            [](auto &s) { s.SetPgnPriority(9, 130306, 3, 2); },
            { { 126208, 9, "01 02 FD 01 F3 01 04 02" } } },
        { "priority of a proprietary PGN", [](auto &s) { s.SetPgnPriority(9, 65409, 3, -1); },
            { { 126208, 9, "01 81 FF 00 F3 02 01 BB 04 03 04" } } },
        { "priority of a standard PGN", [](auto &s) { s.SetPgnPriority(9, 127250, 2, 1); },
            { { 126208, 9, "01 12 F1 01 F2 00" } } },
        { "priority of PGN 0 is not sent", [](auto &s) { s.SetPgnPriority(9, 0, 3, 2); }, {} },
        { "rate of wind data to 252 is broadcast",
            [](auto &s) { s.SetPgnRate(252, 130306, 1000, 0, 0xFFFF); },
            { { 126208, 255, "00 02 FD 01 E8 03 00 00 FF FF 01 04 00" } } },
        { "rate of a proprietary PGN with wind reference ignored",
            [](auto &s) { s.SetPgnRate(9, 130944, 500, 3, 0); },
            { { 126208, 9, "00 80 FF 01 F4 01 00 00 00 00 02 01 BB 04 03 04" } } },
        { "rate of PGN 0 is not sent", [](auto &s) { s.SetPgnRate(9, 0, 500, 3, 0); }, {} },
        { "first installation description only",
            [](auto &s) { s.SetSensorConfigInfo(12, "Mast", nullptr); },
            { { 126208, 12, "01 16 F0 01 F8 01 01 06 01 4D 61 73 74" } } },
        { "both installation descriptions", [](auto &s) { s.SetSensorConfigInfo(12, "A", ""); },
            { { 126208, 12, "01 16 F0 01 F8 02 01 03 01 41 02 02 01" } } },
        { "installation descriptions to 252 are not sent",
            [](auto &s) { s.SetSensorConfigInfo(252, "A", "B"); }, {} },
        { "no installation description is not sent",
            [](auto &s) { s.SetSensorConfigInfo(12, nullptr, nullptr); }, {} },
        { "debug level", [](auto &s) { s.SetDebugLevel(300, 0x12345); },
            { { 126720, 255, "BB 9C 83 00 45 23" } } },
    };
    for (const FrameCase &c : cases) {
        // The gateway collects frames across calls, so each case has to start from an empty list.
        gateway.sent.clear();
        c.send(station);
        checkFrames(gateway.sent, c);
    }
}

TEST_F(Commands, LongInstallationDescriptionIsCutAt70Characters)
{
    const std::string text(100, 'x');
    station.SetSensorConfigInfo(12, text.c_str(), "B");
    ASSERT_EQ(gateway.sent.size(), 1u);
    // This refers into the gateway's list, so nothing may be sent while it is in use.
    const std::vector<uint8_t> &f = gateway.sent[0].data;
    // Six bytes of header and count, three in front of the first text, its 70 characters, and four
    // for the whole second description.
    ASSERT_EQ(f.size(), 6u + 3 + 70 + 4);
    EXPECT_EQ(f[5], 2);
    EXPECT_EQ(f[6], 1);
    // The length byte follows the cut text, 70 + 2, not the 100 characters passed in.
    EXPECT_EQ(f[7], 72);
    EXPECT_EQ(f[8], 1);
    EXPECT_EQ(std::string(f.begin() + 9, f.begin() + 79), std::string(70, 'x'));
    // The second description starts right behind the cut text, at 6 + 3 + 70 = 79, and is
    // complete.
    EXPECT_EQ(hexText({ f.begin() + 79, f.end() }), "02 03 01 42");
}

TEST_F(Commands, NothingLeavesWithoutAConnectedChannelOrForAnotherPgn)
{
    // The channel is still connected here, so it is the PGN that keeps this frame from leaving.
    station.TransmitPgn(127250, 255, 3, hex("01 02 03").data());
    EXPECT_TRUE(gateway.sent.empty());
    {
        // The braces release the lock before the station is called again; a send that takes the
        // same mutex would otherwise wait on this thread for ever.
        std::lock_guard lock(d.gw.mutex);
        d.gw.connectedIndex = -1;
    }
    station.QueryAddresses();
    station.RequestPgn(7, 129538, 0, 0);
    EXPECT_TRUE(gateway.sent.empty());
}

TEST_F(Commands, WaitTransmitEndsWhenTheGatewayConfirms)
{
    // The fixture's handler confirms each frame as it is sent. Without it the first wait can end
    // only by its 20 ms running out, which leaves the transmit not done.
    gateway.onTransmit = nullptr; // no confirmation
    station.QueryAddresses();
    station.WaitTransmit(20);
    EXPECT_FALSE(station.IsTransmitDone());
    station.TxNotify(PluggedGateway::Handle);
    // The long limit makes a missed confirmation obvious: the test would hang for a minute.
    station.WaitTransmit(60000); // returns at once
    EXPECT_TRUE(station.IsTransmitDone());
}

// The device-instance command and its acknowledgement.
class DeviceInstance : public Commands
{
protected:
    void SetUp() override
    {
        // The base has to run first, as it prepares the station and plugs in the gateway. In the
        // claim below, the first four bytes form 0x976A1B2C: the low 21 bits are the unique number
        // and the upper 11 bits are 1211. The fifth byte is the instance.
        Commands::SetUp();
        // Node 12 claims: unique number 0x0A1B2C, maker 1211, instance 0.
        access.decode(60928, 12, hex("2C 1B 6A 97 00 82 AA C2"));
    }
    // Reads the stored claim, not the frame sent, so the tests see whether the station took the
    // new instance over.
    uint8_t tableInstance()
    {
        T_ADDRESSCLAIM_DATA claim;
        EXPECT_TRUE(access.addressTable().GetAddressClaim(12, &claim));
        return claim.deviceInstance;
    }
    // This clock stands still unless a test advances it, so no timeout passes by itself however
    // slow the machine is.
    platform::FakeClock clock;
    platform::ScopedClock scoped { clock };
};

TEST_F(DeviceInstance, AcceptedInstanceEntersTheAddressTable)
{
    // The answer is decoded from inside the transmit call, so it is already there when the station
    // starts to wait for it. The function byte is checked so that only a command is acknowledged.
    onFrame = [&](const SentFrame &f) {
        if (f.pgn == 126208 && f.data[0] == 1)
            access.decode(126208, 12, groupAck(60928, 0, 2, { 0x00 }));
    };
    EXPECT_TRUE(station.SetSensorDeviceInstance(12, 0x2B));
    ASSERT_EQ(gateway.sent.size(), 1u);
    EXPECT_EQ(gateway.sent[0].destination, 12);
    // The instance travels as two fields: 0x2B is 5 * 8 + 3, so field 3 carries the low three
    // bits, 3, and field 4 the upper five, 5.
    EXPECT_EQ(hexText(gateway.sent[0].data), "01 00 EE 00 F8 02 03 03 04 05");
    // The node sends no new claim here; the clean acknowledgement alone updates the table.
    EXPECT_EQ(tableInstance(), 0x2B);
}

TEST_F(DeviceInstance, RefusedSilentOrUnknownLeavesTheTableAlone)
{
    struct Case
    {
        const char *name;
        uint32_t address;
        std::function<void(const SentFrame &)> reply;
        // Zero means that the call is refused before anything is sent; one means that the command
        // left but was not accepted.
        size_t frames;
    };
    const Case cases[] = {
        { "parameter error", 12,
            [&](const SentFrame &) { access.decode(126208, 12, groupAck(60928, 0, 2, { 0x10 })); },
            1 },
        { "PGN error", 12,
            [&](const SentFrame &) { access.decode(126208, 12, groupAck(60928, 1, 0, {})); }, 1 },
        { "acknowledged by another node", 12,
            [&](const SentFrame &) {
                // The acknowledgement is clean, but it comes from node 40 and must not count for
                // node 12. The clock then jumps past the 5 s limit to end the wait.
                access.decode(126208, 40, groupAck(60928, 0, 2, { 0x00 }));
                clock.advance(6000);
            },
            1 },
        { "no answer in 5 s", 12, [&](const SentFrame &) { clock.advance(6000); }, 1 },
        { "unknown address", 40, nullptr, 0 },
        { "address 252", 252, nullptr, 0 },
    };
    for (const Case &c : cases) {
        gateway.sent.clear();
        // One station serves all the cases, so the reply is replaced each time; a null one removes
        // the reply of the case before.
        onFrame = c.reply;
        EXPECT_FALSE(station.SetSensorDeviceInstance(c.address, 9)) << c.name;
        EXPECT_EQ(gateway.sent.size(), c.frames) << c.name;
        // The instance asked for is 9, so a wrong update would show against the 0 from the claim,
        // also in the cases that follow.
        EXPECT_EQ(tableInstance(), 0) << c.name;
    }
}

TEST_F(DeviceInstance, BusErrorEndsTheWait)
{
    // The error is raised while the command is being sent, and no reply follows. The clock is not
    // advanced, so the 5 s limit cannot be what ends the wait.
    onFrame = [&](const SentFrame &) { d.busErrorBits = 1; };
    EXPECT_FALSE(station.SetSensorDeviceInstance(12, 9));
    EXPECT_EQ(tableInstance(), 0);
}

} // namespace
