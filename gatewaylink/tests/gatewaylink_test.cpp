/*
 * Runs the link's calls end to end against an emulated gateway. A command goes out through the
 * handle, the recorder waits for its response id, a decoder fills the record, and the result is
 * compared with the emulator's state. Two parameterised suites cover the commands and the
 * restarts; the single tests cover bus messages, faults, a full queue, unplugging and bad
 * arguments. Order matters: a decoder has nothing to give before the response has come, faults are
 * set before the traffic they should hit, and bus messages are expected only once a session is
 * started.
 */
#include "linkfixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <thread>

using namespace gatewaylink;
using linktest::LinkWithEmulator;

namespace {

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
// decode the record is still returned and the caller's checks go on.
template <typename Record> Record decoded(int handle, int (*decode)(int, Record *))
{
    Record r;
    EXPECT_EQ(decode(handle, &r), StatusOk);
    return r;
}

// Takes the eight bytes in the host's byte order: on a little-endian machine the first becomes the
// lowest byte, which is how the result compares with a packed name.
uint64_t nameOf(const AddressClaimRecord &r)
{
    uint64_t name = 0;
    std::memcpy(&name, r.name, 8);
    return name;
}

} // namespace

// Every command of the link against the emulated gateway: the command goes out, the whole
// response comes back through its callback, its decoder fills the record, and the gateway's
// state shows the change.
struct CommandCase
{
    const char *name;
    // Takes the handle and returns the link's status. A std::function, so that both plain link
    // calls and lambdas that add arguments fit.
    std::function<int(int)> send;
    // The response marker in the high byte and the command id in the low one: 0xA011 answers
    // command 0x11.
    int responseId;
    // Runs after the response has arrived, so it may decode it and look at the gateway's state
    // without waiting.
    std::function<void(int handle, n2kemu::GatewayEmulator &)> check;
};

// GoogleTest finds this by its name and prints the case with it in failure messages, instead of
// dumping the bytes of the struct.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture is already a GoogleTest class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CommandRoundTrip : public LinkWithEmulator, public testing::WithParamInterface<CommandCase>
{
};

TEST_P(CommandRoundTrip, AnswerArrivesAndDecodes)
{
    const auto &c = GetParam();
    // StatusOk here says only that the command was taken; how the gateway answered comes through
    // the callback.
    ASSERT_EQ(c.send(handle), StatusOk);
    // Empty when no response came in time, otherwise the error given to the callback. The two are
    // told apart below: the first ends the test, the second is compared with 0.
    const auto error = recorder.waitFor(c.responseId);
    ASSERT_TRUE(error) << "no response " << std::hex << c.responseId;
    EXPECT_EQ(*error, 0);
    GenericResponseRecord generic;
    // The generic decode comes first and the case's own decoder reads the same response again in
    // check, so a decode must not use the response up.
    ASSERT_EQ(decodeResponse(handle, c.responseId, &generic), StatusOk);
    EXPECT_EQ(generic.header.status, 0);
    EXPECT_EQ(generic.header.serial, 1234567u);
    c.check(handle, emulator);
}

