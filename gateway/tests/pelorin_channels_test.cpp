// Channel control, PGN lists, the receive path and the transmit path against the fake link.

#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "gateway/tests/fakes.h"
#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stop_token>
#include <string>
#include <thread>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace pelorin_channels_test {

namespace {

using pelorin::VendorCommand;
using pelorin::VendorTxMessage;
using pelorin::testing::answer;
using pelorin::testing::FakeAnswer;
using pelorin::testing::FakeHost;
using pelorin::testing::FakeLink;
using pelorin::testing::FakeReply;

// The handle the fake link gives when a test does not set nextHandle. Many tests write it straight
// into channel 0 to address the channel without opening a port.
constexpr int kHandle = 5;

// Counts overlapping matches too, because the search goes on one character after the last hit:
// "aa" is found twice in "aaa".
int occurrences(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}
constexpr int kComPort = 7;

// Builds a gateway on a fake link and a fake host. The gateway owns the link and the fixture keeps
// only a plain pointer to it, so fake is valid just as long as gateway is. Members are destroyed
// in reverse order: the gateway goes first, while the host and the debug capture it may still use
// are alive.
class ChannelFixture : public ::testing::Test
{
protected:
    ChannelFixture()
    {
        auto link = std::make_unique<FakeLink>(*host);
        // Taken before the move, since link is empty afterwards.
        fake = link.get();
        gateway = std::make_unique<Cn2kPelorin>(std::move(link), host);
        // Gives the gateway its channel 0. n2kInitialize drops the channels again, so a test that
        // calls it must assume the ports anew before opening.
        gateway->AssumePorts({ kComPort });
    }

    // The gateway answers the claim read as claimed (or not).
    void claimAnswer(bool claimed)
    {
        // Scripts the reply to command 330. The claim record starts at byte 32 of the answer and
        // its last byte, 43, tells whether the address is claimed.
        fake->script[330]
            = FakeReply { 0, { answer(0xA042, 0, 10, { { 43, { std::uint8_t(claimed) } } }) } };
    }
    // Opens channel 0 and puts it on the bus.
    void onBus()
    {
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // then goes on with a channel that is not on the bus.
        ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
        claimAnswer(true);
        int state = 0;
        ASSERT_EQ(gateway->n2kBusOn(kHandle, &state), 0);
        ASSERT_EQ(state, 2);
        // Forgets the commands of opening and bus-on, so that a test sees only those it causes
        // itself.
        fake->sent.clear();
    }
    std::vector<int> sentOrdinals() const
    {
        std::vector<int> ordinals;
        for (const VendorCommand &c : fake->sent)
            ordinals.push_back(c.ordinal);
        return ordinals;
    }
    // Adds each comparison as 0 or 1.
    int countSent(int ordinal) const
    {
        int n = 0;
        for (const VendorCommand &c : fake->sent)
            n += c.ordinal == ordinal;
        return n;
    }

    platform::DebugOutputCapture debug;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    std::unique_ptr<Cn2kPelorin> gateway;
};

// ---- opening, closing, bus on and off ----

TEST_F(ChannelFixture, OpenChannelTakesTheChannelsPortAndBaud)
{
    // A baud of 0 means the channel's own rate, here 115200. The later call with 57600 overrides
    // it and the channel remembers the new one.
    EXPECT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
    ASSERT_EQ(fake->opened.size(), 1u);
    EXPECT_EQ(fake->opened[0].comNumber, kComPort);
    EXPECT_EQ(fake->opened[0].baud, 115200);
    EXPECT_TRUE(gateway->Channel(0).portOpen());
    // opening again closes first, then opens with the baud asked for
    EXPECT_EQ(gateway->n2kOpenChannel(0, 57600, nullptr), kHandle);
    EXPECT_EQ(fake->closed, std::vector<int> { kHandle });
    EXPECT_EQ(gateway->Channel(0).serialBaud, 57600);
    EXPECT_EQ(gateway->n2kCloseChannel(kHandle), 0);
    EXPECT_FALSE(gateway->Channel(0).portOpen());
}

TEST_F(ChannelFixture, OpenChannelRefusals)
{
    struct Case
    {
        const char *name;
        std::vector<int> ports;
        int channel;
        int openStatus;
        int expected;
    };
    const Case cases[] = {
        { "channel beyond the count", { 7 }, 1, 0, N2KERR_CHANNEL_NOT_FOUND },
        { "negative channel", { 7 }, -1, 0, N2KERR_CHANNEL_NOT_FOUND },
        { "COM number 0", { 0 }, 0, 0, N2KERR_CHANNEL_NOT_FOUND },
        { "COM number 257", { 257 }, 0, 0, N2KERR_CHANNEL_NOT_FOUND },
        { "port in use", { 7 }, 0, -1190, N2KERR_PORT_IN_USE },
    };
    for (const Case &c : cases) {
        // Starts every case without channels or an open port, so the ports assumed next are the
        // only ones and a refusal cannot come from the case before.
        gateway->n2kInitialize();
        gateway->AssumePorts(c.ports);
        fake->openStatus = c.openStatus;
        // The first four cases fail on the channel or its COM number. In the last the link itself
        // refuses with -1190, which reaches the caller as N2KERR_PORT_IN_USE.
        EXPECT_EQ(gateway->n2kOpenChannel(c.channel, 0, nullptr), c.expected) << c.name;
        EXPECT_FALSE(gateway->Channel(0).portOpen()) << c.name;
    }
}

TEST_F(ChannelFixture, BusOnWaitsForTheClaimAndRegistersTheReceiveCallback)
{
    onBus();
    EXPECT_TRUE(gateway->Channel(0).onBus());
    EXPECT_TRUE(gateway->Channel(0).receiveCallbackOn);
    // Exactly one registration, made by bus-on. Bus-off has to add the matching entry with false,
    // or the link would go on calling for a channel that is off the bus.
    EXPECT_EQ(
        fake->receiveRegistrations, (std::vector<std::pair<int, bool>> { { kHandle, true } }));
    // Starts at 9 so that the 0 below is seen to be written by the call, and not left from before.
    int state = 9;
    EXPECT_EQ(gateway->n2kBusOff(kHandle, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(gateway->Channel(0).onBus());
    EXPECT_EQ(fake->receiveRegistrations.back(), std::make_pair(kHandle, false));
    // off the bus already: nothing changes, state untouched
    state = 9;
    EXPECT_EQ(gateway->n2kBusOff(kHandle, &state), 0);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(gateway->n2kBusOff(99, &state), N2KERR_INVALID_HANDLE);
}

TEST_F(ChannelFixture, InitialiseTakesAnOpenChannelOffTheBusAndClosesIt)
{
    onBus();
    // No bus-off or close comes first: the initialise has to withdraw the receive callback, close
    // the port and clean up the library by itself, and forget the channel.
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    EXPECT_EQ(fake->closed, std::vector<int> { kHandle });
    EXPECT_EQ(fake->receiveRegistrations.back(), std::make_pair(kHandle, false));
    EXPECT_EQ(fake->cleanUps, 1);
    EXPECT_EQ(gateway->Channel(0).handle, -1);
    EXPECT_EQ(gateway->ChannelCount(), 0);
    EXPECT_TRUE(debug.contains("Cn2kPelorin::CleanLibrary: Closing Channel 0 Handle 5 -- "));
    EXPECT_TRUE(debug.contains("no error\n"));
    // reading goes on after the clean-up
    gateway->AssumePorts({ kComPort });
    // Works only because the ports were assumed again; the initialise left a channel count of 0.
    onBus();
    platform::Event event;
    gateway->n2kSetNotify(kHandle, nullptr, &event, GW_EVENT_RX);
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    fake->signalReceive(kHandle);
    // ReadNow is not called here, so the event can be set only if the gateway's own reading still
    // answers the link's signal after the clean-up.
    EXPECT_TRUE(event.wait(5000));
}

TEST_F(ChannelFixture, BusOnOpensAClosedPort)
{
    // Only the handle is set and no port is open, so bus-on has to open the port itself before it
    // can ask for the claim.
    gateway->Channel(0).handle = kHandle;
    claimAnswer(true);
    int state = 0;
    EXPECT_EQ(gateway->n2kBusOn(kHandle, &state), 0);
    EXPECT_EQ(fake->opened.size(), 1u);
    EXPECT_TRUE(gateway->Channel(0).onBus());
}

TEST_F(ChannelFixture, GatewayThatNeverClaimsStaysOffTheBus)
{
    ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
    claimAnswer(false);
    int state = 9;
    // The gateway does answer, but with the claimed byte at 0. That ends like silence: a timeout,
    // state 0 and no receive callback registered.
    EXPECT_EQ(gateway->n2kBusOn(kHandle, &state), N2KERR_TIMEOUT);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(gateway->Channel(0).onBus());
    EXPECT_FALSE(gateway->Channel(0).receiveCallbackOn);
}

TEST_F(ChannelFixture, SilentGatewayIsAskedThreeTimesBeforeBusOnGivesUp)
{
    ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
    fake->sent.clear();
    const std::int64_t start = host->nowMs();
    int state = 9;
    EXPECT_EQ(gateway->n2kBusOn(kHandle, &state), N2KERR_TIMEOUT);
    EXPECT_EQ(state, 0);
    // Each of the three reads sends its command twice, and each attempt waits 5000 ms on the
    // host's clock, so giving up takes 30000 ms. The retry line is written between reads, hence
    // two of them and not three.
    EXPECT_EQ(countSent(330), 6); // three reads of two attempts
    EXPECT_EQ(host->nowMs() - start, 6 * 5000);
    EXPECT_EQ(occurrences(debug.text(), "Cn2kPelorin::n2kBusOn: Retry\n"), 2);
}

TEST_F(ChannelFixture, TwoChannelsOnTheBusEachRegisterTheirReceiveCallback)
{
    gateway->AssumePorts({ 7, 8 });
    claimAnswer(true);
    // The link must give each opening its own handle, since the registrations are told apart by
    // handle.
    fake->nextHandle = 5;
    ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), 5);
    fake->nextHandle = 6;
    ASSERT_EQ(gateway->n2kOpenChannel(1, 0, nullptr), 6);
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(5, &state), 0);
    ASSERT_EQ(gateway->n2kBusOn(6, &state), 0);
    EXPECT_EQ(fake->receiveRegistrations,
        (std::vector<std::pair<int, bool>> { { 5, true }, { 6, true } }));
    // switching one off leaves the other's registration alone
    ASSERT_EQ(gateway->n2kBusOff(5, &state), 0);
    // Turning off handle 5 must not touch what is registered for handle 6; a single registration
    // shared by all channels would fail here.
    EXPECT_TRUE(gateway->Channel(1).receiveCallbackOn);
    EXPECT_NE(fake->receiveCallbacks[6].first, nullptr);
}

