// The gateway binding and the gateway thread against a fake driver loaded by its file name.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/debugoutput.h"
#include "platform/library.h"
#include "platform/prompter.h"
#include "platform/waitcancel.h"
#include "station2000/tests/fakegateway.h"
#include "station2000/tests/framebuilder.h"
#include "station2000/tests/recordingcallback.h"
#include "station2000/tests/stationtestaccess.h"

namespace {

using namespace std::chrono_literals;

// The station works on its own threads, so tests poll instead of checking once. The condition is
// tried before the deadline is looked at: one that already holds returns at once, and the five
// seconds are spent only when a test is about to fail.
bool waitFor(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<uint8_t> bytes(const Frame &frame)
{
    return std::vector<uint8_t>(frame.data().begin(), frame.data().begin() + frame.length());
}

// 29315 is 293.15 K in hundredths of a kelvin, which the tests expect back as 20. The fields of
// all ones mean that no value is available.
const Frame airTemperature
    = Frame().u8(0).u16(0xFFFF).u16(29315).u16(0xFFFF).u8(0xFF); // 20 degrees C
// The speed 500 is 5 m/s in hundredths and the direction 1000 is 0.1 rad in ten-thousandths. The
// low three bits of 0xF8 are the wind reference, 0 for true north; the other bits are reserved and
// set.
const Frame trueWind = Frame().u8(0).u16(500).u16(1000).u8(0xF8).u16(0xFFFF);

FakeGatewayChannel fakeChannel(int n)
{
    FakeGatewayChannel c;
    c.location = "FAKE0" + std::to_string(n);
    c.serial = std::to_string(1000 + n);
    return c;
}

// Runs a real station against the fake driver. The test and the driver share the control object:
// the test sets there what the driver answers, and takes from it the list of calls the station
// made. Taking the list empties it, so a check sees only the calls since the last take.
class GatewayBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loaded under the same name the station uses, so that the control resolved here belongs
        // to the copy of the driver the station talks to.
        ASSERT_TRUE(plugin.load("Tamsel.dll")) << plugin.errorText();
        control = plugin.resolveAs<T_FAKEGATEWAYCONTROL>(FAKE_GATEWAY_CONTROL_NAME)();
        ASSERT_NE(control, nullptr);
        control->reset();
        // Must be set before Init: the fake refuses to start while it is not enabled, and the
        // station would then drop it.
        control->enabled = true;
        control->channels = { fakeChannel(1), fakeChannel(2) };
        ASSERT_TRUE(station.Init(nullptr, 1, &cb, "", false));
        total = station.GetChannels();
        // Pelorin's channels come first; on a machine without a gateway there are none.
        first = total - 2;
        ASSERT_GE(first, 0);
        // Throws away what Init and GetChannels made the driver record, so that a test starts with
        // an empty list.
        control->takeCalls();
    }
    void TearDown() override
    {
        // The station lets go of the driver before the control is reset under it. Some tests have
        // already called CleanUp, so it has to bear a second call. The control is still null when
        // SetUp failed early.
        station.CleanUp();
        if (control)
            control->reset();
    }