// The last argument makes the test names from the case names, so these must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Link, CommandRoundTrip,
    testing::Values(CommandCase { "OperatingModeReceiveAll",
                        [](int h) { return setOperatingMode(h, 2); }, 0xA011,
                        [](int h, auto &emu) {
                            // The mode is checked on both sides: as the answer reports it and as
                            // the gateway holds it.
                            EXPECT_EQ(decoded(h, decodeOperatingMode).mode, 2);
                            EXPECT_EQ(emu.gatewayState().operatingMode, 2);
                        } },
        CommandCase { "HardwareInformation", readHardwareInfo, 0xA010,
            [](int h, auto &) {
                auto r = decoded(h, decodeHardwareInfo);
                EXPECT_EQ(r.header.serial, 1234567u);
                EXPECT_EQ(r.number1, 0x7E1Au);
                EXPECT_EQ(r.versionB, 201u);
                EXPECT_EQ(r.versionC, 2650u);
                EXPECT_EQ(r.hardwareD, 120u);
                EXPECT_EQ(r.number2, 3u);
                EXPECT_EQ(r.number3, 2u);
            } },
        CommandCase { "ReadBauds", readBauds, 0xA012,
            [](int h, auto &) {
                auto r = decoded(h, decodeBauds);
                EXPECT_EQ(r.count, 2);
                EXPECT_EQ(r.canIndex, 5);
                EXPECT_EQ(r.serialIndex, 7);
            } },
        CommandCase { "SetBauds",
            [](int h) {
                // The first index reads back as canIndex and the second as serialIndex; the serial
                // one is also looked up in the gateway's state.
                const uint8_t indices[] = { 4, 8 };
                return setBauds(h, 2, indices);
            },
            0xA012,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeBauds);
                EXPECT_EQ(r.canIndex, 4);
                EXPECT_EQ(r.serialIndex, 8);
                EXPECT_EQ(emu.gatewayState().serialBaudIndex, 8);
            } },
        CommandCase { "ReadOptions", readOptions, 0xA013,
            [](int h, auto &) { EXPECT_EQ(decoded(h, decodeOptions).count, 2); } },
        CommandCase { "SetOptionsLeavingOneUnchanged",
            [](int h) {
                // 0xFF asks for no change: the second option reads back as 0, not as 255.
                const uint8_t options[] = { 1, 0xFF };
                return setOptions(h, 2, options);
            },
            0xA013,
            [](int h, auto &) {
                auto r = decoded(h, decodeOptions);
                EXPECT_EQ(r.options[0], 1);
                EXPECT_EQ(r.options[1], 0);
            } },
        CommandCase { "GatewaySetting", [](int h) { return gatewaySetting(h, 4321, 0); }, 0xA015,
            [](int h, auto &emu) {
                EXPECT_EQ(decoded(h, decodeGatewaySetting).value, 4321u);
                EXPECT_EQ(emu.gatewayState().totalTime, 4321u);
            } },
        CommandCase { "ProductInformationInFiveParts", readProductInfo, 0xA041,
            [](int h, auto &) {
                auto r = decoded(h, decodeProductInfo);
                // One part with the numbers and four with a text each.
                EXPECT_EQ(r.header.parts, 5);
                EXPECT_EQ(r.n2kVersion, 2100);
                EXPECT_EQ(r.productCode, 1482);
                EXPECT_STREQ(r.modelId, n2kemu::kGatewayModelId);
                EXPECT_STREQ(r.softwareVersion, "2.650, 2.0");
                EXPECT_STREQ(r.modelVersion, n2kemu::kGatewayPartNumber);
                EXPECT_STREQ(r.serialCode, n2kemu::kGatewaySerialCode);
                EXPECT_EQ(r.certificationLevel, 1);
            } },
        CommandCase { "ReadAddressClaim", readAddressClaim, 0xA042,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeAddressClaim);
                EXPECT_EQ(r.claimed, 1);
                EXPECT_EQ(r.address, emu.gatewayState().address);
                // Compares the whole 64-bit name at once: the record's raw bytes against the
                // packed name of the gateway.
                EXPECT_EQ(nameOf(r), emu.gatewayState().name.pack());
            } },
        CommandCase { "DefineGatewayAddress",
            [](int h) { return defineGatewayAddress(h, 40, 3, 7); }, 0xA042,
            [](int h, auto &) {
                // Each argument has its own value, so a mix-up shows: 40 is the address, 3 the
                // system instance and 7 the device instance.
                auto r = decoded(h, decodeAddressClaim);
                EXPECT_EQ(r.preferredAddress, 40);
                EXPECT_EQ(r.address, 40);
                EXPECT_EQ(r.claimed, 1);
                const auto name = N2kName::unpack(nameOf(r));
                EXPECT_EQ(name.systemInstance, 3);
                EXPECT_EQ(name.deviceInstance, 7);
            } },
        // The weather station holds 35: the gateway takes the next free address.
        CommandCase { "DefineTakenAddress", [](int h) { return defineGatewayAddress(h, 35, 0, 0); },
            0xA042,
            [](int h, auto &) {
                auto r = decoded(h, decodeAddressClaim);
                // The record keeps the address asked for, 35, apart from the one in use, 36.
                EXPECT_EQ(r.preferredAddress, 35);
                EXPECT_EQ(r.address, 36);
            } },
        CommandCase { "ReadConfigText3", [](int h) { return readConfigText(h, 3); }, 0xA045,
            [](int h, auto &) {
                // This decoder also takes the number of the text, so the decoded helper does not
                // fit it.
                ConfigTextRecord r;
                ASSERT_EQ(decodeConfigText(h, 3, &r), StatusOk);
                EXPECT_STREQ(r.text, "NMEA 2000 gateway emulator");
                EXPECT_EQ(r.type, 1);
            } },
        CommandCase { "DefineConfigText1",
            [](int h) { return defineConfigText(h, 1, "Chart table"); }, 0xA043,
            [](int h, auto &emu) {
                ConfigTextRecord r;
                ASSERT_EQ(decodeConfigText(h, 1, &r), StatusOk);
                EXPECT_STREQ(r.text, "Chart table");
                // The link numbers the texts from 1 and the emulator's array from 0: text 1 is
                // element 0.
                EXPECT_EQ(emu.gatewayState().configTexts[0], "Chart table");
            } },
        CommandCase { "DefineConfigText2Longest",
            [](int h) { return defineConfigText(h, 2, std::string(80, 'x').c_str()); }, 0xA044,
            [](int, auto &emu) {
                // Of the 80 characters sent only 70 reach the gateway; the call cuts a longer text
                // and does not refuse it.
                EXPECT_EQ(emu.gatewayState().configTexts[1], std::string(70, 'x'));
            } },
        CommandCase { "AddReceivePgn", [](int h) { return addReceivePgn(h, 65300, 1, 0xFFFFFFFE); },
            0xA046,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeAddReceivePgn);
                EXPECT_EQ(r.pgn, 65300u);
                EXPECT_EQ(r.enable, 1);
                EXPECT_EQ(r.mask, 0xFFFFFFFEu);
                // A new PGN is looked for at the end of the list, so this relies on the gateway
                // appending it.
                EXPECT_TRUE(emu.gatewayState().receiveList.back().pgn == 65300);
            } },
        CommandCase { "AddTransmitPgnWithRate",
            [](int h) { return addTransmitPgn(h, 126720, 1, 1000, 1995); }, 0xA047,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeAddTransmitPgn);
                EXPECT_EQ(r.pgn, 126720u);
                EXPECT_EQ(r.rate, 1000u);
                EXPECT_EQ(r.timeout, 1995u);
                // The call names no priority, yet the answer carries one.
                EXPECT_EQ(r.priority, 7);
                EXPECT_TRUE(emu.gatewayState().transmitList.back().pgn == 126720);
            } },
        CommandCase { "AddTransmitPgnWithoutRate",
            [](int h) { return addTransmitPgn(h, 65286, 1); }, 0xA047,
            [](int h, auto &) {
                auto r = decoded(h, decodeAddTransmitPgn);
                EXPECT_EQ(r.pgn, 65286u);
                // No rate was passed, and the record shows 0.
                EXPECT_EQ(r.rate, 0u);
            } },
        CommandCase { "ReceiveListInTwoParts", readReceiveList, 0xA048,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeReceiveList);
                const auto &list = emu.gatewayState().receiveList;
                // An ASSERT, so that entries are not compared when the counts already differ.
                ASSERT_EQ(r.count, list.size());
                EXPECT_EQ(r.pgns[0], list[0].pgn);
                EXPECT_EQ(r.masks[0], list[0].mask);
                EXPECT_EQ(r.header.parts, 2);
            } },
        CommandCase { "TransmitListInFourParts", readTransmitList, 0xA049,
            [](int h, auto &emu) {
                auto r = decoded(h, decodeTransmitList);
                const auto &list = emu.gatewayState().transmitList;
                ASSERT_EQ(r.count, list.size());
                // Index 3 needs at least four entries in the list the emulator starts with.
                EXPECT_EQ(r.pgns[3], list[3].pgn);
                EXPECT_EQ(r.priorities[3], list[3].priority);
                EXPECT_EQ(r.header.parts, 4);
            } },
        CommandCase { "ClearReceiveList", clearReceiveList, 0xA04A,
            [](int, auto &emu) {
                // Clearing either list is answered with 0xA04A, so the answer does not tell which
                // one went. The state does: this list is empty and the other is not.
                EXPECT_TRUE(emu.gatewayState().receiveList.empty());
                EXPECT_FALSE(emu.gatewayState().transmitList.empty());
            } },
        CommandCase { "ClearTransmitList", clearTransmitList, 0xA04A,
            [](int, auto &emu) {
                EXPECT_TRUE(emu.gatewayState().transmitList.empty());
                EXPECT_FALSE(emu.gatewayState().receiveList.empty());
            } },
        CommandCase { "UsePgnSettings", usePgnSettings, 0xA04B,
            [](int, auto &emu) { EXPECT_TRUE(emu.gatewayState().listsActivated); } },
        CommandCase { "RestoreDefaultLists", [](int h) { return restoreDefaultLists(h, 2); },
            0xA04C,
            [](int, auto &emu) {
                // Compares the number of entries only, not the PGNs themselves.
                EXPECT_EQ(emu.gatewayState().receiveList.size(),
                    n2kemu::EmulatedGateway::defaultReceivePgns().size());
            } },
        CommandCase { "SaveSettings", saveSettings, 0xA001,
            [](int, auto &emu) { EXPECT_EQ(emu.gatewayState().commits, 1); } }),
    [](const auto &info) { return std::string(info.param.name); });