// ---- modes and monitor list ----

TEST_F(ChannelFixture, UnchangedModeSendsNothing)
{
    gateway->Channel(0).handle = kHandle;
    // The channel starts in normal mode, so this asks for no change and succeeds without a
    // command.
    EXPECT_EQ(gateway->n2kDefineMode(kHandle, GW_MODE_NORMAL, 0, nullptr), 0);
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_EQ(gateway->n2kDefineMode(kHandle, 7, 0, nullptr), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kDefineMode(77, GW_MODE_SPY, 0, nullptr), N2KERR_INVALID_HANDLE);
}

TEST_F(ChannelFixture, ModeSendsTheGatewaysOperatingMode)
{
    struct Case
    {
        int mode;
        std::int64_t gatewayMode;
    };
    gateway->Channel(0).handle = kHandle;
    fake->script[770] = FakeReply { 0, { answer(0xA011, 0, 10) } };
    claimAnswer(true);
    // Spy and monitor are the same mode 2 to the gateway; they differ only in what the receive
    // filter here lets through. Normal stands between them, so each step changes the gateway's own
    // mode and must send command 770.
    for (const Case c :
        { Case { GW_MODE_SPY, 2 }, Case { GW_MODE_NORMAL, 1 }, Case { GW_MODE_MONITOR, 2 } }) {
        fake->sent.clear();
        T_ADDRESSCLAIM_DATA node;
        node.sourceAddress = 35;
        EXPECT_EQ(gateway->n2kDefineMode(kHandle, c.mode, 1, &node), 0);
        ASSERT_FALSE(fake->sent.empty());
        EXPECT_EQ(fake->sent[0].ordinal, 770);
        EXPECT_EQ(fake->sent[0].values, std::vector<std::int64_t> { c.gatewayMode });
        EXPECT_EQ(gateway->n2kGetMode(kHandle), c.mode);
    }
    // Each pass handed over the same one node. The list is replaced and not added to, so three
    // calls leave one entry.
    EXPECT_EQ(gateway->Channel(0).monitorCount, 1);
}

TEST_F(ChannelFixture, MonitorListKeepsAtMostTwentyNodes)
{
    gateway->Channel(0).handle = kHandle;
    std::vector<T_ADDRESSCLAIM_DATA> nodes(25);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i].sourceAddress = std::uint8_t(i);
    // A list of 25 is cut to the first 20 without an error, so index 19 holds the last address
    // kept. A caller learns of the cut only from the count.
    EXPECT_EQ(gateway->n2kUpdateMonitorAddresses(kHandle, 25, nodes.data()), 0);
    EXPECT_EQ(gateway->Channel(0).monitorCount, 20);
    EXPECT_EQ(gateway->Channel(0).monitorList[19].sourceAddress, 19);
    EXPECT_EQ(gateway->n2kUpdateMonitorAddresses(kHandle, 0, nodes.data()), 0);
    EXPECT_EQ(gateway->Channel(0).monitorCount, 0);
    // Clearing resets the entries as well as the count; an unused entry carries address 254.
    EXPECT_EQ(gateway->Channel(0).monitorList[0].sourceAddress, 254);
}

// ---- device commands ----

TEST_F(ChannelFixture, DeviceCommands)
{
    struct Case
    {
        // Each case runs one command on channel 0 and lists what must reach the link besides the
        // read that every opening causes.
        const char *name;
        int command;
        bool withValue;
        int value;
        int expected;
        std::vector<int> ordinals; // after the option read of the opening
    };
    // Refusals differ in when they come. Baud 0 is refused although command 370 goes out, while an
    // unknown command or a missing value sends nothing of its own. A missing mode for command 9
    // gives N2KERR_UNKNOWN_LIBRARY, not N2KERR_PARAMETER as for command 5.
    const Case cases[] = {
        { "baud zero", 3, true, 0, N2KERR_INVALID_REQUEST, { 370 } },
        { "unknown command", 10, false, 0, N2KERR_NOT_IMPLEMENTED, {} },
        { "negative command", -1, false, 0, N2KERR_PARAMETER, {} },
        { "missing value", 5, false, 0, N2KERR_PARAMETER, {} },
        { "missing mode", 9, false, 0, N2KERR_UNKNOWN_LIBRARY, {} },
        { "gateway setting", 5, true, 3, 0, { 840 } },
        { "refresh texts", 8, false, 0, 0, { 335, 340 } },
    };
    fake->script[370] = FakeReply { 0, { answer(0xA012, 0, 10) } };
    fake->script[840] = FakeReply { 0, { answer(0xA015, 0, 10) } };
    fake->script[335] = FakeReply { 0, { answer(0xA043, 0, 10) } };
    fake->script[340] = FakeReply { 0, { answer(0xA044, 0, 10) } };
    fake->script[380] = FakeReply { 0, { answer(0xA013, 0, 10) } };
    for (const Case &c : cases) {
        // The port is opened and closed anew in every case, so both records must start empty for
        // the comparisons below.
        fake->sent.clear();
        fake->closed.clear();
        int value = c.value;
        // Takes a channel number, not a handle, because the port is closed. The call opens it,
        // runs the command and closes it again, also when the command is refused.
        EXPECT_EQ(
            gateway->n2kCommandDevice(0, c.command, c.withValue ? &value : nullptr), c.expected)
            << c.name;
        std::vector<int> ordinals = sentOrdinals();
        ASSERT_FALSE(ordinals.empty()) << c.name;
        EXPECT_EQ(ordinals.front(), 380) << c.name; // the option flag set on opening
        // Drops the option read, so that what remains is the work of the command itself.
        ordinals.erase(ordinals.begin());
        EXPECT_EQ(ordinals, c.ordinals) << c.name;
        // the port it opened is closed again
        EXPECT_EQ(fake->closed, std::vector<int> { kHandle }) << c.name;
        EXPECT_FALSE(gateway->Channel(0).portOpen()) << c.name;
    }
    // 20 and -1 name no channel, so these fail before any port is opened.
    EXPECT_EQ(gateway->n2kCommandDevice(20, 1, nullptr), N2KERR_CHANNEL_NOT_FOUND);
    EXPECT_EQ(gateway->n2kCommandDevice(-1, 1, nullptr), N2KERR_CHANNEL_NOT_FOUND);
}

// ---- PGN lists and node definitions ----