    std::string prop(int channel, int property, int size = 100)
    {
        // Filled with x so that a missing terminator shows up as extra characters in the result.
        // An expected empty text therefore means that the station wrote a terminator at the start,
        // not that it left the buffer alone.
        std::vector<char> out(size_t(size), 'x');
        station.GetChannelProp(channel, property, out.data(), size);
        return std::string(out.data(), strnlen(out.data(), out.size()));
    }
    bool delivered(const std::string &prefix)
    {
        return waitFor([&] {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Callers leave out the values they do not care about.
            for (const std::string &c : cb.calls())
                if (c.rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }

    platform::Library plugin; // outlives the station, so the plug-in stays mapped
    FakeGatewayControl *control = nullptr;
    platform::ScriptedPrompter prompter;
    // Declared before the station and so destroyed after it, because the station is given a
    // pointer to it and calls it from its own threads.
    RecordingCallback cb;
    Cn2kWxStationData station;
    // Refers to the station and has to be declared after it.
    Cn2kWxStationDataTestAccess access { station };
    int total = 0;
    // The global number of the fake's channel 0. With one Pelorin channel, total is 3 and first is
    // 1; without any, first is 0.
    int first = 0;
};

TEST_F(GatewayBinding, TamselChannelsFollowPelorinsAndDescribeThemselves)
{
    struct Case
    {
        int offset;
        int property;
        int size;
        const char *expected;
    };
    // Offsets count from first, so offset 2 is the first number past the end, and -101 gives a
    // negative number unless more than 100 channels come before the fake's. A size of 5 leaves
    // room for four characters and the terminator.
    const Case cases[] = {
        { 0, 1, 100, "FAKE01" },
        { 0, 2, 100, "Fake maker" },
        { 0, 3, 100, "FK-1" },
        { 0, 4, 100, "1001" },
        { 0, 5, 100, "Fake gateway" },
        { 1, 1, 100, "FAKE02" },
        { 1, 4, 100, "1002" },
        { 0, 2, 5, "Fake" }, // at most size - 1 characters
        { 0, 7, 100, "" }, // no such property
        { 2, 1, 100, "" }, // beyond the last channel
        { -1 - 100, 1, 100, "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(prop(first + c.offset, c.property, c.size), c.expected)
            << c.offset << " " << c.property;
}

TEST_F(GatewayBinding, HardwareBlockSplitsTheVersionsAndNeedsItsFullSize)
{
    T_DEVICE_PROPBLOCK block;
    station.GetChannelProp(first, 6, &block, sizeof block);
    EXPECT_STREQ(block.versionA, "1.20");
    EXPECT_STREQ(block.versionB, "3.40");
    EXPECT_STREQ(block.hardwareText, "rev B");
    EXPECT_EQ(block.hardwareNumber1, 0x1234);
    T_ADDRESSCLAIM_DATA claim;
    // Copied byte by byte, so the claim inside the block needs neither the same type nor the
    // alignment of T_ADDRESSCLAIM_DATA.
    std::memcpy(&claim, &block.addressClaim, sizeof claim);
    EXPECT_EQ(claim.sourceAddress, 42);
    EXPECT_EQ(claim.uniqueNumber, 777u);

    // Asked with 200 bytes instead of the size of the block, the property gives only an empty
    // text.
    EXPECT_EQ(prop(first, 6, 200), "");
}

TEST_F(GatewayBinding, ChannelThatCannotDescribeItselfIsNotOffered)
{
    // Dropping the driver's channel 0 moves its channel 1 up to the global number first. The
    // position in the offered list and the driver's number now differ, and opening must use the
    // latter.
    control->channels[0].serialFails = true;
    ASSERT_EQ(station.GetChannels(), first + 1);
    EXPECT_EQ(prop(first, 1), "FAKE02");
    control->takeCalls();
    ASSERT_TRUE(station.Connect(first));
    EXPECT_EQ(control->takeCalls().at(0), "n2kOpenChannel 1"); // the driver's own number
}

TEST_F(GatewayBinding, ARequestForChannelDataDecidesWhetherTheChannelIsOffered)
{
    struct Case
    {
        int requestResult;
        int offered;
    };
    // a driver without the request still describes its channels; any other failure does not
    for (const Case c : { Case { N2KERR_NONE, 2 }, Case { N2KERR_NOT_IMPLEMENTED, 2 },
             Case { N2KERR_PORT_OPEN_FAILED, 0 } }) {
        control->requestChannelDataResult = c.requestResult;
        EXPECT_EQ(station.GetChannels(), first + c.offered) << c.requestResult;
    }
}

TEST_F(GatewayBinding, ConnectPutsTheChannelOnTheBusWithTheStationsDefinitions)
{
    // Defined before there is a channel: the station keeps these and hands them to the driver
    // while it connects.
    station.DefineAddressParams(0, 123, 1211, 0, 130, 85, 0, 4);
    station.DefineProductInfo(2100, 4242, "Nimbrel", "1.0", "PC", "0001", 1);
    station.DefineConfigInfo("one", "two", "three");
    ASSERT_TRUE(station.Connect(first));
    // The whole list is compared, so the order counts: the channel goes off the bus, both PGN
    // lists are cleared and filled, identity and notification follow, and only then does it go on
    // the bus. The 7 is the handle the fake returned for its channel 0.
    std::vector<std::string> expected
        = { "n2kOpenChannel 0", "n2kBusOff 7", "n2kClearRxPgns", "n2kClearTxPgns" };
    // Proprietary ranges are defined once, by their first PGN and a range mask. Everything a
    // decoder reads comes within the first 31, the most a gateway keeps.
    for (uint32_t pgn : { 59392u, 60928u, 65280u, 126208u, 126464u, 126720u, 126992u, 126996u,
             126998u, 127250u, 127251u, 127257u, 127258u, 128259u, 128267u, 129025u, 129026u,
             129029u, 129033u, 129538u, 129539u, 129540u, 129541u, 130306u, 130310u, 130311u,
             130323u, 130816u, 130312u, 130313u, 130314u, 128275u, 129044u, 129045u }) {
        // 65280 is 0xFF00 and 130816 is 0x1FF00, each the start of a block of 256 numbers. The
        // list has 34 entries and the 31st is 130314, so a gateway that keeps 31 loses the last
        // three; a PGN that a decoder reads must be placed before those.
        const bool range = pgn == 65280 || pgn == 130816;
        expected.push_back(
            "n2kDefineRxPgn " + std::to_string(pgn) + (range ? " 3FF0000" : " FFFFFFFE"));
    }
    for (uint32_t pgn : { 59904u, 60928u, 65286u, 126208u, 126720u, 126996u, 126998u })
        expected.push_back("n2kDefineTxPgn " + std::to_string(pgn) + " -1 6");
    for (const char *call : { "n2kUsePgnSettings", "n2kDefineAddressClaimParams 1 0 123 1211",
             "n2kDefineProductInfo 4242 Nimbrel", "n2kDefineConfigInfo 1 1 one",
             "n2kDefineConfigInfo 1 2 two", "n2kDefineConfigInfo 1 3 three",
             "n2kSetNotify 7 nowindow event 5F", "n2kUsePgnSettings", "n2kBusOn 7",
             "n2kDefineMode 0 -1" })
        expected.push_back(call);
    EXPECT_EQ(control->takeCalls(), expected);
    EXPECT_TRUE(station.GetCommStatus());
    EXPECT_EQ(station.GetMode(), 0);
    EXPECT_EQ(station.GetClaimedAddress(), first == 0 ? 42 : 254);

    // the same channel again: nothing to do
    control->takeCalls();
    EXPECT_TRUE(station.Connect(first));
    EXPECT_TRUE(control->takeCalls().empty());

    // the traffic log goes to the connected channel's driver, which takes it
    EXPECT_TRUE(station.EnableLogging(0, true, "/var/log/n2k"));
    EXPECT_EQ(control->takeCalls(),
        std::vector<std::string> { "n2kEnableLogging on stamped /var/log/n2k/STELVANE_2000.LOG" });
}

TEST_F(GatewayBinding, TheTrafficLogWaitsForAConnectedChannel)
{
    // Drivers loaded, their channels listed, none connected: no driver is told to log, and none
    // refused it.
    EXPECT_TRUE(station.EnableLogging(0, true, "/var/log/n2k"));
    EXPECT_TRUE(control->takeCalls().empty());

    // Every channel connected later logs from its start, a channel connected again too; once
    // the log is switched off, none.
    const std::string logOn = "n2kEnableLogging on stamped /var/log/n2k/STELVANE_2000.LOG";
    // Takes all recorded calls and returns just those about logging, so each use covers the time
    // since the one before.
    const auto logCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string &call : control->takeCalls())
            if (call.rfind("n2kEnableLogging", 0) == 0)
                calls.push_back(call);
        return calls;
    };
    ASSERT_TRUE(station.Connect(first));
    EXPECT_EQ(logCalls(), std::vector<std::string> { logOn });
    ASSERT_TRUE(station.Disconnect(first));
    ASSERT_TRUE(station.Connect(first));
    EXPECT_EQ(logCalls(), std::vector<std::string> { logOn });

    EXPECT_TRUE(station.EnableLogging(0, false, ""));
    ASSERT_TRUE(station.Disconnect(first));
    // Drops the calls that switching off caused on the channel still connected, so that only the
    // new connect is checked.
    control->takeCalls();
    ASSERT_TRUE(station.Connect(first));
    EXPECT_EQ(logCalls(), std::vector<std::string> {});
}

TEST_F(GatewayBinding, ALogRefusedAtAConnectIsHandedOnOncePerRefusal)
{
    // The person switched the log on before any gateway connected; connects after a device search
    // or a bus error find its folder there or gone. Each step: whether the driver refuses, what the
    // station does (connect again, or the person switches the log), and whether a refusal is handed
    // on.
    enum Step { Reconnect, Switch };
    struct Case
    {
        const char *what;
        Step step;
        bool refused;
        bool handedOn;
    };
    // The rows form one sequence and cannot be reordered, because the station remembers the last
    // outcome. A refusal is handed on when the log was working or untried before, and not when the
    // one before it was a refusal too.
    const Case cases[] = {
        { "refused at the first connect", Reconnect, true, true },
        { "written at a reconnect", Reconnect, false, false },
        { "the folder gone at a reconnect", Reconnect, true, true },
        { "refused again at the next reconnect: already handed on", Reconnect, true, false },
        { "the folder back", Reconnect, false, false },
        { "gone again", Reconnect, true, true },
        { "the person switches it while refused: the switch tells", Switch, true, false },
        { "refused at the reconnect after the switch", Reconnect, true, false },
    };
    ASSERT_TRUE(station.EnableLogging(0, true, "/var/log/n2k"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The block gives the mutex back before the station calls the driver.
            std::lock_guard lock(control->mutex);
            control->enableLoggingResult = c.refused ? N2KERR_INVALID_HANDLE : 0;
        }
        if (c.step == Reconnect) {
            // In the first round nothing is connected yet, and Disconnect still has to return
            // true.
            ASSERT_TRUE(station.Disconnect(first));
            ASSERT_TRUE(station.Connect(first));
        } else {
            // The return value already tells the caller about the refusal, so nothing is left for
            // TakeTrafficLogRefusal to hand on.
            EXPECT_EQ(station.EnableLogging(0, true, "/var/log/n2k"), !c.refused);
        }
        EXPECT_EQ(station.TakeTrafficLogRefusal(), c.handedOn);
        EXPECT_FALSE(station.TakeTrafficLogRefusal()) << "taken once";
    }
}

TEST_F(GatewayBinding, FailedConnectionsAndWhatTheUserIsTold)
{
    struct Case
    {
        const char *name;
        int openHandle;
        int busOnState;
        int setNotifyResult;
        bool givenUp; // the user gives up the search while the channel opens
        const char *box; // nullptr: no message box
    };
    const Case cases[] = {
        { "open refused", N2KERR_NO_HANDLES, 2, 0, false, "ConnectDevice: Unable to open handle" },
        { "address not claimed", 7, 0, 0, false, "ConnectDevice: Unable to go on bus" },
        { "no notification", 7, 2, N2KERR_INVALID_HANDLE, false, nullptr },
        // A search the user ended failed because it ended: nothing to report.
        { "open refused, given up", N2KERR_NO_HANDLES, 2, 0, true, nullptr },
        { "address not claimed, given up", 7, 0, 0, true, nullptr },
    };
    for (const Case &c : cases) {
        control->openHandle = c.openHandle;
        control->busOnState = c.busOnState;
        control->setNotifyResult = c.setNotifyResult;
        // Lives for one round of the loop, so that a search given up in one case does not carry
        // over into the next.
        std::optional<platform::CancellableWaits> search;
        if (c.givenUp) {
            search.emplace();
            // Ends the search from inside the driver's open call, when the connect is already
            // under way.
            control->onOpen = [] { platform::cancelWaits(); };
        }
        // The prompter keeps its boxes across the cases, so each case compares with the number
        // before it.
        const size_t boxesBefore = prompter.messageBoxes().size();
        EXPECT_FALSE(station.Connect(first)) << c.name;
        control->onOpen = nullptr;
        if (c.givenUp) {
            EXPECT_TRUE(platform::waitsCancelled()) << c.name;
        }
        EXPECT_FALSE(station.GetCommStatus()) << c.name;
        EXPECT_EQ(station.GetMode(), -996) << c.name;
        const auto boxes = prompter.messageBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << c.name;
            EXPECT_EQ(boxes.back().text, c.box);
            EXPECT_EQ(boxes.back().caption, "ERROR");
        } else {
            EXPECT_EQ(boxes.size(), boxesBefore) << c.name;
        }
        station.GetChannels(); // lets go of a half-opened channel
    }
}

TEST_F(GatewayBinding, ConnectingAnotherChannelDisconnectsTheFirst)
{
    ASSERT_TRUE(station.Connect(first));
    control->takeCalls();
    ASSERT_TRUE(station.Connect(first + 1));
    const auto calls = control->takeCalls();
    ASSERT_GE(calls.size(), 2u);
    // The old channel is closed before the new one is opened. The handle is 7 for both, while the
    // open call carries the driver's channel number.
    EXPECT_EQ(calls[0], "n2kCloseChannel 7");
    EXPECT_EQ(calls[1], "n2kOpenChannel 1");
    EXPECT_TRUE(station.Disconnect(first)); // not the connected one: nothing to do
    EXPECT_TRUE(station.GetCommStatus());
    EXPECT_TRUE(station.Disconnect(first + 1));
    EXPECT_FALSE(station.GetCommStatus());
    EXPECT_EQ(station.GetMode(), -996);
}

TEST_F(GatewayBinding, GetChannelsLetsGoOfTheConnectionBeforeResettingTheDrivers)
{
    ASSERT_TRUE(station.Connect(first));
    control->takeCalls();
    // Listing the channels costs the connection: the handle is closed before the driver is
    // initialised again, and whoever was connected has to connect anew.
    EXPECT_EQ(station.GetChannels(), total);
    const auto calls = control->takeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "n2kCloseChannel 7");
    EXPECT_EQ(calls[1], "n2kInitialize");
    EXPECT_FALSE(station.GetCommStatus());
    // and connects again afterwards
    EXPECT_TRUE(station.Connect(first));
}

TEST_F(GatewayBinding, ConnectStartedWhileOneRunsOnTheSameThreadIsRefused)
{
    platform::DebugOutputCapture debug;
    // Starts at -1 so that a hook that never ran is told apart from a refused connect, which gives
    // 0.
    std::atomic<int> nested = -1;
    // The driver calls this while the outer Connect is still on the stack. The inner one has to
    // return false: waiting for the outer would never end, as both are on one thread.
    control->onOpen = [&] { nested = station.Connect(first + 1) ? 1 : 0; };
    EXPECT_TRUE(station.Connect(first));
    control->onOpen = nullptr;
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(debug.contains("Cn2kWxStationData::Connect: refused while a connect runs\n"));
    // the refused one left the running one alone
    EXPECT_TRUE(station.GetCommStatus());
    // The guard is lifted once the connect has ended, so the channel refused before can now be
    // connected.
    EXPECT_TRUE(station.Connect(first + 1));
}

TEST_F(GatewayBinding, ReceivedMessagesReachTheClientAndAThrowingClientDoesNotStopDelivery)
{
    platform::DebugOutputCapture debug;
    RoleNodes::assign(station);
    cb.onCall = [](const std::string &call) {
        // Throws on the station's notify thread. The temperature sent afterwards arrives only if
        // that thread caught the exception and went on.
        if (call.rfind("WindSpeedTrueKts", 0) == 0)
            throw std::runtime_error("client failure");
    };
    ASSERT_TRUE(station.Connect(first));
    control->receive(n2kMakeMsgId(130306, RoleNodes::Wind, 2), bytes(trueWind));
    ASSERT_TRUE(delivered("WindDirTrueTNorth 17"));
    control->receive(n2kMakeMsgId(130310, RoleNodes::Weather, 5), bytes(airTemperature));
    ASSERT_TRUE(delivered("AirTempC 16 20"));
    EXPECT_TRUE(debug.contains("EXCEPTION THROWN: Cn2kWxStationData::NotifyThread\n"));
}

TEST_F(GatewayBinding, MessageLongerThanTheReadBufferIsDroppedAndReadingGoesOn)
{
    platform::DebugOutputCapture debug;
    RoleNodes::assign(station);
    ASSERT_TRUE(station.Connect(first));
    {
        std::lock_guard lock(control->mutex);
        // Put straight into the queue without signalling. The event raised for the next message
        // then finds both waiting, with the one that is too long in front, and reading has to go
        // past it.
        control->received.push_back(
            { n2kMakeMsgId(130310, RoleNodes::Weather, 5), std::vector<uint8_t>(600, 0x55) });
    }
    control->receive(n2kMakeMsgId(130310, RoleNodes::Weather, 5), bytes(airTemperature));
    ASSERT_TRUE(delivered("AirTempC 16 20"));
    EXPECT_TRUE(debug.contains("Cn2kWxStationData::ReadDevice: dropped PGN 130310 from 16: 600 "
                               "bytes do not fit the read buffer\n"));
}

TEST_F(GatewayBinding, MessagesWhileNothingIsConnectedAreLeftAlone)
{
    platform::DebugOutputCapture debug;
    // A driver that signals without a connection: the thread wakes and reads nothing.
    (*access.priv().gw.kindEvents)[1].set();
    // Waits for the line that ends the pass; before it, the absence of a read below would prove
    // nothing.
    ASSERT_TRUE(waitFor(
        [&] { return debug.contains("Cn2kWxStationData::ProcessGatewayEvents: Exiting\n"); }));
    EXPECT_TRUE(
        debug.contains("Cn2kWxStationData::ProcessGatewayEvents: Processing Gateway Event\n"));
    EXPECT_FALSE(debug.contains("ReadDevice"));
}

TEST_F(GatewayBinding, OnlyPgnsOfTheTransmitListAreSent)
{
    const uint8_t data[] = { 1, 2, 3 };
    // This call only has to return: the loop below empties the list of sent messages before its
    // first check.
    station.TransmitPgn(126998, 35, 3, data); // not connected
    ASSERT_TRUE(station.Connect(first));
    struct Case
    {
        int pgn;
        bool sent;
    };
    // The first two PGNs are in the transmit list defined at the connect. The other two are only
    // in the receive list, and the station drops them without calling the driver's transmit.
    for (const Case &c : { Case { 59904, true }, Case { 126998, true }, Case { 130306, false },
             Case { 127250, false } }) {
        control->transmitted.clear();
        station.TransmitPgn(c.pgn, 35, 3, data);
        std::lock_guard lock(control->mutex);
        ASSERT_EQ(control->transmitted.size(), c.sent ? 1u : 0u) << c.pgn;
        if (c.sent) {
            EXPECT_EQ(control->transmitted[0].pgn, uint32_t(c.pgn));
            EXPECT_EQ(control->transmitted[0].priority, 6);
            EXPECT_EQ(control->transmitted[0].destination, 35);
            EXPECT_EQ(control->transmitted[0].data, std::vector<uint8_t>(data, data + 3));
        }
    }
    // Handing a message to the driver is not enough: it counts as done when the driver raises its
    // transmit event, which the gateway thread handles a little later, hence the wait.
    EXPECT_FALSE(station.IsTransmitDone());
    control->raise(GW_EVENT_TX);
    EXPECT_TRUE(waitFor([&] { return station.IsTransmitDone(); }));
}

TEST_F(GatewayBinding, FlushEmptiesTheConnectedChannelOnly)
{
    station.FlushBuffers(); // nothing connected
    EXPECT_TRUE(control->takeCalls().empty());
    ASSERT_TRUE(station.Connect(first));
    control->takeCalls();
    station.FlushBuffers();
    EXPECT_EQ(control->takeCalls(), std::vector<std::string> { "n2kFlushReceiveBuffer" });
}

TEST_F(GatewayBinding, GatewayErrorStatusBecomesABusError)
{
    ASSERT_TRUE(station.Connect(first));
    control->raise(GW_EVENT_ERROR, 1 | 128);
    // The driver's status 129 reaches the client as error 5, with the global channel number and
    // not the driver's own 0.
    EXPECT_TRUE(delivered("BusError " + std::to_string(first) + " 5"));
}

TEST_F(GatewayBinding, MonitorModeOnAnotherDriverPassesNoList)
{
    ASSERT_TRUE(station.Connect(first));
    control->takeCalls();
    EXPECT_TRUE(station.DefineMode(2));
    RoleNodes::assign(station);
    const auto calls = control->takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "n2kDefineMode 2 -1");
    // Assigning the roles causes this last call; the -1 stands where a list would be given.
    EXPECT_EQ(calls.back(), "n2kUpdateMonitorAddresses -1");
    EXPECT_EQ(station.GetMode(), 2);
}

