// The flat C interface of the plug-in loaded by file name: its exports, its interface handles,
// and a gateway driven through it end to end against the gateway emulator.

#include "gateway/n2kgateway.h"
#include "gateway/pelorinflat.h"
#include "gatewayemulator.h"
#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/library.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every function the plug-in exports by name.
const char *const kExports[] = { "Create_n2kGateway", "CreateIF", "DestroyIF", "n2kBusOff",
    "n2kBusOn", "n2kClearRxPgns", "n2kClearTxPgns", "n2kCloseChannel", "n2kCommandDevice",
    "n2kDefineAddressClaimParams", "n2kDefineConfigInfo", "n2kDefineMode", "n2kDefineProductInfo",
    "n2kDefineRxPgn", "n2kDefineRxPgnEx", "n2kDefineTxPgn", "n2kDeletePgn", "n2kFlushReceiveBuffer",
    "n2kFlushTransmitBuffer", "n2kFree", "n2kGetAvailableChannel", "n2kGetChannelData",
    "n2kGetErrorText", "n2kGetEvents", "n2kGetMode", "n2kGetNumberOfChannels",
    "n2kGetRxPgnSettings", "n2kGetTxPgnSettings", "n2kInitialize", "n2kOpenChannel",
    "n2kReadAddressClaimParams", "n2kReadConfigInfo", "n2kReadLogMessage", "n2kReadPgn",
    "n2kReadProductInfo", "n2kReadStatus", "n2kRequestChannelData", "n2kRestoreDefaultPgns",
    "n2kSaveSettings", "n2kSetCallback", "n2kSetNotify", "n2kSetSourceAddress", "n2kTransmitPgn",
    "n2kUpdateMonitorAddresses", "n2kUsePgnSettings" };

// The functions these tests call, found in the loaded plug-in.
struct FlatApi
{
    // Keeps looking after a missing export, so every pointer that can be found is filled in. The
    // result is true only if none was missing, and the tests call through the pointers without
    // checking them again.
    bool load(const platform::Library &library)
    {
        bool all = true;
        // The parameter is a reference to one of the fields below, so the reference is stripped
        // from its type to get the function pointer type that resolveAs needs.
        auto find = [&](auto &function, const char *name) {
            function = library.resolveAs<std::remove_reference_t<decltype(function)>>(name);
            // Once one lookup has failed this stays false, whatever the later ones find.
            all = all && function;
        };
        find(createIF, "CreateIF");
        find(destroyIF, "DestroyIF");
        find(initialize, "n2kInitialize");
        find(free, "n2kFree");
        find(getErrorText, "n2kGetErrorText");
        find(getMode, "n2kGetMode");
        find(busOff, "n2kBusOff");
        find(busOn, "n2kBusOn");
        find(getNumberOfChannels, "n2kGetNumberOfChannels");
        find(openChannel, "n2kOpenChannel");
        find(closeChannel, "n2kCloseChannel");
        find(defineRxPgn, "n2kDefineRxPgn");
        find(defineRxPgnEx, "n2kDefineRxPgnEx");
        find(defineTxPgn, "n2kDefineTxPgn");
        find(defineMode, "n2kDefineMode");
        find(setNotify, "n2kSetNotify");
        find(transmitPgn, "n2kTransmitPgn");
        find(readPgn, "n2kReadPgn");
        return all;
    }

    // The types come from the header's declarations. decltype does not evaluate its operand, so
    // naming a function here neither calls it nor makes the test link against it. The name lookup
    // checks no signature, so the header has to match the loaded plug-in.
    decltype(&::CreateIF) createIF = nullptr;
    decltype(&::DestroyIF) destroyIF = nullptr;
    decltype(&::n2kInitialize) initialize = nullptr;
    decltype(&::n2kFree) free = nullptr;
    decltype(&::n2kGetErrorText) getErrorText = nullptr;
    decltype(&::n2kGetMode) getMode = nullptr;
    decltype(&::n2kBusOff) busOff = nullptr;
    decltype(&::n2kBusOn) busOn = nullptr;
    decltype(&::n2kGetNumberOfChannels) getNumberOfChannels = nullptr;
    decltype(&::n2kOpenChannel) openChannel = nullptr;
    decltype(&::n2kCloseChannel) closeChannel = nullptr;
    decltype(&::n2kDefineRxPgn) defineRxPgn = nullptr;
    decltype(&::n2kDefineRxPgnEx) defineRxPgnEx = nullptr;
    decltype(&::n2kDefineTxPgn) defineTxPgn = nullptr;
    decltype(&::n2kDefineMode) defineMode = nullptr;
    decltype(&::n2kSetNotify) setNotify = nullptr;
    decltype(&::n2kTransmitPgn) transmitPgn = nullptr;
    decltype(&::n2kReadPgn) readPgn = nullptr;
};