TEST_F(ChannelFixture, ReceivePgnDefinedTwiceIsSentOnce)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    // The second call finds the same PGN and mask already held by the gateway, so it succeeds
    // without sending or adding an entry. The debug line shows the PGN in decimal and in
    // hexadecimal.
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), 0);
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), 0);
    EXPECT_EQ(countSent(820), 1);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 1);
    EXPECT_TRUE(debug.contains("Cn2kPelorin::n2kDefineRxPgn: 130306, 1fd02\n"));
}

TEST_F(ChannelFixture, OnlyThirtyOneReceivePgnsReachTheGateway)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    for (std::uint32_t i = 0; i < 31; ++i)
        ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, 130000 + i, 0xFFFFFFFE), 0);
    EXPECT_EQ(countSent(820), 31);
    // The 32nd definition still succeeds and enters the channel's list, but nothing is sent. The
    // caller gets no sign that the gateway does not know this PGN.
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130100, 0xFFFFFFFE), 0);
    EXPECT_EQ(countSent(820), 31);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 32);
}

// What empties the gateway's receive list (or leaves it unknown), and what does not: the
// channel's list stays, and every receive PGN defined afterwards is sent again.
struct GatewayListCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique.
    const char *name;
    // A plain function pointer, so the lambdas below capture nothing and get the gateway and the
    // link as arguments. Each one scripts the answers its own command needs.
    void (*run)(Cn2kPelorin &gateway, FakeLink &fake);
    // True where the gateway may have lost its receive list, so that later definitions have to be
    // sent again.
    bool emptiesReceiveList;
};

const GatewayListCase kGatewayListCases[] = {
    { "ClearReceiveList",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[310] = FakeReply { 0, { answer(0xA04A, 0, 10) } };
            EXPECT_EQ(gateway.n2kClearRxPgns(kHandle), 0);
        },
        true },
    { "ClearReceiveListUnanswered",
        [](Cn2kPelorin &gateway, FakeLink &) {
            // Nothing is scripted, so the clear runs into a timeout. The gateway may have carried
            // it out all the same, so its list counts as lost.
            EXPECT_EQ(gateway.n2kClearRxPgns(kHandle), N2KERR_TIMEOUT);
        },
        true },
    { "RestoreDefaultReceiveList",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[740] = FakeReply { 0, { answer(0xA04C, 0, 10) } };
            // The last argument selects the lists: 1 for receive, 2 for transmit, and 3 for both.
            // Only a choice that includes the receive list makes later definitions go out again.
            EXPECT_EQ(gateway.n2kRestoreDefaultPgns(kHandle, 1), 0);
        },
        true },
    { "RestoreBothDefaultLists",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[740] = FakeReply { 0, { answer(0xA04C, 0, 10) } };
            EXPECT_EQ(gateway.n2kRestoreDefaultPgns(kHandle, 3), 0);
        },
        true },
    { "Reinitialise",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[450] = FakeReply { 0, { answer(0xA000, 0, 10) } };
            // Device commands take the channel number 0, where the calls around it take the
            // handle.
            EXPECT_EQ(gateway.n2kCommandDevice(0, 1, nullptr), 0);
        },
        true },
    { "Reboot",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[455] = FakeReply { 0, { answer(0x11FE, 0, 10) } };
            EXPECT_EQ(gateway.n2kCommandDevice(0, 2, nullptr), 0);
        },
        true },
    { "ChannelClosedAndOpened",
        [](Cn2kPelorin &gateway, FakeLink &) {
            // A new opening may meet a gateway that was restarted meanwhile, so nothing told to it
            // before the closing counts as known.
            EXPECT_EQ(gateway.n2kCloseChannel(kHandle), 0);
            EXPECT_EQ(gateway.n2kOpenChannel(0, 0, nullptr), kHandle);
        },
        true },
    { "ClearTransmitList",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[315] = FakeReply { 0, { answer(0xA04A, 0, 10) } };
            EXPECT_EQ(gateway.n2kClearTxPgns(kHandle), 0);
        },
        false },
    { "RestoreDefaultTransmitList",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[740] = FakeReply { 0, { answer(0xA04C, 0, 10) } };
            EXPECT_EQ(gateway.n2kRestoreDefaultPgns(kHandle, 2), 0);
        },
        false },
    { "UsePgnSettings",
        [](Cn2kPelorin &gateway, FakeLink &fake) {
            fake.script[300] = FakeReply { 0, { answer(0xA04B, 0, 10) } };
            EXPECT_EQ(gateway.n2kUsePgnSettings(kHandle), 0);
        },
        false },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GatewayListCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const GatewayListCase &c, std::ostream *out)
{
    *out << c.name;
}

class GatewayReceiveList : public ChannelFixture,
                           public ::testing::WithParamInterface<GatewayListCase>
{
};

// Defines 32 PGNs, runs the action, then defines the same 32 twice more. The second round shows
// whether the action made the gateway's list unknown; the third shows that sending them once is
// enough to make it known again.
TEST_P(GatewayReceiveList, DefinitionsAfterwardsAreSentWhenTheGatewaysListWasEmptied)
{
    ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    // One more than the gateway takes: the last stays in the channel's list only.
    for (std::uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, 130000 + i, 0xFFFFFFFE), 0);
    ASSERT_EQ(countSent(820), 31);

    GetParam().run(*gateway, *fake);
    // Drops the first round and the action's own commands from the count.
    fake->sent.clear();
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    for (std::uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, 130000 + i, 0xFFFFFFFE), 0);
    // 31 and not 32, since the gateway's limit holds for the repeated definitions too.
    EXPECT_EQ(countSent(820), GetParam().emptiesReceiveList ? 31 : 0);
    // Told once more, the gateway holds them: the same definitions send nothing.
    fake->sent.clear();
    for (std::uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, 130000 + i, 0xFFFFFFFE), 0);
    EXPECT_EQ(countSent(820), 0);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 32);
    // Entry 31 is the one that never reached the gateway. It must keep its receive flag, because
    // the list also serves the receive filter.
    const pelorin::PgnEntry &last = gateway->Channel(0).pgnList[31];
    EXPECT_TRUE(last.flags & pelorin::PgnEntry::kReceive);
}

// The third argument builds the test name from the case's name, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Actions, GatewayReceiveList, ::testing::ValuesIn(kGatewayListCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChannelFixture, AReceivePgnTheGatewayRejectedIsSentAgainWhenDefinedAgain)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[820] = FakeReply { 0, { answer(0xA046, -1096, 10) } };
    // A rejected PGN is listed but not counted as known to the gateway. That is why the same
    // definition goes out again below, and why it still makes one entry and not two.
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), N2KERR_PARAMETER);
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    fake->sent.clear();
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), 0);
    EXPECT_EQ(countSent(820), 1);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 1);
}

TEST_F(ChannelFixture, ReceiveMaskIsWidenedToWhatTheGatewayTakes)
{
    struct Case
    {
        std::uint32_t mask;
        std::int64_t sent;
    };
    gateway->Channel(0).handle = kHandle;
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    // Fewer mask bits let more messages through. 0xFFFFFFFE is passed on as it is, and all ones is
    // cut to 0x3FFFFFF. 0x3FFFEFF lacks bit 8, which the gateway cannot take, so it is widened to
    // 0x3FF0000; the caller then receives more than it asked for, never less.
    const Case cases[] = { { 0xFFFFFFFE, 0xFFFFFFFE }, { 0xFFFFFFFF, 0x3FFFFFF },
        { 0x3FFFFFF, 0x3FFFFFF }, { 0x3FFFF00, 0x3FFFF00 }, { 0x3FFFEFF, 0x3FF0000 } };
    std::uint32_t pgn = 129000;
    for (const Case &c : cases) {
        fake->sent.clear();
        // A new PGN each time, so that no round meets the entry of an earlier one and skips the
        // sending.
        ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, ++pgn, c.mask), 0);
        ASSERT_EQ(fake->sent.size(), 1u);
        EXPECT_EQ(fake->sent[0].values[2], c.sent) << std::hex << c.mask;
    }
}

TEST_F(ChannelFixture, RejectedReceivePgnStaysListedButNotEnabledTwice)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[820] = FakeReply { 0, { answer(0xA046, -1096, 10) } };
    // The error goes back to the caller, yet the entry stays in the list for a later attempt.
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), N2KERR_PARAMETER);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 1);
}