TEST_F(GatewayBinding, AnAddressClaimLeavesTheMonitorListToTheSensorRoles)
{
    RoleNodes::assign(station);
    ASSERT_TRUE(station.Connect(first));
    ASSERT_TRUE(station.DefineMode(2));
    control->takeCalls();
    const T_ADDRESSCLAIM_DATA node = RoleNodes::node(RoleNodes::Stranger);
    const Frame claim = Frame()
                            .u32(node.uniqueNumber | uint32_t(node.manufacturerCode) << 21)
                            .u8(0)
                            .u8(node.deviceFunction)
                            .u8(uint8_t(node.deviceClass << 1))
                            .u8(uint8_t(node.industryGroup << 4 | 0x80));
    // Decodes on this thread without the gateway thread, so the check below needs no wait.
    access.decode(60928, RoleNodes::Stranger, claim);
    EXPECT_TRUE(control->takeCalls().empty());
}

TEST_F(GatewayBinding, CleanUpEndsTheGatewayThreadBeforeFreeingTheDriver)
{
    RoleNodes::assign(station);
    ASSERT_TRUE(station.Connect(first));
    std::atomic<bool> stop = false;
    // Keeps sending until after CleanUp has returned, so that the shutdown happens while messages
    // are still coming in.
    std::thread flood([&] {
        while (!stop)
            control->receive(n2kMakeMsgId(130310, RoleNodes::Weather, 5), bytes(airTemperature));
    });
    // Makes sure the gateway thread is really reading before it is shut down.
    ASSERT_TRUE(delivered("AirTempC"));
    station.CleanUp();
    stop = true;
    flood.join();
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->callsAfterFree, 0);
    EXPECT_EQ(control->liveObjects, 0);
}