class PelorinFlatPlugin : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, so no test gets to call a
    // null pointer.
    void SetUp() override
    {
        ASSERT_TRUE(library.load("Pelorin.dll")) << library.errorText();
        ASSERT_TRUE(api.load(library));
    }

    // Members are built in this order and destroyed in reverse: the hives and the debug capture
    // are in place before the library object exists and outlast it.
    testsupport::TempHives hives;
    platform::DebugOutputCapture debug;
    platform::Library library;
    FlatApi api;
};

TEST_F(PelorinFlatPlugin, ExportsEveryFunctionByName)
{
    // A failed expectation does not end the loop, so one run names every missing export.
    for (const char *name : kExports)
        EXPECT_NE(library.resolve(name), nullptr) << name;
    // the traffic log is switched through the class interface only
    EXPECT_EQ(library.resolve("n2kEnableLogging"), nullptr);
}

TEST_F(PelorinFlatPlugin, InterfaceHandlesAreReusedAndDestroyedOnce)
{
    // The exact numbers need a plug-in with no interface in use. Handles count up from 1 and the
    // lowest free one is given out again: after 1 and 2, destroying 1 makes the next create return
    // 1, not 3.
    EXPECT_EQ(api.createIF(), 1);
    EXPECT_EQ(api.createIF(), 2);
    EXPECT_EQ(api.destroyIF(1), 0);
    EXPECT_EQ(api.createIF(), 1);
    EXPECT_EQ(api.destroyIF(1), 0);
    EXPECT_EQ(api.destroyIF(1), -1);
    EXPECT_EQ(api.destroyIF(0), -1);
    EXPECT_EQ(api.destroyIF(255), -1);

    // The 9 is a marker: a call refused for its interface handle must leave the caller's variable
    // alone. Handle 1 counts as refused here because it was destroyed above, while 2 is still
    // live.
    int state = 9;
    for (int noObject : { 0, 1, 255 })
        EXPECT_EQ(api.busOff(noObject, 1, &state), N2KERR_INVALID_INTERFACE_HANDLE) << noObject;
    EXPECT_EQ(state, 9);

    // the object behind handle 2 is a driver of its own
    EXPECT_EQ(api.initialize(2), 0);
    char text[64] = {};
    EXPECT_EQ(api.getErrorText(2, N2KERR_TIMEOUT, text, sizeof text), 0);
    EXPECT_STREQ(text, "A timeout occurred");
    // A buffer that is too short is an error, yet it is still filled: 5 bytes hold the four
    // characters "NO e" and the terminator.
    EXPECT_EQ(api.getErrorText(2, 0, text, 5), N2KERR_PARAMETER);
    EXPECT_STREQ(text, "NO e");
    EXPECT_EQ(api.getErrorText(2, 0, nullptr, 5), N2KERR_PARAMETER);
    // No channel has been opened on this interface, so channel handle 1 is unknown to it. getMode
    // and busOff report that with different codes, and busOff reports the handle even though its
    // state pointer is null too.
    EXPECT_EQ(api.getMode(2, 1), N2KERR_UNKNOWN_LIBRARY);
    EXPECT_EQ(api.busOff(2, 1, nullptr), N2KERR_INVALID_HANDLE);
    EXPECT_EQ(api.getNumberOfChannels(2, nullptr), N2KERR_PARAMETER);
    EXPECT_EQ(api.free(2), 0);
    EXPECT_EQ(api.destroyIF(2), 0);
    // The destructor's trace shows that destroyIF really deleted the object and did not just
    // release the number.
    EXPECT_TRUE(debug.contains("Cn2kPelorin::~Cn2kGate: Exited\n"));
}