// Both restarts: the acknowledgement under its own id, then the start-up status.
struct RestartCase
{
    const char *name;
    // A plain function pointer is enough, as both calls take nothing but the handle.
    int (*send)(int);
    int acknowledgementId;
};

void PrintTo(const RestartCase &c, std::ostream *os)
{
    *os << c.name;
}

class Restarts : public LinkWithEmulator, public testing::WithParamInterface<RestartCase>
{
};

TEST_P(Restarts, AcknowledgedThenStartedAgain)
{
    const auto &c = GetParam();
    // Starts in mode 2, so that mode 1 after the restart shows a change and not the mode the test
    // began with.
    startSession(2);
    ASSERT_EQ(c.send(handle), StatusOk);
    // The result is an optional, and an empty one does not equal 0, so a missing answer fails here
    // as well as an error.
    ASSERT_EQ(recorder.waitFor(c.acknowledgementId), 0);
    ASSERT_EQ(recorder.waitFor(kResponseRestarted), 0);
    EXPECT_EQ(emulator.gatewayState().restarts, 1);
    EXPECT_EQ(emulator.gatewayState().operatingMode, 1); // a restart leaves normal mode
    // The other acknowledgement id is not delivered.
    const int other = c.acknowledgementId == kResponseRebooted ? 0xA000 : kResponseRebooted;
    // Checked after the start-up status has come, when both answers to the restart have had their
    // turn.
    EXPECT_EQ(recorder.count(other), 0);
    GenericResponseRecord status;
    ASSERT_EQ(decodeResponse(handle, kResponseRestarted, &status), StatusOk);
    // The generic record's length is the sum of all parts: three data bytes here.
    EXPECT_EQ(status.length, 3u);
}