TEST_F(ChannelFixture, TransmitPgnTakesTheTablesPriorityAndTheGatewaysAnswer)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[860] = FakeReply { 0, { answer(0xA047, 0, 10) } };
    // Priority 9 does not fit the three bits of an identifier, so the table's default is stored.
    // Transmitting treats it differently: there the low three bits are used and 9 becomes 1.
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 126208, 1000, 9, true, false), 0);
    ASSERT_EQ(gateway->Channel(0).pgnCount, 1);
    const pelorin::PgnEntry &entry = gateway->Channel(0).pgnList[0];
    EXPECT_EQ(entry.priority, 3); // the table's default for 126208
    EXPECT_EQ(entry.rate, 1000);
    // Compares just the two flags this call asks for, so other bits may be set without failing the
    // test.
    EXPECT_EQ(entry.flags & (pelorin::PgnEntry::kTransmit | pelorin::PgnEntry::kFlagA),
        pelorin::PgnEntry::kTransmit | pelorin::PgnEntry::kFlagA);
    EXPECT_EQ(fake->sent.back().values, (std::vector<std::int64_t> { 126208, 1, 1000, 1995 }));

    // PGN 4 is not in the table and is refused as a request, while a listed one can still be
    // rejected by the gateway. Neither may leave an entry behind, unlike a rejected receive PGN.
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 4, 1000, 2, false, false), N2KERR_INVALID_REQUEST);
    fake->script[860] = FakeReply { 0, { answer(0xA047, -1096, 10) } };
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 130306, 100, 2, false, false), N2KERR_PARAMETER);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 1);
}

TEST_F(ChannelFixture, SilentGatewayTakesTheModeAndTheTransmitPgn)
{
    gateway->Channel(0).handle = kHandle; // nothing scripted: the gateway never answers
    // For these two commands silence counts as success: the mode is taken over and the PGN is
    // listed although no answer came.
    EXPECT_EQ(gateway->n2kDefineMode(kHandle, GW_MODE_SPY, 0, nullptr), 0);
    EXPECT_EQ(gateway->n2kGetMode(kHandle), GW_MODE_SPY);
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 130306, 100, 2, false, true), 0);
    ASSERT_EQ(gateway->Channel(0).pgnCount, 1);
    const pelorin::PgnEntry &entry = gateway->Channel(0).pgnList[0];
    EXPECT_EQ(entry.pgn, 130306u);
    EXPECT_EQ(entry.flags & (pelorin::PgnEntry::kTransmit | pelorin::PgnEntry::kFlagB),
        pelorin::PgnEntry::kTransmit | pelorin::PgnEntry::kFlagB);
    // a send that failed is no silence
    fake->script[860] = FakeReply { -1190, {} };
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 130311, 100, 2, false, false), N2KERR_PORT_IN_USE);
    EXPECT_EQ(gateway->Channel(0).pgnCount, 1);
}

// The link's word for a command the gateway refused (negative acknowledgement).
constexpr int kLinkRefusal = -1140;

// Builds an answer with the expected response id and a status of 0. The refusal is carried by
// callbackError alone, so code that looks only at the answer's status would take it for success.
FakeReply refusal(int responseId)
{
    FakeAnswer refused = answer(responseId, 0, 10);
    refused.callbackError = kLinkRefusal;
    return FakeReply { 0, { refused } };
}

TEST_F(ChannelFixture, ARefusedCommandFailsAtOnceWithTheRefusalsCode)
{
    struct Case
    {
        const char *name;
        int ordinal;
        int responseId;
        int (*run)(Cn2kPelorin &gateway);
    };
    // Each case pairs a command with the response id it waits for. The rate decides the command
    // for a transmit PGN: 860 with a rate of 100, 850 with a rate of 0.
    const Case cases[] = {
        { "operating mode", 770, 0xA011,
            [](Cn2kPelorin &g) { return g.n2kDefineMode(kHandle, GW_MODE_SPY, 0, nullptr); } },
        { "transmit PGN with a rate", 860, 0xA047,
            [](Cn2kPelorin &g) {
                return g.n2kDefineTxPgn(kHandle, 130306, 100, 2, false, false);
            } },
        { "transmit PGN without a rate", 850, 0xA047,
            [](Cn2kPelorin &g) { return g.n2kDefineTxPgn(kHandle, 130306, 0, 2, false, false); } },
        { "receive PGN", 820, 0xA046,
            [](Cn2kPelorin &g) { return g.n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE); } },
        { "save settings", 320, 0xA001, [](Cn2kPelorin &g) { return g.n2kSaveSettings(kHandle); } },
    };
    gateway->Channel(0).handle = kHandle;
    for (const Case &c : cases) {
        // Removes the replies of the case before, so only the command under test is answered.
        fake->script.clear();
        fake->sent.clear();
        fake->script[c.ordinal] = refusal(c.responseId);
        const std::int64_t start = host->nowMs();
        EXPECT_EQ(c.run(*gateway), pelorin::mapVendorStatus(kLinkRefusal)) << c.name;
        // An unanswered attempt costs 5000 ms, so staying below 1000 shows that the refusal ended
        // the wait.
        EXPECT_LT(host->nowMs() - start, 1000) << c.name << ": no wait for an answer after it";
        EXPECT_EQ(countSent(c.ordinal), 1) << c.name << ": a refusal is not sent again";
    }
    // The refused mode change must not be remembered, or the same request would later count as
    // unchanged and send nothing.
    EXPECT_EQ(gateway->n2kGetMode(kHandle), GW_MODE_NORMAL);
    // The refused transmit PGNs are not listed; the refused receive PGN is, to be sent again.
    ASSERT_EQ(gateway->Channel(0).pgnCount, 1);
    EXPECT_EQ(gateway->Channel(0).pgnList[0].flags & pelorin::PgnEntry::kTransmit, 0u);
}

TEST_F(ChannelFixture, ListChangesWhileOnTheBusAreRefused)
{
    // onBus empties the record of sent commands, so the check at the end shows that each call was
    // refused before anything went out.
    onBus();
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(
        gateway->n2kDefineTxPgn(kHandle, 130306, 100, 2, false, false), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kClearRxPgns(kHandle), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kClearTxPgns(kHandle), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kRestoreDefaultPgns(kHandle, 3), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 0, 1, "x"), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kDefineProductInfo(kHandle, 1, 2, "a", "b", "c", "d", 1, 1),
        N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kDefineAddressClaimParams(kHandle, 0, 35, 0, 0, 1, 1211, 130, 85, 4),
        N2KERR_INVALID_REQUEST);
    EXPECT_TRUE(fake->sent.empty());
}

TEST_F(ChannelFixture, FullPgnListRefusesANewEntry)
{
    gateway->Channel(0).handle = kHandle;
    // Only the count is raised, the entries stay empty. Both calls must check for room before they
    // send, or the gateway would hold a PGN that the channel does not list.
    gateway->Channel(0).pgnCount = pelorin::kPgnListSize;
    EXPECT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), N2KERR_NO_ROOM);
    EXPECT_EQ(gateway->n2kDefineTxPgn(kHandle, 130306, 100, 2, false, false), N2KERR_NO_ROOM);
    EXPECT_TRUE(fake->sent.empty());
}

TEST_F(ChannelFixture, ConfigurationTexts)
{
    gateway->Channel(0).handle = kHandle;
    // Set 1 is refused without storing the text. Set 0 stores it even when the gateway does not
    // confirm: "Keel" is kept although the call fails. Text numbers start at 1, so text 3 is index
    // 2.
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 1, 1, "Mast"), N2KERR_NOT_IMPLEMENTED);
    EXPECT_STREQ(gateway->Channel(0).configTexts[0], "");
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 0, 3, "Keel"), N2KERR_INVALID_REQUEST);
    EXPECT_STREQ(gateway->Channel(0).configTexts[2], "Keel");
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 0, 4, "x"), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 0, 1, nullptr), N2KERR_INVALID_REQUEST);

    // the gateway's echo replaces what was stored
    std::vector<std::uint8_t> echo { 'P', 'o', 'r', 't', 0 };
    fake->script[710] = FakeReply { 0, { answer(0xA043, 0, 10, { { 34, echo } }) } };
    const std::string longText(80, 'a');
    // The 80 characters are cut to 70 before sending. What is kept afterwards is the gateway's
    // echo, "Port", and not the text passed in.
    EXPECT_EQ(gateway->n2kDefineConfigInfo(kHandle, 0, 1, longText.c_str()), 0);
    EXPECT_EQ(fake->sent.back().text, std::string(70, 'a'));
    EXPECT_STREQ(gateway->Channel(0).configTexts[0], "Port");

    fake->script[340] = FakeReply { 0, { answer(0xA044, 0, 10, { { 34, echo } }) } };
    char text[3] = { 'x', 'x', 'x' };
    // The size 3 includes the terminator, so two characters of "Port" fit.
    EXPECT_EQ(gateway->n2kReadConfigInfo(kHandle, 0, 2, 3, text), 0);
    EXPECT_STREQ(text, "Po");
    EXPECT_EQ(gateway->n2kReadConfigInfo(kHandle, 1, 2, 3, text), N2KERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gateway->n2kReadConfigInfo(kHandle, 2, 2, 3, text), N2KERR_INVALID_REQUEST);
}