TEST_F(PelorinFlatPlugin, DrivesAGatewayEndToEnd)
{
    // The emulator must be running before the driver is initialised, as the channel count of 1 is
    // expected right after. The read further down expects the test's own message to be the first
    // one received.
    n2kemu::EmulatorOptions options;
    options.restartMs = 50;
    options.weatherStation = false;
    n2kemu::GatewayEmulator emulator(options);
    std::string error;
    ASSERT_TRUE(emulator.start(&error)) << error;

    const int gw = api.createIF();
    ASSERT_GE(gw, 1);
    ASSERT_EQ(api.initialize(gw), 0);
    int count = 0;
    ASSERT_EQ(api.getNumberOfChannels(gw, &count), 0);
    ASSERT_EQ(count, 1);
    const int handle = api.openChannel(gw, 0, 0, nullptr);
    ASSERT_GT(handle, 0);

    // a single PGN, a range of proprietary PGNs, and a transmit PGN reach the gateway's lists
    EXPECT_EQ(api.defineRxPgn(gw, handle, 130306), 0);
    // The mask leaves out the low eight bits: 130816 is 0x1FF00, so the entry covers 0x1FF00 to
    // 0x1FFFF, which is 130816 to 131071.
    EXPECT_EQ(api.defineRxPgnEx(gw, handle, 130816, 0x3FFFF00), 0);
    EXPECT_EQ(api.defineTxPgn(gw, handle, 130306, 1000, 2), 0);
    // Taken after the three definitions, and without a wait: they have to be in the gateway's
    // lists by the time the calls return.
    const auto state = emulator.gatewayState();
    const auto listed = [&](std::uint32_t pgn, std::uint32_t mask) {
        return std::any_of(state.receiveList.begin(), state.receiveList.end(),
            [&](const auto &entry) { return entry.pgn == pgn && entry.mask == mask; });
    };
    EXPECT_TRUE(listed(130306, 0xFFFFFFFE));
    EXPECT_TRUE(listed(130816, 0x3FFFF00));
    // Calling back() on an empty vector is undefined, so this check has to be fatal. Only the last
    // entry is compared; others may stand before it.
    ASSERT_FALSE(state.transmitList.empty());
    EXPECT_EQ(state.transmitList.back().pgn, 130306u);
    EXPECT_EQ(state.transmitList.back().rate, 1000u);

    int busState = 0;
    ASSERT_EQ(api.busOn(gw, handle, &busState), 0);
    EXPECT_EQ(busState, 2);
    ASSERT_EQ(api.defineMode(gw, handle, GW_MODE_SPY, 0, nullptr), 0);
    // The driver signals this event after setNotify has returned, so it has to live until the
    // channel is closed.
    platform::Event received;
    ASSERT_EQ(api.setNotify(gw, handle, nullptr, &received, GW_EVENT_RX), 0);

    const std::uint8_t wind[8] = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    EXPECT_EQ(api.transmitPgn(gw, handle, 130306, 255, 2, 8, wind), 0);
    // The message may reach the emulator after transmitPgn has returned, hence the wait. It ends
    // at one message or more, and the size check then insists on exactly one.
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.messagesFromPc >= 1; }, 3000));
    const auto sent = emulator.messagesFromPc();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pgn, 130306u);
    EXPECT_EQ(sent[0].data, std::vector<std::uint8_t>(wind, wind + 8));

    gatewaylink::N2kMessage fromBus;
    fromBus.priority = 2;
    fromBus.pgn = 130306;
    fromBus.source = 35;
    fromBus.data = { 1, 2 };
    emulator.putOnBus(fromBus);
    ASSERT_TRUE(received.wait(5000));
    T_N2KMSG_ID id = 0;
    int length = 0;
    std::uint8_t data[223] = {};
    ASSERT_EQ(api.readPgn(gw, handle, &id, &length, sizeof data, data), 0);
    // The id packs priority, PGN and source: 2 << 26 is 0x08000000, 130306 << 8 is 0x01FD0200 and
    // source 35 is 0x23, together 0x09FD0223.
    EXPECT_EQ(id, 0x09FD0223u);
    EXPECT_EQ(length, 2);
    // null pointers are refused, not followed
    EXPECT_EQ(api.readPgn(gw, handle, nullptr, nullptr, sizeof data, data), N2KERR_PARAMETER);
    // The state pointer of busOn is optional, unlike the pointers of readPgn.
    EXPECT_EQ(api.busOn(gw, handle, nullptr), 0);

    // Taken down in the reverse order of setting up, with the emulator last so that the gateway is
    // still there while the channel closes.
    EXPECT_EQ(api.busOff(gw, handle, &busState), 0);
    EXPECT_EQ(api.closeChannel(gw, handle), 0);
    EXPECT_EQ(api.free(gw), 0);
    EXPECT_EQ(api.destroyIF(gw), 0);
    emulator.stop();
}

} // namespace