INSTANTIATE_TEST_SUITE_P(Link, Restarts,
    testing::Values(RestartCase { "Reinitialise", reinitialise, 0xA000 },
        RestartCase { "Reboot", reboot, kResponseRebooted }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkWithEmulator, WeatherDataArrivesWithTheValuesTheNodeSends)
{
    // Reads the current values and changes three of them, so the rest stay as the station had
    // them.
    auto values = emulator.weatherStation()->values();
    values.apparentWindSpeed = 10.0;
    values.apparentWindAngle = 90.0;
    values.depth = 7.25;
    emulator.weatherStation()->setValues(values);
    startSession();
    // Wind: the first of each pair is apparent (reference 2).
    std::optional<ReceivedMessageRecord> wind;
    // The low three bits of byte 5 hold the wind reference. Up to four messages are taken until
    // one is apparent; if none is, the last one goes on to the checks below.
    for (int i = 0; i < 4 && !(wind && (wind->data[5] & 7) == 2); ++i)
        wind = waitForMessage(130306);
    ASSERT_TRUE(wind);
    EXPECT_EQ(wind->source, 35);
    EXPECT_EQ(wind->priority, 2);
    EXPECT_EQ(wind->length, 8u);
    // Bytes 1 and 2 hold the speed: 10.0 m/s in steps of 0.01 is 1000.
    EXPECT_EQ(getU16(std::span<const uint8_t>(wind->data, 8), 1), 1000); // 0.01 m/s
    // The angle is in steps of 0.0001 rad: 90 degrees is about 1.5708 rad, so about 15708 on the
    // wire. The tolerance is one step.
    EXPECT_NEAR(
        getU16(std::span<const uint8_t>(wind->data, 8), 3) * 1e-4, std::numbers::pi / 2, 1e-4);
    auto depth = waitForMessage(128267);
    ASSERT_TRUE(depth);
    // 7.25 m in steps of 0.01 is 725, in the four bytes after the first.
    EXPECT_EQ(getU32(std::span<const uint8_t>(depth->data, 8), 1), 725u);
    EXPECT_GT(recorder.receives(), 0);
}

TEST_F(LinkWithEmulator, AddressedRequestReachesTheNodeAndItsAnswerComesBack)
{
    startSession();
    SendMessageRecord request;
    request.pgn = 59904;
    request.priority = 6;
    request.destination = 35;
    // An ISO request carries just the wanted PGN, low byte first: 126996 is 0x1F014, so the bytes
    // are 0x14, 0xF0, 0x01.
    request.length = 3;
    request.data[0] = uint8_t(126996);
    request.data[1] = uint8_t(126996 >> 8);
    request.data[2] = uint8_t(126996 >> 16);
    ASSERT_EQ(sendMessage(handle, &request), StatusOk);
    auto info = waitForMessage(126996);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->length, 134u);
    // The model text starts after two 16-bit numbers and is padded without a NUL, so the 13
    // characters are counted out.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(info->data + 4), 13), "NWS-4 Weather");
    const auto sent = emulator.messagesFromPc();
    // Must stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().pgn, 59904u);
    EXPECT_EQ(sent.back().destination, 35);
    // The test names no source; the bus sees the gateway's own address.
    EXPECT_EQ(sent.back().source, emulator.gatewayState().address);

    // The PGN lists come back addressed to the gateway: the destination rides in the PGN.
    request.data[0] = uint8_t(126464);
    request.data[1] = uint8_t(126464 >> 8);
    request.data[2] = uint8_t(126464 >> 16);
    ASSERT_EQ(sendMessage(handle, &request), StatusOk);
    // 126464 is 0x1EE00, whose low byte is free for the destination. With a gateway at address 36
    // the PGN waited for would be 126500.
    auto list = waitForMessage(126464 | emulator.gatewayState().address);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->destination, emulator.gatewayState().address);
}