TEST_F(ChannelFixture, PgnSettingsFillAtMostMaxEntries)
{
    gateway->Channel(0).handle = kHandle;
    // The count of 10 sits at byte 32, and the entries start at 36.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields { { 32, { 10 } } };
    // The answer holds three lists of 55 slots with 4 bytes each. Entry 2 of list 1 lies at 36 +
    // (55 + 2) * 4 = 264 and has the value 102, so a value tells which list and slot it came from.
    for (std::size_t list = 0; list < 3; ++list)
        for (std::size_t i = 0; i < 10; ++i)
            fields.push_back({ 36 + (list * 55 + i) * 4, { std::uint8_t(list * 100 + i) } });
    fake->script[415] = FakeReply { 0, { answer(0xA049, 0, 10, fields) } };
    int count = 0;
    // One element more than the 3 asked for: the last -1 shows that nothing is written past the
    // limit.
    int l1[4] = { -1, -1, -1, -1 }, l2[4] = { -1, -1, -1, -1 }, l3[4] = { -1, -1, -1, -1 };
    EXPECT_EQ(gateway->n2kGetTxPgnSettings(kHandle, 3, &count, l1, l2, l3), 0);
    // The count is what the gateway holds, not what was copied. A caller must not use it as the
    // number of valid elements in its arrays.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(std::vector<int>(l1, l1 + 4), (std::vector<int> { 0, 1, 2, -1 }));
    EXPECT_EQ(std::vector<int>(l2, l2 + 4), (std::vector<int> { 100, 101, 102, -1 }));
    EXPECT_EQ(std::vector<int>(l3, l3 + 4), (std::vector<int> { 200, 201, 202, -1 }));
}

