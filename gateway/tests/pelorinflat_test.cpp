// The flat C interface's forwarders: each passes its arguments, in order, to the operation of the
// same name of the object its interface handle names, and gives back that operation's result.

#include "gateway/pelorinflat.h"
#include "gateway/pelorinflat_p.h"
#include "gateway/tests/recordinggateway.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using pelorin::testing::describeCall;
using pelorin::testing::RecordingGateway;

// Every recorded operation returns this, so a forwarder that gave back a fixed 0, or some status
// of its own, would not match it.
constexpr int kResult = 1234;

// Only its address matters: the recorder notes the pointer for n2kSetCallback and never calls
// through it.
void callback(int, int) { }

// One row of the table. The handle stays a parameter of the call, so the same row can be run
// against the live object and against handles that name nothing.
struct FlatCall
{
    const char *name;
    std::function<int(int interfaceHandle)> call;
    // It can name another operation than the row does: n2kDefineRxPgnEx is expected to arrive as
    // n2kDefineRxPgn with the caller's own mask.
    std::string expected; // the call the object sees
};

// Every forwarder, with arguments that differ from each other so that a swap shows.
class FlatInterface : public ::testing::Test
{
protected:
    // The registry takes a factory and gives back a handle. The factory also leaves the new
    // object's address in recorder, because the tests must read lastCall while the flat interface
    // knows the object by its number alone.
    void SetUp() override
    {
        handle = pelorin::flatInterfaces().create([this] {
            recorder = new RecordingGateway(kResult);
            return recorder;
        });
        ASSERT_GE(handle, 1);
    }
    // The result of DestroyIF is ignored on purpose: DestroyDeletesTheObjectOnce has already
    // destroyed the handle by now and gets -1 here. The count must be 0 either way, which also
    // catches a second object that a test created and left behind.
    void TearDown() override
    {
        DestroyIF(handle);
        EXPECT_EQ(RecordingGateway::alive.load(), 0);
    }