TEST_F(GatewayBinding, StationGoneWhileMessagesArriveFreesTheDriverFirst)
{
    auto other = std::make_unique<Cn2kWxStationData>();
    ASSERT_TRUE(other->Init(nullptr, 1, &cb, "", false));
    station.CleanUp(); // one user of the fake at a time
    const int channels = other->GetChannels();
    // Counts from this station's own list, where the fake's two channels are again the last.
    ASSERT_TRUE(other->Connect(channels - 2));
    for (int i = 0; i < 100; ++i)
        control->receive(n2kMakeMsgId(130310, RoleNodes::Weather, 5), bytes(airTemperature));
    // No CleanUp before it: the destructor alone has to stop the threads and free the driver, with
    // messages possibly still in the queue.
    other.reset();
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->callsAfterFree, 0);
    EXPECT_EQ(control->liveObjects, 0);
    // The driver stays loaded after the station is gone, so it must not keep an event that
    // belonged to the station.
    EXPECT_EQ(control->notifyEvent, nullptr);
}

TEST(GatewayDrivers, MissingDriversOnlyWriteTheirLines)
{
    platform::DebugOutputCapture debug;
    Cn2kWxStationData station;
    ASSERT_TRUE(station.Init(nullptr, 1, nullptr, "", true));
    EXPECT_TRUE(debug.contains("Could not load GridConnect API\n"));
    // The fake under Tamsel's name refuses to start while no test enables it: it is dropped.
    EXPECT_TRUE(debug.contains("Loaded KVaser Gateway\n"));
    EXPECT_EQ(station.GetMode(), -996);
    // Channels are numbered from 0, so the count itself is one past the last channel.
    EXPECT_FALSE(station.Connect(station.GetChannels()));
}

TEST(GatewayDrivers, WithoutGatewayEventsInitFails)
{
    Cn2kWxStationData station;
    // Takes the events away before Init, which must then report failure to its caller.
    Cn2kWxStationDataTestAccess(station).dropGatewayEvents();
    EXPECT_FALSE(station.Init(nullptr, 1, nullptr, nullptr, true));
}

} // namespace