TEST_F(LinkWithEmulator, PgnOffTheTransmitListStaysOffTheBus)
{
    startSession(2); // receive-all does not open the transmit side
    SendMessageRecord m;
    m.pgn = 130306;
    m.priority = 2;
    m.length = 8;
    // The link accepts the message, as it is the gateway that holds the transmit list and refuses
    // it.
    ASSERT_EQ(sendMessage(handle, &m), StatusOk);
    // Waits for the refusal first: right after the send, an empty list would only mean that the
    // message had not arrived yet.
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.messagesRefused == 1; }, 2000));
    EXPECT_TRUE(emulator.messagesFromPc().empty());
}

TEST_F(LinkWithEmulator, NormalModeFiltersByTheReceiveListReceiveAllDoesNot)
{
    N2kMessage proprietary;
    proprietary.pgn = 65300;
    proprietary.source = 50;
    proprietary.data = { 1, 2, 3, 4, 5, 6, 7, 8 };
    startSession(1);
    emulator.putOnBus(proprietary);
    // The message must have met the filter before the mode changes, or receive-all could let this
    // first copy through.
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.messagesFiltered >= 1; }, 2000));
    ASSERT_EQ(setOperatingMode(handle, 2), StatusOk);
    // The second answer with this id is awaited, as the start of the session has already set the
    // mode once. Only then is receive-all known to be in force.
    ASSERT_TRUE(recorder.waitFor(0xA011, 2));
    // The same message again, so the mode is the only thing that differs.
    emulator.putOnBus(proprietary);
    auto got = waitForMessage(65300);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->source, 50);
}

TEST_F(LinkWithEmulator, LongestMessageArrivesWhole)
{
    // A silent station keeps other traffic out of the way of the one message under test.
    emulator.weatherStation()->setSilent(true);
    startSession(2);
    N2kMessage m;
    m.pgn = 129029;
    m.priority = 3;
    // 0x10 is also the framing's escape byte, so the source and the data both have to be escaped
    // on the wire.
    m.source = 0x10;
    for (int i = 0; i < kMaxMessageData; ++i)
        m.data.push_back(uint8_t(i)); // 0x10 among them
    emulator.putOnBus(m);
    auto got = waitForMessage(129029);
    ASSERT_TRUE(got);
    // Checked before the next line uses the length as the end of a range in the record's data.
    ASSERT_EQ(got->length, uint32_t(kMaxMessageData));
    EXPECT_EQ(std::vector<uint8_t>(got->data, got->data + got->length), m.data);
}

TEST_F(LinkWithEmulator, DamagedFramesAreDroppedCountedAndTheReaderResynchronises)
{
    // With the station silent the faults fall on the messages below and not on its own.
    emulator.weatherStation()->setSilent(true);
    startSession(2);
    n2kemu::EmulatorFaults faults;
    faults.corruptFrames = 1;
    faults.truncatedFrames = 1;
    faults.oversizeFrames = 1;
    // Set only after the session has started, so that the answers to the starting commands are not
    // the ones damaged.
    emulator.setFaults(faults);
    N2kMessage m;
    m.pgn = 130310;
    m.source = 7;
    for (uint8_t i = 0; i < 4; ++i) {
        // The first byte numbers the messages from 0 to 3, which shows below which of them got
        // through.
        m.data = { i, 1, 2, 3, 4, 5, 6, 0xFF };
        emulator.putOnBus(m);
    }
    // Corrupt, truncated (with an oversize frame before the first): two of four get through.
    auto a = waitForMessage(130310);
    auto b = waitForMessage(130310);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data[0], 2);
    EXPECT_EQ(b->data[0], 3);
    LinkStats stats;
    ASSERT_EQ(linkStats(handle, &stats), StatusOk);
    // The corrupt frame, the truncated one and the extra oversize one make three.
    EXPECT_EQ(stats.framesDropped, 3u);
}