    // Builds the rows from addresses inside this fixture, so the rows must not outlive it. The
    // lambdas copy those pointers, and each expected text is made from the same ones, which is why
    // the two texts can be compared even though addresses change from run to run.
    std::vector<FlatCall> calls()
    {
        int *const i1 = &ints[0];
        int *const i2 = &ints[1];
        int *const i3 = &ints[2];
        int *const i4 = &ints[3];
        std::uint8_t *const b = bytes;
        char *const t0 = texts[0];
        char *const t1 = texts[1];
        char *const t2 = texts[2];
        char *const t3 = texts[3];
        T_ADDRESSCLAIM_DATA *const list = nodes;
        void *const buffer = bytes;
        // Two stand-alone addresses in the shape of a window and an event. They are only passed on
        // and printed, never dereferenced, and they come from separate elements so that exchanging
        // them would change the text.
        auto *const window = reinterpret_cast<platform::MessageTarget *>(&ints[4]);
        auto *const event = reinterpret_cast<platform::Event *>(&ints[5]);
        // The narrow types match the parameters, and each value is different because the compiler
        // would accept any swap between two arguments of the same type.
        const std::uint8_t u21 = 21, u22 = 22, u23 = 23, u24 = 24, u25 = 25, u26 = 26, u35 = 35;
        const std::uint16_t w1211 = 1211, w2100 = 2100, w1482 = 1482;
        const std::uint32_t unique = 123456, pgn = 130306, proprietary = 130816;
        // The mask that n2kDefineRxPgn adds by itself: the caller gives 11 and 130306, and the
        // object must see "n2kDefineRxPgn(11, 130306, 4294967294)". The range value is instead
        // passed by the caller through n2kDefineRxPgnEx.
        const std::uint32_t single = 0xFFFFFFFE, range = 0x3FFFF00, command = 126208;
        // n2kDefineTxPgn takes no flags from the caller, but the object receives two, both false.
        // They print as 0, so the expected text ends in "1000, 2, 0, 0)".
        const bool no = false;
        T_N2KMSG_ID *const idp = &id;
        std::uint32_t *const w32 = &words32;
        std::uint16_t *const w16 = words16;

        // The interface handle h is used up by the forwarder to find the object, so it never
        // appears in the expected text. The first number there, often 11, is the handle or channel
        // that the operation itself takes.
        return {
            { "n2kBusOff", [=](int h) { return n2kBusOff(h, 11, i1); },
                describeCall("n2kBusOff", 11, i1) },
            { "n2kBusOn", [=](int h) { return n2kBusOn(h, 11, i2); },
                describeCall("n2kBusOn", 11, i2) },
            { "n2kClearRxPgns", [=](int h) { return n2kClearRxPgns(h, 12); },
                describeCall("n2kClearRxPgns", 12) },
            { "n2kClearTxPgns", [=](int h) { return n2kClearTxPgns(h, 13); },
                describeCall("n2kClearTxPgns", 13) },
            { "n2kCloseChannel", [=](int h) { return n2kCloseChannel(h, 14); },
                describeCall("n2kCloseChannel", 14) },
            { "n2kCommandDevice", [=](int h) { return n2kCommandDevice(h, 2, 5, i1); },
                describeCall("n2kCommandDevice", 2, 5, i1) },
            { "n2kDefineAddressClaimParams",
                [=](int h) {
                    // Three bytes stand before the two wider numbers and three after them. With 21
                    // to 26 in that order, any exchange among the six shows in the text.
                    return n2kDefineAddressClaimParams(
                        h, 11, 1, u21, u22, u23, unique, w1211, u24, u25, u26);
                },
                describeCall("n2kDefineAddressClaimParams", 11, 1, u21, u22, u23, unique, w1211,
                    u24, u25, u26) },
            { "n2kDefineConfigInfo", [=](int h) { return n2kDefineConfigInfo(h, 11, 1, 2, t0); },
                describeCall("n2kDefineConfigInfo", 11, 1, 2, t0) },
            { "n2kDefineMode", [=](int h) { return n2kDefineMode(h, 11, 2, 3, list); },
                describeCall("n2kDefineMode", 11, 2, 3, list) },
            { "n2kDefineProductInfo",
                [=](int h) {
                    return n2kDefineProductInfo(h, 11, w2100, w1482, t0, t1, t2, t3, u21, u22);
                },
                describeCall("n2kDefineProductInfo", 11, w2100, w1482, t0, t1, t2, t3, u21, u22) },
            { "n2kDefineRxPgn", [=](int h) { return n2kDefineRxPgn(h, 11, pgn); },
                describeCall("n2kDefineRxPgn", 11, pgn, single) },
            { "n2kDefineRxPgnEx",
                [=](int h) { return n2kDefineRxPgnEx(h, 11, proprietary, range); },
                describeCall("n2kDefineRxPgn", 11, proprietary, range) },
            { "n2kDefineTxPgn", [=](int h) { return n2kDefineTxPgn(h, 11, pgn, 1000, 2); },
                describeCall("n2kDefineTxPgn", 11, pgn, 1000, 2, no, no) },
            { "n2kDeletePgn", [=](int h) { return n2kDeletePgn(h, 15); },
                describeCall("n2kDeletePgn", 15) },
            { "n2kFlushReceiveBuffer", [=](int h) { return n2kFlushReceiveBuffer(h, 16); },
                describeCall("n2kFlushReceiveBuffer", 16) },
            { "n2kFlushTransmitBuffer", [=](int h) { return n2kFlushTransmitBuffer(h, 17); },
                describeCall("n2kFlushTransmitBuffer", 17) },
            { "n2kFree", [=](int h) { return n2kFree(h); }, describeCall("n2kFree") },
            { "n2kGetAvailableChannel", [=](int h) { return n2kGetAvailableChannel(h, 3, 4); },
                describeCall("n2kGetAvailableChannel", 3, 4) },
            { "n2kGetChannelData", [=](int h) { return n2kGetChannelData(h, 1, 21, buffer, 138); },
                describeCall("n2kGetChannelData", 1, 21, buffer, 138) },
            { "n2kGetErrorText", [=](int h) { return n2kGetErrorText(h, -189, t0, 8); },
                describeCall("n2kGetErrorText", -189, t0, 8) },
            { "n2kGetEvents", [=](int h) { return n2kGetEvents(h, 1, i3); },
                describeCall("n2kGetEvents", 1, i3) },
            { "n2kGetMode", [=](int h) { return n2kGetMode(h, 18); },
                describeCall("n2kGetMode", 18) },
            { "n2kGetNumberOfChannels", [=](int h) { return n2kGetNumberOfChannels(h, i4); },
                describeCall("n2kGetNumberOfChannels", i4) },
            { "n2kGetRxPgnSettings",
                [=](int h) { return n2kGetRxPgnSettings(h, 11, 50, i1, i2, i3); },
                describeCall("n2kGetRxPgnSettings", 11, 50, i1, i2, i3) },
            { "n2kGetTxPgnSettings",
                [=](int h) { return n2kGetTxPgnSettings(h, 11, 50, i1, i2, i3, i4); },
                describeCall("n2kGetTxPgnSettings", 11, 50, i1, i2, i3, i4) },
            { "n2kInitialize", [=](int h) { return n2kInitialize(h); },
                describeCall("n2kInitialize") },
            { "n2kOpenChannel", [=](int h) { return n2kOpenChannel(h, 1, 57600, i2); },
                describeCall("n2kOpenChannel", 1, 57600, i2) },
            { "n2kReadAddressClaimParams",
                [=](int h) {
                    // The six byte outputs are told apart by their offset from b alone, so b + 3
                    // turning up where b + 4 belongs is a mismatch.
                    return n2kReadAddressClaimParams(
                        h, 11, 0, b, b + 1, b + 2, w32, w16, b + 3, b + 4, b + 5);
                },
                describeCall("n2kReadAddressClaimParams", 11, 0, b, b + 1, b + 2, w32, w16, b + 3,
                    b + 4, b + 5) },
            { "n2kReadConfigInfo", [=](int h) { return n2kReadConfigInfo(h, 11, 0, 3, 8, t1); },
                describeCall("n2kReadConfigInfo", 11, 0, 3, 8, t1) },
            { "n2kReadLogMessage", [=](int h) { return n2kReadLogMessage(h, 5, 6, 7); },
                describeCall("n2kReadLogMessage", 5, 6, 7) },
            { "n2kReadPgn", [=](int h) { return n2kReadPgn(h, 11, idp, i1, 223, b); },
                describeCall("n2kReadPgn", 11, idp, i1, 223, b) },
            { "n2kReadProductInfo",
                [=](int h) {
                    // The four sizes 33 to 36 belong to the four text buffers that follow later in
                    // the list. They differ from each other, although the real buffers hold 8
                    // characters, since the recorder writes nothing into them.
                    return n2kReadProductInfo(
                        h, 11, 0, 33, 34, 35, 36, w16, w16 + 1, t0, t1, t2, t3, b, b + 1);
                },
                describeCall("n2kReadProductInfo", 11, 0, 33, 34, 35, 36, w16, w16 + 1, t0, t1, t2,
                    t3, b, b + 1) },
            { "n2kReadStatus", [=](int h) { return n2kReadStatus(h, 11, i2); },
                describeCall("n2kReadStatus", 11, i2) },
            { "n2kRequestChannelData", [=](int h) { return n2kRequestChannelData(h, 3); },
                describeCall("n2kRequestChannelData", 3) },
            { "n2kRestoreDefaultPgns", [=](int h) { return n2kRestoreDefaultPgns(h, 11, 2); },
                describeCall("n2kRestoreDefaultPgns", 11, 2) },
            { "n2kSaveSettings", [=](int h) { return n2kSaveSettings(h, 19); },
                describeCall("n2kSaveSettings", 19) },
            { "n2kSetCallback", [=](int h) { return n2kSetCallback(h, 11, 7, &callback, 99); },
                describeCall("n2kSetCallback", 11, 7, &callback, 99) },
            { "n2kSetNotify", [=](int h) { return n2kSetNotify(h, 11, window, event, 0x5F); },
                describeCall("n2kSetNotify", 11, window, event, 0x5F) },
            { "n2kSetSourceAddress", [=](int h) { return n2kSetSourceAddress(h, 11, 8, b + 6); },
                describeCall("n2kSetSourceAddress", 11, 8, b + 6) },
            { "n2kTransmitPgn", [=](int h) { return n2kTransmitPgn(h, 11, command, u35, 3, 3, b); },
                describeCall("n2kTransmitPgn", 11, command, u35, 3, 3,
                    static_cast<const std::uint8_t *>(b)) },
            { "n2kUpdateMonitorAddresses",
                [=](int h) { return n2kUpdateMonitorAddresses(h, 11, 2, list); },
                describeCall("n2kUpdateMonitorAddresses", 11, 2, list) },
            { "n2kUsePgnSettings", [=](int h) { return n2kUsePgnSettings(h, 20); },
                describeCall("n2kUsePgnSettings", 20) },
        };
    }