TEST_F(ChannelFixture, AddressClaimParameters)
{
    gateway->Channel(0).handle = kHandle;
    // NAME: unique number 0x12345, maker 1850, instance 3, function 130, class 25, system 2,
    // industry group 4
    const std::uint32_t first = 0x12345u | (1850u << 21);
    // The NAME starts at the second byte, lowest byte first: the unique number in the lower 21
    // bits and the maker above it. The class is shifted left by one, and 0x42 holds group 4 in the
    // high half and system 2 in the low. Address and claimed flag come last, at bytes 42 and 43 of
    // the answer.
    std::vector<std::uint8_t> claim { 0x77, std::uint8_t(first), std::uint8_t(first >> 8),
        std::uint8_t(first >> 16), std::uint8_t(first >> 24), 3, 130, 25 << 1, 0x42, 0, 36, 1 };
    fake->script[700] = FakeReply { 0, { answer(0xA042, 0, 10, { { 32, claim } }) } };
    EXPECT_EQ(gateway->n2kDefineAddressClaimParams(kHandle, 1, 35, 2, 3, 1, 2, 3, 4, 5),
        N2KERR_NOT_IMPLEMENTED);
    EXPECT_TRUE(fake->sent.empty());
    // The values are kept even though this kind is not implemented and nothing was sent.
    EXPECT_EQ(gateway->Channel(0).claimParams.sourceAddress, 35);
    EXPECT_EQ(gateway->n2kDefineAddressClaimParams(kHandle, 0, 36, 2, 3, 1, 2, 3, 4, 5), 0);
    // Only the address, the system and the instance go out; the remaining arguments are not part
    // of the command.
    EXPECT_EQ(fake->sent.back().values, (std::vector<std::int64_t> { 36, 2, 3 }));

    fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 10, { { 32, claim } }) } };
    std::uint8_t address = 0, system = 0, instance = 0, function = 0, cls = 0, group = 0;
    std::uint32_t unique = 0;
    std::uint16_t maker = 0;
    // The unique number and the maker come from the gateway's record, not from the 1 and 2 given
    // when defining.
    EXPECT_EQ(gateway->n2kReadAddressClaimParams(kHandle, 0, &address, &system, &instance, &unique,
                  &maker, &function, &cls, &group),
        0);
    EXPECT_EQ(address, 36);
    EXPECT_EQ(unique, 0x12345u);
    EXPECT_EQ(maker, 1850);
    EXPECT_EQ(instance, 3);
    EXPECT_EQ(function, 130);
    EXPECT_EQ(cls, 25);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(group, 4);
    // Each output is optional, and a caller may pass null for whatever it does not need.
    EXPECT_EQ(gateway->n2kReadAddressClaimParams(kHandle, 0, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(gateway->n2kReadAddressClaimParams(kHandle, 2, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr),
        N2KERR_INVALID_REQUEST);
}

TEST_F(ChannelFixture, ProductInformationIsKeptAndRead)
{
    gateway->Channel(0).handle = kHandle;
    const std::string longText(40, 'm');
    // The definition is stored here and never sent. A text is cut to 32 characters, and a null
    // text is accepted.
    EXPECT_EQ(gateway->n2kDefineProductInfo(
                  kHandle, 2100, 1482, longText.c_str(), nullptr, "v", "s", 1, 2),
        0);
    EXPECT_EQ(std::string(gateway->Channel(0).productInfo.modelId), std::string(32, 'm'));
    EXPECT_TRUE(fake->sent.empty());

    // Numbers are stored with the low byte first: 0x34, 0x08 is 0x0834, which is 2100, and 0xCA,
    // 0x05 is 1482. Level and load follow, then the model text.
    std::vector<std::uint8_t> product { 0x34, 0x08, 0xCA, 0x05, 1, 2, 'N', 'G', 'W', 0 };
    fake->script[385] = FakeReply { 0, { answer(0xA041, 0, 10, { { 32, product } }) } };
    std::uint16_t database = 0, code = 0;
    char model[3] = {};
    std::uint8_t level = 0, load = 0;
    // The sizes belong to the four texts. The model gets 3 bytes, enough for "NG" and the
    // terminator; the others have size 0 and a null buffer.
    EXPECT_EQ(gateway->n2kReadProductInfo(kHandle, 0, 3, 0, 0, 0, &database, &code, model, nullptr,
                  nullptr, nullptr, &level, &load),
        0);
    EXPECT_EQ(database, 2100);
    EXPECT_EQ(code, 1482);
    EXPECT_STREQ(model, "NG");
    EXPECT_EQ(level, 1);
    EXPECT_EQ(load, 2);
}

// ---- receive path ----

class ReceiveFixture : public ChannelFixture
{
protected:
    // Puts the channel on the bus before each test and has one event set for received, transmitted
    // and failed messages. List changes through the interface are refused from here on, so tests
    // that need list entries write them directly.
    ReceiveFixture()
    {
        onBus();
        gateway->n2kSetNotify(kHandle, nullptr, &event, GW_EVENT_RX | GW_EVENT_TX | GW_EVENT_ERROR);
    }

    struct Read
    {
        int status;
        T_N2KMSG_ID id;
        int length;
        std::vector<std::uint8_t> data;
    };
    Read read(int size = 223)
    {
        Read r { 0, 0, 0, std::vector<std::uint8_t>(std::size_t(std::max(size, 0))) };
        r.status = gateway->n2kReadPgn(kHandle, &r.id, &r.length, size, r.data.data());
        // A read into a short buffer reports the full length of the message. Without the upper
        // limit, a length of 13 from an 8-byte read would add five zeros that were never received.
        r.data.resize(std::size_t(std::clamp(r.length, 0, size)));
        return r;
    }

    platform::Event event;
};

TEST_F(ReceiveFixture, MessageTravelsFromTheVendorToTheReader)
{
    fake->receive(kHandle, 130306, 2, 35, { 1, 2, 3, 4, 5, 6, 7, 8 });
    // Runs a receive pass and waits for its end, so the ring and the event can be checked right
    // away. A false result means that the pass did not finish.
    ASSERT_TRUE(gateway->ReadNow());
    EXPECT_TRUE(event.isSet());
    const Read r = read();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.id, 167576099u); // 130306 from 35 at priority 2
    EXPECT_EQ(r.data, (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(read().status, N2KERR_RX_EMPTY);

    int events = 0;
    EXPECT_EQ(gateway->n2kGetEvents(0, &events), 0);
    EXPECT_EQ(events, GW_EVENT_RX);
    // Reading the events also clears them, so the second call finds none.
    EXPECT_EQ(gateway->n2kGetEvents(0, &events), 0);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(gateway->n2kGetEvents(1, &events), N2KERR_INVALID_REQUEST);
}

TEST_F(ReceiveFixture, ReadArgumentsAreChecked)
{
    // The 7s show that a read from an empty ring sets the identifier and the length to 0 and does
    // not leave old values standing.
    T_N2KMSG_ID id = 7;
    int length = 7;
    std::uint8_t data[8];
    EXPECT_EQ(gateway->n2kReadPgn(kHandle, &id, &length, 8, data), N2KERR_RX_EMPTY);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(gateway->n2kReadPgn(99, &id, &length, 8, data), N2KERR_INVALID_HANDLE);
    EXPECT_EQ(gateway->n2kReadPgn(kHandle, nullptr, &length, 8, data), N2KERR_PARAMETER);
    EXPECT_EQ(gateway->n2kReadPgn(kHandle, &id, &length, 8, nullptr), N2KERR_PARAMETER);
}

TEST_F(ReceiveFixture, ShortBufferGivesTheLengthAndKeepsTheMessage)
{
    fake->receive(kHandle, 129029, 3, 2, std::vector<std::uint8_t>(13, 0x5A));
    ASSERT_TRUE(gateway->ReadNow());
    // Eight of the 13 bytes are copied, but the message stays in the ring. The caller can take the
    // reported length, provide a larger buffer and read the same message again.
    Read r = read(8);
    EXPECT_EQ(r.status, N2KERR_RX_BUFFER_TOO_SMALL);
    EXPECT_EQ(r.length, 13);
    EXPECT_EQ(r.data, std::vector<std::uint8_t>(8, 0x5A));
    r = read(13);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.length, 13);
}

struct FilterCase
{
    const char *name;
    int mode;
    // Source addresses on the monitor list; an empty list lets every source through.
    std::vector<std::uint8_t> monitored;
    std::vector<std::uint32_t> receivePgns;
    std::uint32_t pgn;
    std::uint8_t source;
    // Whether the message reaches the reader after a pass, going by the mode, the source and the
    // PGN.
    bool passes;
};

class ReceiveFilter : public ReceiveFixture, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(ReceiveFilter, MonitorModeKeepsListedSourcesAndPgns)
{
    const FilterCase &c = GetParam();
    pelorin::ChannelRecord &channel = gateway->Channel(0);
    // Set on the record itself, so no mode command goes to the fake link.
    channel.setMode(c.mode);
    // Written straight into the list, because n2kDefineRxPgn refuses changes while the channel is
    // on the bus.
    for (std::uint32_t pgn : c.receivePgns) {
        pelorin::PgnEntry entry;
        entry.pgn = pgn;
        // A PGN whose low byte is 0 is marked as addressed, so a received PGN with a destination
        // in that byte still matches: 126208 + 35 is found under 126208.
        entry.flags = pelorin::PgnEntry::kReceive
            | ((pgn & 0xFF) == 0 ? pelorin::PgnEntry::kAddressed : 0u);
        channel.pgnList[std::size_t(channel.pgnCount++)] = entry;
    }
    std::vector<T_ADDRESSCLAIM_DATA> nodes(c.monitored.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i].sourceAddress = c.monitored[i];
    gateway->n2kUpdateMonitorAddresses(kHandle, int(nodes.size()), nodes.data());

    fake->receive(kHandle, c.pgn, 6, c.source, { 1, 2, 3 });
    ASSERT_TRUE(gateway->ReadNow());
    // The pass has ended, so an empty ring means that the message was filtered out and not that it
    // is still on its way.
    EXPECT_EQ(read().status == 0, c.passes);
}

// Only monitor mode filters, and there the source and the PGN must both fit. Address claims are
// the exception: source 35 is not monitored and no PGN is listed, yet 60928 passes with any
// destination in its low byte, while 61184 under the same settings does not.
INSTANTIATE_TEST_SUITE_P(Filters, ReceiveFilter,
    ::testing::Values(FilterCase { "NormalPassesAll", GW_MODE_NORMAL, { 9 }, {}, 130306, 35, true },
        FilterCase { "SpyPassesAll", GW_MODE_SPY, { 9 }, {}, 130306, 35, true },
        FilterCase { "MonitoredSource", GW_MODE_MONITOR, { 9, 35 }, { 130306 }, 130306, 35, true },
        FilterCase { "UnmonitoredSource", GW_MODE_MONITOR, { 9 }, { 130306 }, 130306, 35, false },
        FilterCase { "EmptyMonitorList", GW_MODE_MONITOR, {}, { 130306 }, 130306, 35, true },
        FilterCase { "UnlistedPgn", GW_MODE_MONITOR, {}, { 130306 }, 130311, 35, false },
        // claims come as the link hands them over: with their destination in the low byte
        FilterCase { "AddressClaimToEveryone", GW_MODE_MONITOR, { 9 }, {}, 60928 + 255, 35, true },
        FilterCase { "AddressClaimToOneNode", GW_MODE_MONITOR, { 9 }, {}, 60928 + 9, 35, true },
        FilterCase { "NotAClaim", GW_MODE_MONITOR, { 9 }, {}, 61184, 35, false },
        FilterCase { "ProprietaryFolded", GW_MODE_MONITOR, {}, { 130816 }, 130900, 35, true },
        FilterCase { "AddressedToAnyone", GW_MODE_MONITOR, {}, { 126208 }, 126208 + 35, 9, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiveFixture, FullRingDropsAndCountsWithoutStoppingTheReading)
{
    // 16 bytes a record: 319 fit into the ring, the rest of the burst does not
    for (int i = 0; i < 400; ++i)
        fake->receive(kHandle, 130306, 2, 35, { std::uint8_t(i), 0, 0, 0, 0, 0, 0, 0 });
    ASSERT_TRUE(gateway->ReadNow()) << "the receive pass did not end";
    // The link is emptied even though the ring is full. Messages that find no room are dropped and
    // counted, here 81, so reading does not stall.
    EXPECT_EQ(fake->waiting(kHandle), 0u);
    EXPECT_EQ(gateway->Channel(0).receiveDropped.load(), 400u - 319u);
    // One line for the whole burst and not one for each of the 81 messages.
    EXPECT_EQ(occurrences(debug.text(), "Cn2kPelorin::QueueRxMsg: Buffer overflowing\n"), 1);
    // the reader catches up; the next messages arrive without a flush
    int kept = 0;
    while (read().status == 0)
        ++kept;
    EXPECT_EQ(kept, 319);
    fake->receive(kHandle, 130306, 2, 35, { 0xEE, 0, 0, 0, 0, 0, 0, 0 });
    ASSERT_TRUE(gateway->ReadNow());
    const Read r = read();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data[0], 0xEE);
}

TEST_F(ReceiveFixture, FullRingWaitsForAReaderThatIsTakingMessages)
{
    for (int i = 0; i < 400; ++i)
        fake->receive(kHandle, 130306, 2, 35, { std::uint8_t(i), 0, 0, 0, 0, 0, 0, 0 });
    // The reader wakes on the channel's notifications but starts taking only once the ring is
    // full, as one woken late by a burst does; however late that is, nothing may be lost.
    std::atomic<int> kept = 0;
    // Both values are written by the reader's thread. They are declared before it, so on an early
    // exit the thread is joined before they are destroyed.
    std::atomic<bool> sawFullRing = false;
    // A failed assertion leaves the test early: the thread is then told to stop and joined.
    std::jthread reader([&](std::stop_token stop) {
        // A stop request alone does not end a wait on the event, so it sets the event and the
        // reader wakes to see the request.
        const std::stop_callback wake(stop, [&] { event.set(); });
        // Holds the reader back until fewer than 100 bytes are left, about six records of 16
        // bytes. From then on the receive pass can finish without loss only by waiting for the
        // reader.
        while (gateway->Channel(0).ring.used() < pelorin::ReceiveRing::kSize - 100)
            if (!event.wait(20000) || stop.stop_requested())
                return;
        sawFullRing = true;
        while (kept < 400 && !stop.stop_requested()) {
            // Takes messages until the ring is empty and only then waits for the next
            // notification, since one notification may stand for many messages.
            if (read().status == 0)
                ++kept;
            else if (!event.wait(20000))
                return;
        }
    });
    ASSERT_TRUE(gateway->ReadNow()) << "the receive pass did not end";
    // The reader may still be taking the last messages when the pass ends, so it has to finish
    // before its count is checked.
    reader.join();
    EXPECT_TRUE(sawFullRing);
    EXPECT_EQ(gateway->Channel(0).receiveDropped.load(), 0u);
    EXPECT_EQ(kept.load(), 400);
}

TEST_F(ReceiveFixture, FlushEmptiesTheRingAndReadingGoesOn)
{
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    ASSERT_TRUE(gateway->ReadNow());
    // Discards the message already in the ring. The one received afterwards must still arrive, so
    // flushing may not switch the reading off.
    EXPECT_EQ(gateway->n2kFlushReceiveBuffer(kHandle), 0);
    EXPECT_EQ(read().status, N2KERR_RX_EMPTY);
    fake->receive(kHandle, 130306, 2, 35, { 2 });
    ASSERT_TRUE(gateway->ReadNow());
    EXPECT_EQ(read().status, 0);
    fake->flushStatus = -1190;
    EXPECT_EQ(gateway->n2kFlushReceiveBuffer(kHandle), N2KERR_PORT_IN_USE);
    EXPECT_EQ(gateway->n2kFlushReceiveBuffer(99), N2KERR_INVALID_HANDLE);
}

TEST_F(ReceiveFixture, InputThreadReadsWhenTheVendorSignals)
{
    fake->receive(kHandle, 130306, 2, 35, { 1, 2 });
    // Only the link's signal wakes the input thread here, as it does outside the tests. The 5000
    // ms are an upper limit, and the wait ends as soon as the event is set.
    fake->signalReceive(kHandle);
    ASSERT_TRUE(event.wait(5000));
    EXPECT_EQ(read().status, 0);
}

// The callback is a plain function that gets just a mask and a number, so it has to leave what it
// heard in globals.
int g_callbackMask = 0;
int g_callbackUser = 0;
int g_callbacks = 0;

TEST_F(ReceiveFixture, CallbackHearsTheKindsOfItsMask)
{
    // Globals outlive a test, so the count starts again here.
    g_callbacks = 0;
    gateway->n2kSetCallback(
        kHandle, GW_EVENT_RX | GW_EVENT_N2KERROR,
        [](int mask, int user) {
            g_callbackMask = mask;
            g_callbackUser = user;
            ++g_callbacks;
        },
        42);
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    ASSERT_TRUE(gateway->ReadNow());
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(g_callbackMask, GW_EVENT_RX); // bit 64 is never kept
    EXPECT_EQ(g_callbackUser, 42);
    // The send succeeds, but GW_EVENT_TX is not in the callback's mask, so the count must not
    // move.
    ASSERT_EQ(
        gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, std::vector<std::uint8_t>(1).data()),
        0);
    EXPECT_EQ(g_callbacks, 1); // not for transmissions
    // A null function removes the callback, even with a mask given.
    gateway->n2kSetCallback(kHandle, GW_EVENT_RX, nullptr, 0);
    ASSERT_TRUE(gateway->ReadNow());
    EXPECT_EQ(g_callbacks, 1);
}

TEST_F(ReceiveFixture, WindowHearsReceivedTransmittedAndErrors)
{
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> heard;
    // Notes only the gateway's own message. The first value is the channel's handle, the second
    // the kind: 1 for received, 2 for transmitted, 3 for an error.
    platform::MessageTarget window([&](std::uint32_t message, std::uintptr_t w, std::intptr_t l) {
        if (message == WM_N2KGATEWAY)
            heard.emplace_back(w, l);
        return std::intptr_t(0);
    });
    ASSERT_EQ(gateway->n2kSetNotify(kHandle, &window, nullptr, 0x7F), 0);
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    ASSERT_TRUE(gateway->ReadNow());
    const std::uint8_t data[1] = { 1 };
    ASSERT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    fake->sendStatus = -1192;
    gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data);
    // Notifications are posted and not delivered at once, so nothing is heard until this thread
    // pumps its messages.
    platform::pumpMessages();
    EXPECT_EQ(heard,
        (std::vector<std::pair<std::uintptr_t, std::intptr_t>> {
            { kHandle, 1 }, { kHandle, 2 }, { kHandle, 3 } }));
}

