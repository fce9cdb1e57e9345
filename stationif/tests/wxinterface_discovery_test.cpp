/*
 * Checks how gateways are listed, recognised and connected, and how the sensors behind them are
 * found and asked who they are. A fake NMEA 2000 bus records each call as text, and the fixture
 * notes the fake time of each, so a wait is measured as the difference between two calls. Tests
 * answer from inside the code under test: onCall replies while a request is being made, onPump
 * while the search is waiting. The replies come in through the same callbacks a driver would use.
 */
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/waitcancel.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace wxinterface_discovery_test {

namespace {

using Calls = std::vector<std::string>;

T_ADDRESSCLAIM_DATA claimOf(uint8_t address, uint32_t unique, uint8_t deviceClass = 85,
    uint8_t function = 130, uint16_t maker = 1211)
{
    // The fields are filled by position, and the structure has the function before the device
    // class, the reverse of the parameters above. The two zeros in between are the instances,
    // which one test changes afterwards.
    return T_ADDRESSCLAIM_DATA { address, 0, unique, maker, 0, function, deviceClass, 0, 4 };
}

// One gateway on channel 0, selected; the fake bus answers as each test says.
class Discovery : public testing::Test
{
protected:
    Discovery()
    {
        wx.nmea2000.channels = { { "COM5", "NVG-2", "P1", "S1" } };
        // All four texts equal those of channel 0, which makes that channel the stored gateway.
        T_IFN2KDEVICE d;
        std::strcpy(d.location, "COM5");
        std::strcpy(d.model, "NVG-2");
        std::strcpy(d.part, "P1");
        std::strcpy(d.serial, "S1");
        wx.SetCommDevice(d);
        wx.SetCommBus(WxBus2000);
        // The time is noted before the test's own hook runs, so calls made from within the hook
        // come later in the list. The hook may be empty.
        wx.nmea2000.onCall = [this](const std::string &call) {
            times.push_back({ call, wx.clock.wallMs() });
            if (onCall)
                onCall(call);
        };
    }
    int64_t when(const std::string &call) const
    {
        // Gives the time of the first such call, or -1 if there was none. The list is separate
        // from the recorder's calls, so clearing those does not affect it.
        const auto it = std::find_if(
            times.begin(), times.end(), [&](const auto &t) { return t.first == call; });
        return it == times.end() ? -1 : it->second;
    }
    // Answers a product, configuration and PGN-list request for a node at once.
    void answerEverything(const std::string &call)
    {
        // Each pattern yields 1 only if the name matches and a number follows. The last one has no
        // closing bracket because a second argument comes after the address, as in
        // QueryPgns(10,false).
        unsigned address = 0;
        if (std::sscanf(call.c_str(), "QueryProductInfo(%u)", &address) == 1) {
            T_N2KPRODUCTINFO p;
            p.sourceAddress = uint8_t(address);
            std::strcpy(p.modelId, "model");
            n2k.NotifyInfoProduct(&p);
        } else if (std::sscanf(call.c_str(), "QueryConfigInfo(%u)", &address) == 1) {
            n2k.NotifyInfoConfig(uint8_t(address), "a", "b", "c");
        } else if (std::sscanf(call.c_str(), "QueryPgns(%u", &address) == 1) {
            // Both lists end with a 0, which marks their length for the callback.
            const uint32_t tx[] = { 130306, 0 }, rx[] = { 59904, 0 };
            n2k.NotifyPgnListTx(uint8_t(address), tx);
            n2k.NotifyPgnListRx(uint8_t(address), rx);
        }
    }

    FakeBusInterface wx;
    n2kCallback &n2k = wx;
    std::vector<std::pair<std::string, int64_t>> times;
    std::function<void(const std::string &)> onCall;
};

TEST_F(Discovery, DevicesAreReadFromTheChannels)
{
    wx.nmea2000.channels.push_back({ "COM9", "NVG-2", "P1", "S2" });
    std::vector<T_IFN2KDEVICE> devices(5);
    ASSERT_EQ(wx.GetDevices(devices.data(), 5), 2);
    EXPECT_STREQ(devices[1].location, "COM9");
    EXPECT_EQ(devices[1].channel, 1);
    // The second argument is the room in the array: with two gateways and room for one, only one
    // is written and counted.
    EXPECT_EQ(wx.GetDevices(devices.data(), 1), 1);
    EXPECT_EQ(wx.GetDevices(nullptr, 1), 0);
}

TEST_F(Discovery, FindCommDeviceFollowsADeviceToAnotherPort)
{
    wx.nmea2000.channels = { { "COM3", "NVG-2", "P1", "S9" }, { "COM8", "nvg-2", "p1", "s1" } };
    // Model, part and serial match channel 1 without regard to case, so the device is found
    // although it moved from COM5 to COM8.
    EXPECT_EQ(wx.FindCommDevice("COM5", "NVG-2", "P1", "S1"), 1);
    EXPECT_EQ(wx.FindCommDevice("com3", "NVG-2", "P1", "S9"), 0);
    // The port alone is not enough: another serial number on COM3 is another device.
    EXPECT_EQ(wx.FindCommDevice("COM3", "NVG-2", "P1", "S0"), -1);
}

// A search the user gives up reads its gateways without waiting for their answers: a driver
// describes each one by its port alone. Such a search finds nothing, and the next look-up for
// the stored gateway, after the search, reads the gateways afresh and connects it.
TEST_F(Discovery, ASearchGivenUpFindsNoDeviceAndTheNextLookUpConnectsTheStoredOne)
{
    ASSERT_TRUE(wx.Connect(0));
    const auto described = wx.nmea2000.channels;
    {
        // The cancelling belongs to this scope. It must be open before cancelWaits, and closing it
        // with the block lets the look-up below wait normally again.
        platform::CancellableWaits search;
        platform::cancelWaits();
        wx.nmea2000.channels = { { "COM5", "", "", "" } };
        std::vector<T_IFN2KDEVICE> devices(5);
        EXPECT_EQ(wx.GetDevices(devices.data(), 5), 0);
        // The gateway was connected before the search, so giving up also has to leave no stale
        // connection behind.
        EXPECT_FALSE(wx.IsConnected(-1));
    }
    wx.nmea2000.channels = described;
    wx.nmea2000.calls.clear();
    wx.InitWxStation();
    EXPECT_EQ(std::count(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(), "Connect(0)"), 1);
    EXPECT_TRUE(wx.IsConnected(0));
}

TEST_F(Discovery, ConnectIsNotReentered)
{
    // Starts as true, so the test passes only if the nested call really ran and was turned down.
    bool inner = true;
    onCall = [&](const std::string &call) {
        if (call == "Connect(0)")
            inner = wx.Connect(0);
    };
    EXPECT_TRUE(wx.Connect(0));
    EXPECT_FALSE(inner);
    EXPECT_TRUE(wx.IsConnected(0));
    // As a question, -1 means any channel; as a channel to connect it is refused.
    EXPECT_TRUE(wx.IsConnected(-1));
    EXPECT_FALSE(wx.Connect(-1));
}

TEST_F(Discovery, DisconnectEveryDevice)
{
    wx.nmea2000.channels.push_back({ "COM9", "NVG-2", "P1", "S2" });
    ASSERT_TRUE(wx.Connect(0));
    ASSERT_TRUE(wx.Connect(1));
    EXPECT_TRUE(wx.Disconnect(-1));
    EXPECT_FALSE(wx.IsConnected(-1));

    ASSERT_TRUE(wx.Connect(1));
    wx.nmea2000.disconnectResult = false;
    // When the library cannot disconnect, the channel goes on counting as connected, so the state
    // follows the library and not the request.
    EXPECT_FALSE(wx.Disconnect(1));
    EXPECT_TRUE(wx.IsConnected(1));
}

TEST_F(Discovery, AddressWaitGrowsWithTheSensorsFound)
{
    bool answered = false;
    wx.onPump = [&] {
        if (answered)
            return;
        // Set before the claims are sent, so a pump that runs while a claim is handled does not
        // announce the nodes again.
        answered = true;
        for (uint8_t a : { 10, 11, 12 }) {
            const T_ADDRESSCLAIM_DATA c = claimOf(a, a);
            n2k.NotifyAddressClaim(&c);
        }
    };
    onCall = [this](const std::string &call) { answerEverything(call); };
    EXPECT_EQ(wx.FindSensors(0), 3);
    EXPECT_EQ(when("FlushBuffers()") >= 0, true);
    // 4 s, plus 2 s for the growth seen in the first pass.
    EXPECT_EQ(when("QueryProductInfo(10)") - when("QueryAddresses()"), 6000);
    T_2000SENSOR_DEF def;
    wx.GetSensor(2, &def);
    // All seven bits are set once product, configuration and both PGN lists have arrived; the
    // third sensor is checked to show that every node was asked.
    EXPECT_EQ(def.infoBits, 0x7Fu);
    EXPECT_EQ(wx.nmea2000.calls.back(), "FilterCommonPGNs(false)");
}

TEST_F(Discovery, ARefusedProductRequestEndsItsWait)
{
    wx.onPump = [&] {
        // While no sensor is known the node claims its address; after that the condition is false,
        // so it claims only once.
        if (wx.GetNumSensors() == 0) {
            const T_ADDRESSCLAIM_DATA c = claimOf(10, 10);
            n2k.NotifyAddressClaim(&c);
        }
    };
    onCall = [&](const std::string &call) {
        if (call == "QueryProductInfo(10)") {
            // A refusal that counts names the requested PGN, 126996 for the product, with function
            // 255 and a code other than 0. It arrives during the request itself, so the wait
            // afterwards is 0 ms.
            T_N2KBUSACK nak { 10, 126996, 255, 1 };
            n2k.NotifyBusAck(&nak);
        }
    };
    wx.FindSensors(0);
    EXPECT_EQ(when("QueryConfigInfo(10)") - when("QueryProductInfo(10)"), 0);
    // The unanswered configuration and list requests wait 2 s each.
    EXPECT_EQ(when("QueryPgns(10,false)") - when("QueryConfigInfo(10)"), 2000);
}

TEST_F(Discovery, OnlyARefusalOfThePendingRequestEndsItsWait)
{
    wx.onPump = [&] {
        if (wx.GetNumSensors() == 0) {
            const T_ADDRESSCLAIM_DATA c = claimOf(10, 10);
            n2k.NotifyAddressClaim(&c);
        }
    };
    onCall = [&](const std::string &call) {
        if (call == "QueryProductInfo(10)") {
            // Each entry differs from a matching refusal in just one field, so each of the three
            // conditions is tested by itself.
            const T_N2KBUSACK others[] = { { 10, 126998, 255, 1 }, { 10, 126996, 1, 1 },
                { 10, 126996, 255, 0 } }; // another PGN, another function, an acceptance
            for (const T_N2KBUSACK &ack : others)
                n2k.NotifyBusAck(&ack);
        }
    };
    wx.FindSensors(0);
    // None of the three ends the wait, so the product request runs to its full 5 s.
    EXPECT_EQ(when("QueryConfigInfo(10)") - when("QueryProductInfo(10)"), 5000);
}

TEST_F(Discovery, BusErrorStopsTheFunctionRequests)
{
    ASSERT_TRUE(wx.Connect(0));
    wx.nmea2000.channels[0].connects = false; // the reconnection after the error fails
    onCall = [&](const std::string &call) {
        if (call == "QueryPgn(255,127250)")
            n2k.NotifyBusError(0, 0x1);
    };
    wx.GetSensorFunctions(0);
    // The error arrives during the first query. The channel is then lost, so neither the remaining
    // queries nor the later requests are sent.
    EXPECT_EQ(std::count_if(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(),
                  [](const std::string &c) { return c.rfind("QueryPgn(", 0) == 0; }),
        1);
    EXPECT_EQ(std::count_if(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(),
                  [](const std::string &c) { return c.rfind("RequestPgn(", 0) == 0; }),
        0);
    // The notification is switched off on this early way out too; otherwise it would stay on after
    // the failed search.
    EXPECT_EQ(wx.nmea2000.calls.back(), "EnablePgnNotification(false)");
}

TEST_F(Discovery, NobodyAnsweringRestartsTheGatewayOnce)
{
    EXPECT_EQ(wx.FindSensors(0), 0);
    // Two rounds and no more: the gateway is restarted after the first one finds nobody, and a
    // second empty round ends the search.
    EXPECT_EQ(
        std::count(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(), "QueryAddresses()"), 2);
    EXPECT_NE(
        std::find(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(), "ReinitializeDevice(0)"),
        wx.nmea2000.calls.end());
}

TEST_F(Discovery, AChannelThatDoesNotConnectLeavesTheFilterOff)
{
    wx.nmea2000.channels[0].connects = false;
    wx.FindSensors(0);
    EXPECT_EQ(
        std::count(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(), "QueryAddresses()"), 0);
    // Even without a connection the search leaves the filter as a finished one does.
    EXPECT_EQ(wx.nmea2000.calls.back(), "FilterCommonPGNs(false)");
}

TEST_F(Discovery, FindSensorComparesTheNameWithoutTheSystemInstance)
{
    const T_ADDRESSCLAIM_DATA c = claimOf(10, 77);
    n2k.NotifyAddressClaim(&c);
    T_ADDRESSCLAIM_DATA wanted = c;
    // The system instance and the bus address may change while the device stays the same, so
    // neither takes part in the comparison. The address returned is the current one, 10, and not
    // the 99 asked with.
    wanted.systemInstance = 3;
    wanted.sourceAddress = 99;
    EXPECT_EQ(wx.FindSensorNum(0, wanted, "", "", ""), 0);
    EXPECT_EQ(wx.FindSensorAddress(0, wanted, "", "", ""), 10);
    // The device instance does belong to the identity, so changing it from 0 to 1 makes this
    // another device.
    wanted.deviceInstance = 1;
    EXPECT_EQ(wx.FindSensorNum(0, wanted, "", "", ""), -1);
    EXPECT_EQ(wx.FindSensorAddress(0, wanted, "", "", ""), NO_ADDRESS);
}

TEST_F(Discovery, SensorFunctionsFromNamesAndTransmitLists)
{
    struct
    {
        T_ADDRESSCLAIM_DATA claim;
        uint32_t product;
        std::vector<uint32_t> tx;
        // The bits expected, from three sources: the claimed name alone gives 4 in the third row,
        // a product code with an empty list gives 16 and 32 in the fifth, and the transmit list
        // decides in the last. A product of 0 means that no product information is sent.
        uint32_t ability;
    } const sensors[] = {
        { claimOf(10, 1, 60, 130, 137), 0, { 130310, 128259 }, 8 | 16 | 32 },
        { claimOf(11, 2, 60, 130, 1211), 17462, {}, 0 },
        { claimOf(12, 3, 60, 145), 0, {}, 4 },
        { claimOf(13, 4, 40, 40), 0, {}, 2 },
        { claimOf(14, 5, 85, 130, 137), 3563, {}, 16 | 32 },
        { claimOf(15, 6), 0, { 127257, 130306, 130311, 129029, 127250 }, 1 | 128 | 64 | 4 | 2 },
    };
    for (const auto &s : sensors) {
        n2k.NotifyAddressClaim(&s.claim);
        std::vector<uint32_t> list = s.tx;
        list.push_back(0);
        n2k.NotifyPgnListTx(s.claim.sourceAddress, list.data());
        if (s.product) {
            T_N2KPRODUCTINFO p;
            p.sourceAddress = s.claim.sourceAddress;
            p.productCode = uint16_t(s.product);
            n2k.NotifyInfoProduct(&p);
        }
    }
    // The claims above made the interface send requests of its own. Clearing them makes front()
    // the first call of GetSensorFunctions.
    wx.nmea2000.calls.clear();
    wx.GetSensorFunctions(0);
    for (const auto &s : sensors) {
        T_2000SENSOR_DEF def;
        // The sensor is looked up by address, so the test does not rely on the order in which the
        // nodes were stored.
        wx.GetSensor(wx.GetSensorNumFromAddress(s.claim.sourceAddress), &def);
        EXPECT_EQ(def.abilityBits, s.ability) << int(s.claim.sourceAddress);
    }
    EXPECT_EQ(wx.nmea2000.calls.front(), "EnablePgnNotification(true)");
    EXPECT_EQ(wx.nmea2000.calls.back(), "EnablePgnNotification(false)");
    EXPECT_EQ(
        when("EnablePgnNotification(false)") - when("RequestPgn(255,130306,4294967295,65535)"),
        6000);
}

TEST_F(Discovery, BusErrorReconnectsTheChannel)
{
    ASSERT_TRUE(wx.Connect(0));
    wx.nmea2000.calls.clear();
    n2k.NotifyBusError(0, 0x2); // not a bus-off
    EXPECT_TRUE(wx.nmea2000.calls.empty());
    n2k.NotifyBusError(0, 0x1);
    EXPECT_EQ(wx.nmea2000.calls, (Calls { "Disconnect(0)", "Connect(0)" }));
    EXPECT_TRUE(wx.IsConnected(0));
}

TEST_F(Discovery, ALogRefusedAtAConnectNobodyWaitsOnIsHandedToTheProgramOnce)
{
    FakeLogSwitch logs;
    wx.BindStationLogging(nullptr, &logs);
    ASSERT_TRUE(wx.EnableLogging(WxLogRaw, true, "/media/stick"));
    ASSERT_TRUE(wx.Connect(0));
    wx.nmea2000.refusesLogAtConnect = true;
    const std::vector<WxLogNotWritten> refused { { WxLogRaw, "/media/stick" } };
    const std::pair<const char *, std::function<void()>> connects[] = {
        { "a bus error", [&] { n2k.NotifyBusError(0, 0x1); } },
        { "a device search", [&] { wx.FindSensors(0); } },
    };
    for (const auto &[what, connect] : connects) {
        SCOPED_TRACE(what);
        // The event must be clear at the start of each round, or one left over from the previous
        // cause would make this one pass.
        ASSERT_FALSE(wx.ConsumeNotifyEvent(CWxInterface::EvLogNotWritten));
        connect();
        EXPECT_TRUE(wx.ConsumeNotifyEvent(CWxInterface::EvLogNotWritten));
        EXPECT_EQ(wx.TakeLogsNotWritten(), refused);
        EXPECT_TRUE(wx.TakeLogsNotWritten().empty()) << "given once";

        // The person switching the log meanwhile is told by the switch: nothing is left to give.
        connect();
        // This time the list is left untaken, so the switch below meets a pending entry and has to
        // remove it.
        ASSERT_TRUE(wx.ConsumeNotifyEvent(CWxInterface::EvLogNotWritten));
        wx.EnableLogging(WxLogRaw, true, "/media/stick");
        EXPECT_TRUE(wx.TakeLogsNotWritten().empty());
    }
    // The log switch is a local that ends before wx does, so it is unbound first.
    wx.BindStationLogging(nullptr, nullptr);
}

TEST_F(Discovery, ALateNodeIsAskedWhoItIs)
{
    onCall = [this](const std::string &call) { answerEverything(call); };
    const T_ADDRESSCLAIM_DATA c = claimOf(40, 40);
    // No search is running here. The claim alone sets off the requests, and they are answered
    // within this call, so the sensor can be read right after it.
    n2k.NotifyAddressClaim(&c);
    T_2000SENSOR_DEF def;
    wx.GetSensor(0, &def);
    EXPECT_EQ(def.infoBits, 0x7Fu);
    EXPECT_EQ(wx.nmea2000.calls.back(), "FilterCommonPGNs(false)");
}

} // namespace

} // namespace wxinterface_discovery_test