    // Starts at 0, which the tests below treat as a handle of no object, so TearDown does no harm
    // if SetUp fails early.
    int handle = 0;
    // Not owned: DestroyIF deletes the object, and the pointer dangles from then on.
    RecordingGateway *recorder = nullptr;
    // The first four serve as int outputs, the last two only lend their addresses to the window
    // and the event.
    int ints[6] = {};
    std::uint8_t bytes[223] = {};
    char texts[4][8] = {};
    // Left without values here, since the recorder notes the address of the list and does not look
    // at its entries.
    T_ADDRESSCLAIM_DATA nodes[3];
    T_N2KMSG_ID id = 0;
    std::uint32_t words32 = 0;
    std::uint16_t words16[2] = {};
};

TEST_F(FlatInterface, EveryFunctionForwardsItsArgumentsAndResult)
{
    const std::vector<FlatCall> all = calls();
    // Guards against a row being dropped by accident. A new forwarder needs both a row and a new
    // count here.
    EXPECT_EQ(all.size(), 42u);
    for (const FlatCall &c : all) {
        // Without this, a forwarder that never reached the object could pass on text left from
        // earlier.
        recorder->lastCall.clear();
        EXPECT_EQ(c.call(handle), kResult) << c.name;
        EXPECT_EQ(recorder->lastCall, c.expected) << c.name;
    }
}