TEST_F(ReceiveFixture, StatusWordIsReadAndCleared)
{
    gateway->Channel(0).statusWord = 6;
    int status = 0;
    EXPECT_EQ(gateway->n2kReadStatus(kHandle, &status), 0);
    // The first read gives the word and sets it back to 0, so a status is reported to one caller
    // only.
    EXPECT_EQ(status, 6);
    EXPECT_EQ(gateway->n2kReadStatus(kHandle, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gateway->n2kReadStatus(kHandle, nullptr), N2KERR_INVALID_HANDLE);
}

TEST_F(ReceiveFixture, LostPortIsReportedOnceThroughTheStatusWordAndAnErrorAfterWhatCameBefore)
{
    {
        pelorin::ChannelRecord &channel = gateway->Channel(0);
        // The input thread reads the PGN list while filtering, so the entry is added under the
        // filter lock. The block ends before the signal, so the lock is free when the reading
        // begins.
        std::lock_guard lock(channel.filterLock);
        pelorin::PgnEntry entry;
        entry.pgn = 130306;
        entry.flags = pelorin::PgnEntry::kReceive; // defined before the port went away
        channel.pgnList[std::size_t(channel.pgnCount++)] = entry;
    }
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    fake->portLost = true;
    fake->signalReceive(kHandle);
    ASSERT_TRUE(event.wait(5000));
    ASSERT_TRUE(gateway->ReadNow()); // the count after the last message tells of the loss
    int events = 0;
    ASSERT_EQ(gateway->n2kGetEvents(0, &events), 0);
    // Message and loss are both kept until asked for, and the message that came before the loss
    // can still be read.
    EXPECT_EQ(events, GW_EVENT_RX | GW_EVENT_ERROR);
    EXPECT_EQ(read().status, 0);
    int status = 0;
    ASSERT_EQ(gateway->n2kReadStatus(kHandle, &status), 0);
    EXPECT_EQ(status, 1 | 4); // bus error, off the bus
    EXPECT_EQ(occurrences(debug.text(), "lost its port"), 1);

    // The port is still lost, but the loss was already told. Another pass must add neither an
    // event nor a status bit.
    ASSERT_TRUE(gateway->ReadNow());
    ASSERT_EQ(gateway->n2kGetEvents(0, &events), 0);
    EXPECT_EQ(events, 0) << "reported once";
    ASSERT_EQ(gateway->n2kReadStatus(kHandle, &status), 0);
    EXPECT_EQ(status, 0);

    // The port opened again is watched afresh, and the gateway is told its receive list again.
    ASSERT_EQ(gateway->n2kCloseChannel(kHandle), 0);
    fake->portLost = false;
    ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
    fake->sent.clear();
    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
    ASSERT_EQ(gateway->n2kDefineRxPgn(kHandle, 130306, 0xFFFFFFFE), 0);
    // The PGN was still in the channel's list from before the loss. It goes out again because a
    // newly opened port has been told nothing.
    EXPECT_EQ(countSent(820), 1);
    onBus();
    // A second loss after the reopening must be reported again, so opening has to reset the mark
    // that the first was told.
    fake->portLost = true;
    ASSERT_TRUE(gateway->ReadNow());
    ASSERT_EQ(gateway->n2kGetEvents(0, &events), 0);
    EXPECT_EQ(events & GW_EVENT_ERROR, GW_EVENT_ERROR);
}

TEST_F(ReceiveFixture, APortLostRightAfterAMessageIsReportedWithoutAFurtherWakeUp)
{
    // The link wakes the reader for the last message and again for the loss; when both wake-ups
    // fall before the reader runs they are one, and no message ever comes again to wake it.
    fake->receive(kHandle, 130306, 2, 35, { 1 });
    fake->portLost = true;
    fake->signalReceive(kHandle);
    int seen = 0;
    // Gathers the events over several wake-ups, since message and loss may come with one or with
    // two. ReadNow is avoided because it would be the extra wake-up this test has to do without.
    while (!(seen & GW_EVENT_ERROR) && event.wait(5000)) {
        int events = 0;
        ASSERT_EQ(gateway->n2kGetEvents(0, &events), 0);
        seen |= events;
    }
    EXPECT_EQ(seen, GW_EVENT_RX | GW_EVENT_ERROR) << "the lost port went unreported";
    EXPECT_EQ(read().status, 0);
    int status = 0;
    ASSERT_EQ(gateway->n2kReadStatus(kHandle, &status), 0);
    EXPECT_EQ(status, 1 | 4); // bus error, off the bus
}

// ---- transmit path ----

struct IdCase
{
    const char *name;
    std::uint32_t pgn;
    std::uint8_t destination;
    int priority;
    // The expected identifier; the test takes its priority from it to compare with the vendor
    // record.
    T_N2KMSG_ID id;
    // The destination the link must be given, which can differ from the one passed in.
    std::uint8_t vendorDestination;
};

class TransmitIds : public ChannelFixture, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(TransmitIds, IdentifierAndVendorRecord)
{
    const IdCase &c = GetParam();
    onBus();
    const std::uint8_t data[3] = { 9, 8, 7 };
    ASSERT_EQ(gateway->n2kTransmitPgn(kHandle, c.pgn, c.destination, c.priority, 3, data), 0);
    ASSERT_EQ(fake->transmitted.size(), 1u);
    const VendorTxMessage &m = fake->transmitted[0];
    // The vendor record holds the PGN at byte 0, the priority at 4, the destination at 6, the
    // length at 8 and the data from 12 on.
    EXPECT_EQ(m.get<std::uint32_t>(0), c.pgn);
    EXPECT_EQ(m.get<std::uint8_t>(4), std::uint8_t(n2kMsgIdPriority(c.id)));
    EXPECT_EQ(m.get<std::uint8_t>(6), c.vendorDestination);
    EXPECT_EQ(m.get<std::uint32_t>(8), 3u);
    EXPECT_EQ(m.get<std::uint8_t>(12), 9);
    EXPECT_EQ(m.get<std::uint8_t>(14), 7);
}

// 130306 cannot be addressed, so destination 35 becomes 255. For 59904 the destination 0 is a real
// node and must not be taken for a missing one. Priority 9 is 1001 in binary, and its low three
// bits give 1.
INSTANTIATE_TEST_SUITE_P(Messages, TransmitIds,
    ::testing::Values(
        IdCase { "Addressed", 126208, 35, 3, (3u << 26) + (126208u << 8) + (35u << 8), 35 },
        IdCase { "Broadcast", 130306, 35, 2, (2u << 26) + (130306u << 8), 255 },
        IdCase { "AddressedToNodeZero", 59904, 0, 6, (6u << 26) + (59904u << 8), 0 },
        IdCase { "PriorityKeepsThreeBits", 130306, 255, 9, (1u << 26) + (130306u << 8), 255 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChannelFixture, TransmitRefusals)
{
    struct Case
    {
        const char *name;
        int handle;
        std::uint32_t pgn;
        int length;
        bool nullData;
        int expected;
    };
    // 222 bytes are the most a message may hold. A length of 266 cut to one byte would be 10 and
    // look valid, so it must be checked before it is narrowed. Lengths out of range are reported
    // as a full queue, and null data is accepted only with length 0.
    const Case cases[] = {
        { "longest", kHandle, 130306, 222, false, 0 },
        { "one too long", kHandle, 130306, 223, false, N2KERR_TX_QUEUE_FULL },
        { "would wrap to 10 bytes", kHandle, 130306, 266, false, N2KERR_TX_QUEUE_FULL },
        { "negative", kHandle, 130306, -1, false, N2KERR_TX_QUEUE_FULL },
        { "empty", kHandle, 130306, 0, true, 0 },
        { "no data", kHandle, 130306, 4, true, N2KERR_PARAMETER },
        { "unknown PGN", kHandle, 4, 4, false, N2KERR_TX_PGN_NOT_LISTED },
        { "unknown handle", 99, 130306, 4, false, N2KERR_INVALID_HANDLE },
    };
    onBus();
    // Longer than the largest length tried, so a wrong acceptance would not read past the data.
    const std::vector<std::uint8_t> data(300, 1);
    for (const Case &c : cases) {
        fake->transmitted.clear();
        EXPECT_EQ(gateway->n2kTransmitPgn(
                      c.handle, c.pgn, 255, 2, c.length, c.nullData ? nullptr : data.data()),
            c.expected)
            << c.name;
        EXPECT_EQ(fake->transmitted.size(), c.expected == 0 ? 1u : 0u) << c.name;
    }
}

TEST_F(ChannelFixture, MessagesAreSpacedBySleepingUntilTheirTime)
{
    onBus();
    const std::uint8_t data[1] = { 1 };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    ASSERT_EQ(fake->sendTimes.size(), 3u);
    EXPECT_EQ(fake->sendTimes[1] - fake->sendTimes[0], 25);
    EXPECT_EQ(fake->sendTimes[2] - fake->sendTimes[1], 25);
    // The first message goes out without a sleep, the next two each wait for 25 ms after the one
    // before.
    EXPECT_EQ(host->sleeps, (std::vector<std::int64_t> { 25, 25 }));
    // a message long after the last one goes at once
    host->advance(1000);
    ASSERT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    // After 1000 ms the next slot is long past, so the wait asked for is 0 and not a negative
    // time.
    EXPECT_EQ(host->sleeps.back(), 0);
}

TEST_F(ChannelFixture, FailedSendIsReportedToTheCallerAndNotified)
{
    onBus();
    platform::Event event;
    gateway->n2kSetNotify(kHandle, nullptr, &event, GW_EVENT_TX | GW_EVENT_ERROR);
    fake->sendStatus = -1192;
    const std::uint8_t data[1] = { 1 };
    EXPECT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), N2KERR_TX_ERROR);
    int events = 0;
    gateway->n2kGetEvents(0, &events);
    // A failed send sets the error event alone; a transmit event here would tell the program that
    // the message went out.
    EXPECT_EQ(events, GW_EVENT_ERROR);
    fake->sendStatus = 0;
    EXPECT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    gateway->n2kGetEvents(0, &events);
    EXPECT_EQ(events, GW_EVENT_TX);
}

// A notification handler that sends more messages while the first is going out.
Cn2kPelorin *g_sender = nullptr;
// How many messages the handler still has to send. At 0 the handler does nothing, which ends the
// chain of notifications.
int g_nested = 0;
std::vector<int> g_nestedResults;

TEST_F(ChannelFixture, MessagesQueuedDuringATransmissionFollowInOrder)
{
    onBus();
    g_sender = gateway.get();
    g_nested = 3;
    g_nestedResults.clear();
    gateway->n2kSetCallback(
        kHandle, GW_EVENT_TX,
        [](int, int) {
            // Runs inside the outer transmit call. Each message is queued behind the one going
            // out, and the payload shows its turn: 13, then 12, then 11.
            while (g_nested > 0) {
                const std::uint8_t data[1] = { std::uint8_t(10 + g_nested) };
                g_nestedResults.push_back(
                    g_sender->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data));
                --g_nested;
            }
        },
        0);
    const std::uint8_t data[1] = { 1 };
    // The outer call also sends what the handler queued, so all four messages are out when it
    // returns.
    EXPECT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    EXPECT_EQ(g_nestedResults, (std::vector<int> { 0, 0, 0 }));
    ASSERT_EQ(fake->transmitted.size(), 4u);
    std::vector<int> order;
    for (const VendorTxMessage &m : fake->transmitted)
        order.push_back(m.get<std::uint8_t>(12));
    EXPECT_EQ(order, (std::vector<int> { 1, 13, 12, 11 }));
    // Queued messages keep the 25 ms spacing as well.
    for (std::size_t i = 1; i < fake->sendTimes.size(); ++i)
        EXPECT_GE(fake->sendTimes[i] - fake->sendTimes[i - 1], 25);
}