TEST_F(LinkWithEmulator, FullQueueDropsAndCountsWithoutBlockingTheReader)
{
    emulator.weatherStation()->setSilent(true);
    startSession(2);
    // The station's claim as it joins, broadcast: the destination 255 rides in the PGN.
    ASSERT_TRUE(waitForMessage(60928 | 255));
    N2kMessage m;
    m.pgn = 130306;
    m.source = 9;
    m.data = { 0, 1, 2, 3, 4, 0xFA, 0xFF, 0xFF };
    // 500 more than the queue holds. The queue must be empty at the start for exactly 500 to be
    // dropped; the station is silent and its claim has just been read.
    const int sent = kReceiveQueueCapacity + 500;
    LinkStats before, stats;
    // The messages counted so far, the claim among them, are subtracted from the later totals.
    ASSERT_EQ(linkStats(handle, &before), StatusOk);
    emulator.sendBurst(sent, m);
    // The burst goes as fast as the reader takes it, which on a loaded machine can be slow: the
    // wait lasts while messages keep coming, and gives up only when they stop.
    uint64_t seen = 0;
    auto stalled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        linkStats(handle, &stats);
        // Queued plus dropped is everything that arrived from the burst. queueDropped is used
        // without a starting value, since nothing is expected to be dropped before the burst.
        const uint64_t now = stats.messages - before.messages + stats.queueDropped;
        if (now >= uint64_t(sent))
            break;
        // Any progress moves the limit another 30 seconds ahead, so a slow run goes on and only a
        // standstill ends it.
        if (now != seen) {
            seen = now;
            stalled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        } else if (std::chrono::steady_clock::now() > stalled) {
            // Leaves the loop without failing, so the checks below report the stall together with
            // the counters.
            break;
        }
    }
    // Where each side stood, so that a stall says who stopped.
    const auto e = emulator.stats();
    const std::string where = "link: messages " + std::to_string(stats.messages - before.messages)
        + ", queueDropped " + std::to_string(stats.queueDropped) + ", framesDropped "
        + std::to_string(stats.framesDropped) + ", malformed " + std::to_string(stats.malformed)
        + ", discardedBytes " + std::to_string(stats.discardedBytes)
        + (stats.portFailed ? ", port failed" : "") + "; emulator: messagesToPc "
        + std::to_string(e.messagesToPc) + ", burstRemaining "
        + std::to_string(emulator.burstRemaining()) + ", outputDropped "
        + std::to_string(e.outputDropped) + ", filtered " + std::to_string(e.messagesFiltered)
        + (e.pcConnected ? "" : ", pc not connected");
    EXPECT_EQ(stats.messages - before.messages, uint64_t(kReceiveQueueCapacity)) << where;
    EXPECT_EQ(stats.queueDropped, 500u) << where;
    // Every message the gateway sent is queued or counted as dropped; none is lost on the way.
    EXPECT_EQ(stats.messages + stats.queueDropped, e.messagesToPc) << where;
    int count = 0;
    ASSERT_EQ(messageCount(handle, &count), StatusOk);
    EXPECT_EQ(count, kReceiveQueueCapacity) << where;
    // Responses still come while the queue is full.
    ASSERT_EQ(readOptions(handle), StatusOk);
    EXPECT_TRUE(recorder.waitFor(0xA013));
    // After the flush the count must be 0, though the queue was full a moment ago.
    ASSERT_EQ(flush(handle), StatusOk);
    ASSERT_EQ(messageCount(handle, &count), StatusOk);
    EXPECT_EQ(count, 0);
}