TEST_F(FlatInterface, EveryFunctionRefusesAHandleOfNoObject)
{
    // A handle that was valid once. It is made while the fixture's own object is alive, so the two
    // numbers differ, and destroyed before the loop.
    const int freed = pelorin::flatInterfaces().create([] { return new RecordingGateway(); });
    ASSERT_EQ(DestroyIF(freed), 0);
    for (const int noObject : { 0, -1, 255, 256, freed, handle + 100 }) {
        for (const FlatCall &c : calls()) {
            recorder->lastCall.clear();
            EXPECT_EQ(c.call(noObject), N2KERR_INVALID_INTERFACE_HANDLE)
                << c.name << " " << noObject;
            // The fixture's object is still alive during these calls, so an empty text shows that
            // a bad handle was not quietly led to it.
            EXPECT_EQ(recorder->lastCall, "") << c.name << " " << noObject;
        }
    }
}

TEST_F(FlatInterface, DestroyDeletesTheObjectOnce)
{
    EXPECT_EQ(RecordingGateway::alive.load(), 1);
    // Wrong handles must be refused without touching the live object, which the next line can
    // still destroy.
    for (int noObject : { 0, -1, 255, handle + 1 })
        EXPECT_EQ(DestroyIF(noObject), -1) << noObject;
    EXPECT_EQ(DestroyIF(handle), 0);
    EXPECT_EQ(RecordingGateway::alive.load(), 0);
    // The number stays dead after the first success: a second destroy reports -1 instead of
    // deleting again, and a forwarder refuses it too.
    EXPECT_EQ(DestroyIF(handle), -1);
    EXPECT_EQ(n2kInitialize(handle), N2KERR_INVALID_INTERFACE_HANDLE);
}

} // namespace