TEST_F(ChannelFixture, QueueHoldsNineteenMessagesWhileOneIsSent)
{
    onBus();
    g_sender = gateway.get();
    g_nestedResults.clear();
    gateway->n2kSetCallback(
        kHandle, GW_EVENT_TX,
        [](int, int) {
            // The handler is called again for the messages it queued. Only the first call fills
            // the queue, or sending would never end.
            if (!g_nestedResults.empty())
                return;
            // Tries one message more than the queue holds: 19 are accepted and the last is
            // refused.
            for (int i = 0; i < 20; ++i) {
                const std::uint8_t data[1] = { std::uint8_t(i) };
                g_nestedResults.push_back(
                    g_sender->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data));
            }
        },
        0);
    const std::uint8_t data[1] = { 1 };
    EXPECT_EQ(gateway->n2kTransmitPgn(kHandle, 130306, 255, 2, 1, data), 0);
    ASSERT_EQ(g_nestedResults.size(), 20u);
    EXPECT_EQ(std::count(g_nestedResults.begin(), g_nestedResults.end(), 0), 19);
    EXPECT_EQ(g_nestedResults.back(), N2KERR_TX_QUEUE_FULL);
    // The first message and the 19 queued ones; the refused one never reaches the link.
    EXPECT_EQ(fake->transmitted.size(), 20u);
}

} // namespace

} // namespace pelorin_channels_test