// Gateways that do not answer as asked: the waiter hears of a refusal, silence leaves nothing
// to decode, and an error status reaches the record.
TEST_F(LinkWithEmulator, RefusalReachesTheWaiterAndLeavesNoRecord)
{
    n2kemu::EmulatorFaults faults;
    faults.negativeAck = true;
    emulator.setFaults(faults);
    // Sending succeeds even so: the refusal is an answer and comes later, through the callback.
    ASSERT_EQ(readHardwareInfo(handle), StatusOk);
    // The wait is for the id of the command, although the gateway sends only a negative
    // acknowledgement. The link passes the refusal on under the id that the waiter knows.
    auto error = recorder.waitFor(0xA010);
    ASSERT_TRUE(error);
    EXPECT_NE(*error, 0);
    HardwareInfoRecord r;
    // A refusal brings no data, so for the decoder it is as if no response had come.
    EXPECT_EQ(decodeHardwareInfo(handle, &r), StatusNoResponse);
    // The acknowledgement is also delivered once under its own id.
    EXPECT_EQ(recorder.count(kResponseNegativeAck), 1);
}

TEST_F(LinkWithEmulator, SilenceLeavesNothingToDecode)
{
    n2kemu::EmulatorFaults faults;
    faults.silent = true;
    emulator.setFaults(faults);
    ASSERT_EQ(readBauds(handle), StatusOk);
    // Waits 300 ms for a first answer. None may come, so the time is always spent in full when the
    // test passes.
    EXPECT_FALSE(recorder.waitFor(0xA012, 1, 300));
    BaudsRecord r;
    EXPECT_EQ(decodeBauds(handle, &r), StatusNoResponse);
}

TEST_F(LinkWithEmulator, ErrorStatusReachesTheRecord)
{
    n2kemu::EmulatorFaults faults;
    faults.errorStatus = -1096;
    emulator.setFaults(faults);
    ASSERT_EQ(readProductInfo(handle), StatusOk); // refused in one part, not five
    // The callback's error is 0 because a response did arrive; the gateway's own status travels
    // inside it and is read from the record.
    ASSERT_EQ(recorder.waitFor(0xA041), 0);
    ProductInfoRecord r;
    ASSERT_EQ(decodeProductInfo(handle, &r), StatusOk);
    // One part where five are usual does not become StatusInvalidResponse, as the decoder looks at
    // the error before it counts the parts.
    EXPECT_EQ(r.header.status, -1096);
    // The decoder clears the record and returns before it copies any text.
    EXPECT_STREQ(r.modelId, "");
}

TEST_F(LinkWithEmulator, DelayedAnswerStillArrives)
{
    n2kemu::EmulatorFaults faults;
    faults.responseDelayMs = 300;
    emulator.setFaults(faults);
    // Taken before the command is sent, so the whole delay falls inside the measured time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(readOptions(handle), StatusOk);
    ASSERT_EQ(recorder.waitFor(0xA013), 0);
    // Leaves 10 ms of slack below the delay of 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(LinkWithEmulator, GatewayThatNeverClaimsReportsNoAddress)
{
    n2kemu::EmulatorFaults faults;
    faults.neverClaim = true;
    emulator.setFaults(faults);
    ASSERT_EQ(readAddressClaim(handle), StatusOk);
    // A missing claim is no error: the answer comes and decodes as usual, and only the claimed
    // byte tells.
    ASSERT_EQ(recorder.waitFor(0xA042), 0);
    AddressClaimRecord r;
    ASSERT_EQ(decodeAddressClaim(handle, &r), StatusOk);
    EXPECT_EQ(r.claimed, 0);
    EXPECT_EQ(r.address, 252);
}

TEST_F(LinkWithEmulator, UnplugGivesAnErrorAndNoHang)
{
    startSession();
    n2kemu::EmulatorFaults faults;
    faults.silent = true; // the command below is left waiting when the gateway goes
    emulator.setFaults(faults);
    ASSERT_EQ(readProductInfo(handle), StatusOk);
    emulator.unplug();
    // The waiting command hears that the port is gone.
    EXPECT_EQ(recorder.waitFor(0xA041), StatusPortClosed);
    LinkStats stats;
    ASSERT_EQ(linkStats(handle, &stats), StatusOk);
    EXPECT_TRUE(stats.portFailed);
    SendMessageRecord m;
    m.pgn = 59904;
    m.length = 3;
    // The loss is reported at once by the call itself, here and for the command below, with no
    // callback to wait for.
    EXPECT_EQ(sendMessage(handle, &m), StatusPortClosed);
    EXPECT_EQ(readOptions(handle), StatusPortClosed);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(closePort(handle), StatusOk);
    // Closing must not sit out a timeout on a port that is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Polls the condition for up to three seconds.
template <typename Condition> bool waitUntil(Condition condition)
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The condition is tried before the first sleep, so one that already holds costs no time. It
    // is also tried once more after the last sleep, before the limit is looked at.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(LinkWithEmulator, UnplugWakesTheReceiverWhichCountsIntoTheLoss)
{
    // No session: nothing else calls the receive callback.
    ASSERT_EQ(recorder.receives(), 0);
    emulator.unplug();
    EXPECT_TRUE(recorder.waitForReceives(1));
    // Starts at -1, so the 0 checked below must have been written by the call, even though it
    // returns an error.
    int count = -1;
    EXPECT_EQ(messageCount(handle, &count), StatusPortClosed);
    EXPECT_EQ(count, 0);
}

TEST_F(LinkWithEmulator, MessagesBeforeAnUnplugAreReadBeforeTheLoss)
{
    startSession();
    ASSERT_TRUE(waitForMessage(130306));
    ASSERT_EQ(setReceiveCallback(handle, nullptr, nullptr), StatusOk);
    int count = 0;
    // At least one message must be waiting unread when the gateway goes, or the order of messages
    // and loss could not be seen.
    ASSERT_TRUE(waitUntil([&] { return messageCount(handle, &count) == StatusOk && count > 0; }));
    emulator.unplug();
    // The link must have noticed the loss first. Otherwise the StatusOk below might only mean that
    // the port still seemed to be open.
    ASSERT_TRUE(waitUntil([&] {
        LinkStats stats;
        return linkStats(handle, &stats) == StatusOk && stats.portFailed;
    }));
    EXPECT_EQ(messageCount(handle, &count), StatusOk);
    EXPECT_GT(count, 0);
    ReceivedMessageRecord record;
    // Empties the queue; the loop ends at the first status that is not StatusOk.
    while (readMessage(handle, &record) == StatusOk) { }
    // The same call gave StatusOk while messages were left, so the loss shows only once they are
    // all read.
    EXPECT_EQ(messageCount(handle, &count), StatusPortClosed);
}

TEST_F(LinkWithEmulator, PortAndHandleErrors)
{
    int other = -1;
    // A second handle without a port of its own, for the errors that do not depend on an open one.
    ASSERT_EQ(newHandle(&other), StatusOk);
    EXPECT_NE(other, handle);
    // The fixture has already opened the port on this handle, so opening it twice is refused too.
    EXPECT_EQ(openPort(handle, emulator.comPort(), 115200), StatusPortInUse);
    // Held by another open, as by another program: in use too, not a port that failed.
    EXPECT_EQ(openPort(other, emulator.comPort(), 115200), StatusPortInUse);
    EXPECT_EQ(openPort(other, 250, 115200), StatusInvalidPort);
    EXPECT_EQ(openPort(other, emulator.comPort(), 12345), StatusInvalidBaud);
    // The handle is valid but has no port, unlike the number on the next line, which belongs to no
    // handle.
    EXPECT_EQ(readOptions(other), StatusPortClosed);
    EXPECT_EQ(readOptions(9999), StatusInvalidHandle);
    EXPECT_EQ(newHandle(nullptr), StatusParameter);
    ReceivedMessageRecord record;
    // Reading without a port finds an empty queue, whereas sending a command reports the closed
    // port.
    EXPECT_EQ(readMessage(other, &record), StatusReceiveEmpty);
    SendMessageRecord tooLong;
    // One byte above the longest message; the call refuses it as a bad argument.
    tooLong.length = kMaxMessageData + 1;
    EXPECT_EQ(sendMessage(handle, &tooLong), StatusParameter);
    // Texts 1 to 3 can be read, but only 1 and 2 can be defined, so 4 fails here and 3 on the next
    // line.
    EXPECT_EQ(readConfigText(handle, 4), StatusParameter);
    EXPECT_EQ(defineConfigText(handle, 3, "read-only"), StatusParameter);
    OptionsRecord options;
    // Nothing was asked on this handle, so there is no response to decode.
    EXPECT_EQ(decodeOptions(handle, &options), StatusNoResponse);
    // After clean-up every handle is gone.
    EXPECT_EQ(cleanUp(), StatusOk);
    // The fixture's own handle has gone as well, not only the one made here.
    EXPECT_EQ(readOptions(handle), StatusInvalidHandle);
}

TEST_F(LinkWithEmulator, ReceiveCallbackStopsWhenCleared)
{
    startSession();
    // Shows that the session delivers messages before the callback is taken away.
    ASSERT_TRUE(waitForMessage(130306));
    ASSERT_EQ(setReceiveCallback(handle, nullptr, nullptr), StatusOk);
    // Read after the callback is cleared: a callback that still ran once that call had returned
    // could raise the count and fail the test.
    const int before = recorder.receives();
    ASSERT_TRUE(waitForMessage(130306)); // messages still queue
    EXPECT_EQ(recorder.receives(), before);
}
