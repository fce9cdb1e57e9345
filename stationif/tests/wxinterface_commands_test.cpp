/*
 * Drives the interface's commands over two fake station libraries that record each call as text,
 * and compares the records with the calls expected. The fixture fills roles with nodes and selects
 * NMEA 2000 on request; a table then runs each command on both buses. Single tests cover what the
 * table does not: missing targets, results, mode switching, shared device instances, the logs and
 * the start of a station. Setup can itself leave calls in the records, so they are cleared before
 * the step under test where that matters.
 */
#include "stationif/wxinterface.h"

#include "platform/debugoutput.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Names a log in failure messages.
void PrintTo(const WxLogNotWritten &log, std::ostream *os)
{
    *os << "{ kind " << log.kind << ", \"" << log.path << "\" }";
}

// GoogleTest finds these printers through argument-dependent lookup, so they have to stand in the
// global namespace of the types they print. Inside the unnamed namespace below they would not be
// found.
void PrintTo(const WxLogSettings &log, std::ostream *os)
{
    *os << "{ " << (log.on ? "on" : "off") << ", \"" << log.path << "\" }";
}

void PrintTo(const FakeLogSwitch::Call &call, std::ostream *os)
{
    *os << "{ kind " << call.kind << ", " << (call.on ? "on" : "off") << ", \"" << call.path
        << "\" }";
}

namespace {

using Calls = std::vector<std::string>;

// The two addresses differ, so a recorded call shows which role's node it was meant for.
constexpr uint8_t WeatherNode = 30, WindNode = 31;

// Starts with no bus selected and no role filled, which some tests rely on. Tests for NMEA 2000
// call onNmea2000 or do the setup by hand when they need another state.
class Routing : public testing::Test
{
protected:
    // Weather and Wind roles with nodes; the source role as given.
    void onNmea2000(uint32_t sourceRole = WxRoleWeather)
    {
        // The calls are cleared last, after the roles, the bus and the source role are set.
        // Whatever the setup sends would otherwise be counted with the command under test.
        assign(WxRoleWeather, WeatherNode);
        assign(WxRoleWind, WindNode);
        wx.SetCommBus(WxBus2000);
        wx.SetSourceSensor(sourceRole);
        wx.nmea2000.calls.clear();
    }
    // The address serves as the unique number too, so the claims of two nodes differ in more than
    // their address.
    void assign(uint32_t role, uint8_t address)
    {
        T_IFN2KSENSOR sensor;
        sensor.sensor.sourceAddress = address;
        sensor.sensor.uniqueNumber = address;
        sensor.sensor.manufacturerCode = 1211;
        wx.SetSensor(role, sensor);
    }

    FakeBusInterface wx;
};

// One command with the exact calls it must cause on each bus, in order. An empty list means that
// the command must not reach that library at all.
struct RouteCase
{
    const char *name;
    std::function<void(CWxInterface &)> command;
    Calls on0183; // the NMEA 0183 library's calls
    Calls on2000; // the NMEA 2000 library's calls, mode switches included (monitor mode before)
};

// Joins the fixture to a parameter, so the table runs with the same setup and helpers as the
// single tests.
class RoutingTable : public Routing, public testing::WithParamInterface<RouteCase>
{
};

TEST_P(RoutingTable, ReachesTheLibraryOfTheSelectedBus)
{
    const RouteCase &c = GetParam();
    wx.SetCommBus(WxBus0183);
    c.command(wx);
    EXPECT_EQ(wx.nmea0183.calls, c.on0183);
    EXPECT_TRUE(wx.nmea2000.calls.empty());

    // Cleared before the bus changes, so the last check of this test covers the change of bus as
    // well as the command.
    wx.nmea0183.calls.clear();
    onNmea2000();
    c.command(wx);
    EXPECT_EQ(wx.nmea2000.calls, c.on2000);
    EXPECT_TRUE(wx.nmea0183.calls.empty());
}

// Puts the mode switch around the expected calls: QueryConfigInfo(30) becomes DefineMode(0),
// QueryConfigInfo(30), DefineMode(2). A command with two library calls, such as QueryInfo, still
// has one switch around both.
const Calls Switched(std::initializer_list<std::string> middle)
{
    Calls calls { "DefineMode(0)" };
    calls.insert(calls.end(), middle);
    calls.push_back("DefineMode(2)");
    return calls;
}

// The source role is Weather, so node commands must show 30; a 31 would mean that the node of Wind
// was taken. Compass calibration, the boot loader, WaitTransmit and ClearOptions go to the NMEA
// 2000 library without a mode switch, while the other commands that reach it are wrapped in one.
// Arguments that a bus has no use for are dropped: CompassCalCommand(1, 3) arrives as
// CompassCalCommand(1) on NMEA 0183, and the 4800 of BootLoaderProgram is absent on NMEA 2000.
INSTANTIATE_TEST_SUITE_P(Commands, RoutingTable,
    testing::Values(RouteCase { "QueryConfigInfo", [](CWxInterface &w) { w.QueryConfigInfo(); }, {},
                        Switched({ "QueryConfigInfo(30)" }) },
        RouteCase { "QueryFixedAltitude", [](CWxInterface &w) { w.QueryFixedAltitude(); },
            { "QueryFixedAltitude()" }, Switched({ "QueryFixedAltitude(30)" }) },
        RouteCase { "SetFixedAltitude", [](CWxInterface &w) { w.SetFixedAltitude(120, 1, 2); },
            { "SetFixedAltitude(120,1,2)" }, Switched({ "SetFixedAltitude(30,120,1,2)" }) },
        RouteCase { "SetOffsetTemperature",
            [](CWxInterface &w) { w.SetOffsetTemperature(1, -500); },
            { "SetOffsetTemperature(1,-500)" }, Switched({ "SetOffsetTemperature(@30,1,-500)" }) },
        RouteCase { "QueryInfo", [](CWxInterface &w) { w.QueryInfo(); }, { "QueryInfo()" },
            Switched({ "QueryProductInfo(30)", "QueryPOST(30,0)" }) },
        RouteCase { "QueryOffsetInfoKind0", [](CWxInterface &w) { w.QueryOffsetInfo(0, 7); },
            { "QueryOffsetInfo(0,7)" }, Switched({ "QueryOffsetInfo(@30,0,7)" }) },
        RouteCase { "QueryOffsetInfoKind1", [](CWxInterface &w) { w.QueryOffsetInfo(1, 7); }, {},
            Switched({ "QueryOffsetInfo(@30,1,7)" }) },
        RouteCase { "QueryOptionInfo", [](CWxInterface &w) { w.QueryOptionInfo(4); },
            { "QueryOption(4)" }, Switched({ "QueryOption(30,4)" }) },
        RouteCase { "QueryPOSTInfo", [](CWxInterface &w) { w.QueryPOSTInfo(1); }, { "QueryPOST()" },
            Switched({ "QueryPOST(30,1)" }) },
        RouteCase { "QueryTxInfo", [](CWxInterface &w) { w.QueryTxInfo(); }, { "QueryEnables()" },
            Switched({ "QueryPgnSettings(30)" }) },
        RouteCase { "QueryVersionInfo", [](CWxInterface &w) { w.QueryVersionInfo(); },
            { "QueryVersionInfo()" }, Switched({ "QueryProductInfo(30)" }) },
        RouteCase { "QueryWaterSpeedCal", [](CWxInterface &w) { w.QueryWaterSpeedCal(); }, {},
            Switched({ "QueryWaterSpeedCal(@30)" }) },
        RouteCase { "SetOffsetAttitude", [](CWxInterface &w) { w.SetOffsetAttitude(1, 2, 3); },
            { "SetOffsetAttitude(1,2,3)" }, Switched({ "SetOffsetAttitude(@30,1,2,3)" }) },
        RouteCase { "SetOffsetDepth", [](CWxInterface &w) { w.SetOffsetDepth(250); },
            { "SetOffsetDepth(250)" }, Switched({ "SetOffsetDepth(@30,250)" }) },
        RouteCase { "SetOption", [](CWxInterface &w) { w.SetOption(3, 1); }, { "SetOption(3,1)" },
            Switched({ "SetOption(30,3,1)" }) },
        RouteCase { "SetSensorConfigInfo",
            [](CWxInterface &w) { w.SetSensorConfigInfo("mast", "top"); }, {},
            Switched({ "SetSensorConfigInfo(30,mast,top)" }) },
        RouteCase { "ResetEE", [](CWxInterface &w) { w.ResetEE(2, 5); }, { "ResetEE()" },
            Switched({ "ResetEE(2,@30,5)" }) },
        RouteCase { "SetPaddleSpeed", [](CWxInterface &w) { w.SetPaddleSpeed(1, 2, nullptr, 5); },
            {}, Switched({ "SetPaddleSpeed(1,2,values,@30,5)" }) },
        RouteCase { "SetPgnPriority", [](CWxInterface &w) { w.SetPgnPriority(130306, 3, 2); }, {},
            Switched({ "SetPgnPriority(30,130306,3,2)" }) },
        RouteCase { "SetPgnRate", [](CWxInterface &w) { w.SetPgnRate(130306, 500, -1, 0); }, {},
            Switched({ "SetPgnRate(30,130306,500,-1,0)" }) },
        RouteCase { "CompassCalCommand", [](CWxInterface &w) { w.CompassCalCommand(1, 3); },
            { "CompassCalCommand(1)" }, { "CompassCalCommand(@30,1,3)" } },
        RouteCase { "CompassCalSetAll",
            [](CWxInterface &w) { w.CompassCalSetAll(1, 2, 3, 4, 5, 6, 7, 8); },
            { "CompassCalSetAll(1,2,3,4,5,6,7)" }, { "CompassCalSetAll(@30,1,2,3,4,5,6,7,8)" } },
        RouteCase { "BootLoaderProgram",
            [](CWxInterface &w) { w.BootLoaderProgram("fw.s19", 4800, 1, true); },
            { "BootLoaderProgram(fw.s19,4800,1)" }, { "BootLoaderProgram(fw.s19,@30,1,true)" } },
        RouteCase { "BootLoaderStop", [](CWxInterface &w) { w.BootLoaderStop(); },
            { "BootLoaderStop()" }, { "BootLoaderStop()" } },
        RouteCase { "WaitTransmit", [](CWxInterface &w) { w.WaitTransmit(100); },
            { "WaitTransmit(100)" }, { "WaitTransmit(100)" } },
        // The sentence enables that the main window sends go to the NMEA 0183 library only.
        RouteCase { "EnableSentence",
            [](CWxInterface &w) {
                // A default sentence is enough, as the expected text shows none of its contents.
                EN_SENTENCE_T sentence;
                w.EnableSentence(&sentence);
            },
            { "EnableSentence(sentence)" }, {} },
        RouteCase { "DisableAllWxData", [](CWxInterface &w) { w.DisableAllWxData(); },
            { "DisableAllWxData()" }, {} },
        RouteCase { "EnableTransmission", [](CWxInterface &w) { w.EnableTransmission(false); },
            { "EnableTransmission(false)" }, {} },
        RouteCase {
            "LoadEnables", [](CWxInterface &w) { w.LoadEnables(2); }, { "LoadEnables(2)" }, {} },
        RouteCase {
            "SaveTxInfo", [](CWxInterface &w) { w.SaveTxInfo(); }, { "SaveEnables()" }, {} },
        RouteCase { "SendCommand", [](CWxInterface &w) { w.SendCommand("$PXX"); },
            { "SendCommand($PXX)" }, {} },
        RouteCase { "ClearOptions", [](CWxInterface &w) { w.ClearOptions(); }, { "ClearOptions()" },
            { "ClearOptions()" } }),
    [](const testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

TEST_F(Routing, NothingIsSentWithoutABusALibraryASourceRoleOrItsNode)
{
    // Both libraries are bound here, so it is only the missing bus that keeps the command back.
    wx.QueryInfo();
    EXPECT_FALSE(wx.CompassCalCommand(1, 0));
    EXPECT_TRUE(wx.nmea0183.calls.empty());
    EXPECT_TRUE(wx.nmea2000.calls.empty());

    // NMEA 2000, no source role chosen yet.
    assign(WxRoleWeather, WeatherNode);
    // The Weather role has its node by now, which leaves the source role as the one thing missing.
    wx.SetCommBus(WxBus2000);
    wx.nmea2000.calls.clear();
    wx.SetOption(1, 1);
    EXPECT_TRUE(wx.nmea2000.calls.empty());

    // A source role without a node: node commands stay, role commands go to the empty claim.
    wx.SetSourceSensor(WxRoleCompass);
    wx.nmea2000.calls.clear();
    wx.SetOption(1, 1);
    EXPECT_TRUE(wx.nmea2000.calls.empty());
    EXPECT_TRUE(wx.CompassCalCommand(1, 0));
    // 254 is the address that an empty role's claim carries. The command is still sent and its
    // result is still that of the library.
    EXPECT_EQ(wx.nmea2000.calls, Calls { "CompassCalCommand(@254,1,0)" });

    // The library gone.
    wx.nmea2000.calls.clear();
    // The bus and the source role stay set, so the false results below come from the missing
    // libraries alone.
    wx.BindStationCommands(nullptr, nullptr);
    EXPECT_FALSE(wx.IsValidWxAPI());
    EXPECT_FALSE(wx.CompassCalCommand(1, 0));
}

// The program learns whether a command could go out: not while the instrument's port is gone or
// no gateway is connected, nor where nothing is sent on the bus.
TEST_F(Routing, CommandsTellWhetherTheyCouldGoOut)
{
    // These commands hand their result back, which those of RouteCase do not. Each of them has a
    // call on both buses, so the state of the link is the expected result on either one.
    const std::pair<const char *, std::function<bool(CWxInterface &)>> commands[] = {
        { "QueryInfo", [](CWxInterface &w) { return w.QueryInfo(); } },
        { "QueryPOSTInfo", [](CWxInterface &w) { return w.QueryPOSTInfo(1); } },
        { "QueryOptionInfo", [](CWxInterface &w) { return w.QueryOptionInfo(3); } },
        { "QueryFixedAltitude", [](CWxInterface &w) { return w.QueryFixedAltitude(); } },
        { "ResetEE", [](CWxInterface &w) { return w.ResetEE(5, 1); } },
    };
    for (const bool up : { true, false }) {
        wx.nmea0183.linkUp = wx.nmea2000.linkUp = up;
        wx.SetCommBus(WxBus0183);
        for (const auto &[name, command] : commands)
            EXPECT_EQ(command(wx), up) << name << " on NMEA 0183, port open " << up;
        EXPECT_EQ(wx.EnableTransmission(false), up);
        EXPECT_EQ(wx.DisableAllWxData(), up);
        onNmea2000();
        for (const auto &[name, command] : commands)
            EXPECT_EQ(command(wx), up) << name << " on NMEA 2000, gateway connected " << up;
        // False even in the pass with the gateway connected, because this command has nothing to
        // send on NMEA 2000.
        EXPECT_FALSE(wx.EnableTransmission(false)) << "nothing of NMEA 0183 goes out on NMEA 2000";
    }
    // The loop ends with the links down. With the port open again, a false below can only mean
    // that the bus has no such query.
    wx.nmea0183.linkUp = true;
    wx.SetCommBus(WxBus0183);
    EXPECT_FALSE(wx.QueryOffsetInfo(1, 0)) << "NMEA 0183 has no such query: nothing went out";
    EXPECT_FALSE(wx.QueryWaterSpeedCal());
    // Kind 0 does go out on NMEA 0183, so the refusal above depends on the kind and not on the
    // method.
    EXPECT_TRUE(wx.QueryOffsetInfo(0, 0));
}

TEST_F(Routing, NamedCompassCalibrationCommandsReachBothLibrariesWithTheirValues)
{
    // Pairs each enumerator with the number the libraries must receive, written as text. Changing
    // a number in the enumeration fails here even if the code still builds.
    const std::pair<T_ENUM_COMPASSCALCMDS, const char *> cases[] = {
        { COMPASSCAL_QUERY, "-1" },
        { COMPASSCAL_STOP, "0" },
        { COMPASSCAL_START, "1" },
        { COMPASSCAL_DEFAULTS, "5" },
    };
    for (const auto &[command, value] : cases) {
        SCOPED_TRACE(value);
        wx.SetCommBus(WxBus0183);
        wx.nmea0183.calls.clear();
        EXPECT_TRUE(wx.CompassCalCommand(command, 5));
        EXPECT_EQ(wx.nmea0183.calls, Calls { std::string("CompassCalCommand(") + value + ")" });
        // This also empties the NMEA 2000 record, so each round compares one call only.
        onNmea2000();
        EXPECT_TRUE(wx.CompassCalCommand(command, 5));
        EXPECT_EQ(
            wx.nmea2000.calls, Calls { std::string("CompassCalCommand(@30,") + value + ",5)" });
    }
}

// NMEA 0183 gives no answer to a compass command: it tells whether it went out on the port, as
// every other command does; NMEA 2000 gives its library's result.
TEST_F(Routing, CompassCommandsReportTheirOutcome)
{
    const std::pair<const char *, std::function<bool(CWxInterface &)>> commands[] = {
        { "CompassCalCommand", [](CWxInterface &w) { return w.CompassCalCommand(1, 0); } },
        { "CompassCalDampPitchRoll",
            [](CWxInterface &w) { return w.CompassCalDampPitchRoll(2, 0); } },
        { "CompassCalDampRateGyro",
            [](CWxInterface &w) { return w.CompassCalDampRateGyro(3, 0); } },
        { "CompassCalSetAll",
            [](CWxInterface &w) { return w.CompassCalSetAll(1, 2, 3, 4, 5, 6, 7, 0); } },
        { "CompassCalSetAngular", [](CWxInterface &w) { return w.CompassCalSetAngular(7, 0); } },
        { "CompassCalSetGain", [](CWxInterface &w) { return w.CompassCalSetGain(1, 2, 3, 0); } },
        { "CompassCalSetLinear",
            [](CWxInterface &w) { return w.CompassCalSetLinear(4, 5, 6, 0); } },
    };
    wx.SetCommBus(WxBus0183);
    for (const bool up : { true, false }) {
        wx.nmea0183.linkUp = up;
        for (const auto &[name, command] : commands) {
            wx.nmea0183.calls.clear();
            EXPECT_EQ(command(wx), up) << name << ", port open " << up;
            // With the port closed the library must still have been asked once. A false given
            // without the call would pass the check of the result but fail here.
            EXPECT_EQ(wx.nmea0183.calls.size(), 1u) << name << ": the library was not asked";
        }
    }
    wx.nmea0183.linkUp = true;
    onNmea2000();
    // From here the answer of the library decides and the link is left as it was, so the false and
    // the true below follow compassResult.
    wx.nmea2000.compassResult = false;
    EXPECT_FALSE(wx.CompassCalSetGain(1, 2, 3, 0));
    wx.nmea2000.compassResult = true;
    EXPECT_TRUE(wx.CompassCalSetLinear(1, 2, 3, 0));
}

TEST_F(Routing, ModeIsLeftAloneWhenAlreadyNormalOrUnknown)
{
    onNmea2000();
    // The fake is already in mode 0, so the command needs neither the switch before it nor the one
    // after it.
    wx.nmea2000.mode = 0;
    wx.SetOption(1, 2);
    EXPECT_EQ(wx.nmea2000.calls, Calls { "SetOption(30,1,2)" });

    // No gateway channel: the library answers a negative mode and nothing is restored.
    wx.nmea2000.calls.clear();
    // As -3 is not 0, DefineMode(0) is still tried and the command still goes out. A negative
    // answer is no mode to return to, so the closing switch is left out.
    wx.nmea2000.mode = -3;
    wx.SetPgnRate(130306, 100, -1, 0);
    EXPECT_EQ(wx.nmea2000.calls, (Calls { "DefineMode(0)", "SetPgnRate(30,130306,100,-1,0)" }));
}

TEST_F(Routing, RequestProprietaryPgnGoesToTheGivenRole)
{
    onNmea2000(WxRoleWeather);
    // The role in the call decides, not the source role: Weather is the source, yet the request
    // goes to 31, the node of Wind.
    wx.RequestProprietaryPgn(WxRoleWind, 130880, 1, 2, nullptr, 0xFFFFFFFF, 0xFFFF);
    wx.RequestProprietaryPgn(WxRoleCompass, 130880, 1, 2, nullptr, 0, 0); // no node: 254
    wx.RequestProprietaryPgn(8, 130880, 1, 2, nullptr, 0, 0); // no role: nothing
    // Two of the three requests show up, each within its own mode switch. The one for role 8 must
    // not even touch the mode.
    EXPECT_EQ(wx.nmea2000.calls,
        (Calls { "DefineMode(0)", "RequestProprietaryPgn(31,130880,1,2,params,4294967295,65535)",
            "DefineMode(2)", "DefineMode(0)", "RequestProprietaryPgn(254,130880,1,2,params,0,0)",
            "DefineMode(2)" }));
}

TEST_F(Routing, QueryHeaterPumpsOnEveryBus)
{
    // No bus is selected yet, but the events are still processed once; passes counts those rounds.
    wx.QueryHeater(true);
    EXPECT_EQ(wx.passes, 1);
    wx.SetCommBus(WxBus0183);
    wx.QueryHeater(false);
    // The exact match also shows that the first query, made without a bus, did not reach this
    // library.
    EXPECT_EQ(wx.nmea0183.calls, Calls { "QueryHeater(false)" });
    EXPECT_EQ(wx.passes, 2);
}

TEST_F(Routing, StopWxDataStreamWhateverTheBus)
{
    wx.StopWxDataStream();
    wx.SetCommBus(WxBus2000);
    wx.StopWxDataStream();
    // One call comes from the stop without a bus and one from the stop on NMEA 2000; both go to
    // the NMEA 0183 library.
    EXPECT_EQ(wx.nmea0183.calls, (Calls { "StopWxDataStream()", "StopWxDataStream()" }));
}

TEST_F(Routing, BootLoaderCallFlagIsSetOnlyDuringTheCall)
{
    wx.SetCommBus(WxBus0183);
    std::vector<bool> seen;
    // The fake records before returning; look at the flag from a reply played meanwhile.
    wx.nmea0183.onQuery = nullptr;
    EXPECT_FALSE(wx.BootLoaderCallActive());
    // A library that reads the flag from within the call, which is the one moment when it must be
    // set. Checks before and after the call show it cleared.
    struct Probe : FakeStation0183
    {
        CWxInterface *wx = nullptr;
        std::vector<bool> *seen = nullptr;
        void BootLoaderVerify(const char *, int, int) override
        {
            seen->push_back(wx->BootLoaderCallActive());
        }
    } probe;
    probe.wx = &wx;
    probe.seen = &seen;
    // Both libraries are bound by one call, so the NMEA 2000 fake is passed again to keep its
    // place.
    wx.BindStationCommands(&probe, &wx.nmea2000);
    wx.BootLoaderVerify("fw", 4800, 1);
    EXPECT_EQ(seen, std::vector<bool> { true });
    EXPECT_FALSE(wx.BootLoaderCallActive());
}

TEST_F(Routing, DeviceInstanceChangesTheTablesAndComesBackWhenRefused)
{
    // The source role's node in the sensor table.
    T_ADDRESSCLAIM_DATA claim { WeatherNode, 0, 30, 1211, 2, 130, 60, 0, 4 };
    // The notification enters the node in the sensor table, where it gets index 0. Filling a role
    // does not do this, so the roles are set separately below.
    wx.NotifyAddressClaim(&claim);
    T_IFN2KSENSOR sensor;
    sensor.sensor = claim;
    wx.SetSensor(WxRoleWeather, sensor);
    // Wind is given the same node as the source role, to show that a new instance reaches the
    // other role that holds this node too.
    wx.SetSensor(WxRoleWind, sensor);
    wx.SetCommBus(WxBus2000);
    wx.SetSourceSensor(WxRoleWeather);
    // The checks below read sensor 0, so they mean something only if the source role's node is
    // found there.
    ASSERT_EQ(wx.WxSensorNum(WxRoleWeather), 0);

    // When the library refuses, the call returns false and the table must read 2, the instance
    // from the claim, and not the 9 that was asked for.
    wx.nmea2000.deviceInstanceResult = false;
    EXPECT_FALSE(wx.SetSensorDeviceInstance(9));
    T_2000SENSOR_DEF def;
    wx.GetSensor(0, &def);
    EXPECT_EQ(def.sensor.deviceInstance, 2);

    wx.nmea2000.deviceInstanceResult = true;
    EXPECT_TRUE(wx.SetSensorDeviceInstance(9));
    wx.GetSensor(0, &def);
    EXPECT_EQ(def.sensor.deviceInstance, 9);
    T_ADDRESSCLAIM_DATA wind;
    wx.WxSensorId(WxRoleWind, wind);
    EXPECT_EQ(wind.deviceInstance, 9);
}

TEST_F(Routing, DeviceInstanceLeavesASourceRoleWithoutSensorTableEntryAsItIs)
{
    T_ADDRESSCLAIM_DATA claim { WeatherNode, 0, 30, 1211, 2, 130, 60, 0, 4 };
    T_IFN2KSENSOR sensor;
    sensor.sensor = claim;
    wx.SetSensor(WxRoleWeather, sensor);
    wx.SetCommBus(WxBus2000);
    wx.SetSourceSensor(WxRoleWeather);
    // No address claim was notified, so the role has a node that the sensor table does not know,
    // and the answer is -1.
    ASSERT_EQ(wx.WxSensorNum(WxRoleWeather), -1);

    wx.nmea2000.deviceInstanceResult = true;
    // The library accepts and the call returns true, but without a table entry the role's claim
    // keeps its instance of 2.
    EXPECT_TRUE(wx.SetSensorDeviceInstance(9));
    T_ADDRESSCLAIM_DATA weather;
    wx.WxSensorId(WxRoleWeather, weather);
    EXPECT_EQ(weather.deviceInstance, 2);
}

// A change of bus stops the logs in the library of the old bus and hands the person's choice,
// which stays as it was, to the library of the new one.
TEST_F(Routing, SetCommBusMovesBothLogsOnAChangeAndReappliesOtherwise)
{
    FakeLogSwitch logs0183, logs2000;
    wx.BindStationLogging(&logs0183, &logs2000);
    wx.SetCommBus(WxBus0183);
    wx.EnableLogging(WxLogRaw, true, "raw.log");
    logs0183.calls.clear();

    // Selecting the same bus again hands both settings to its library once more, with no switch
    // off before them.
    wx.SetCommBus(WxBus0183);
    EXPECT_EQ(logs0183.calls,
        (std::vector<FakeLogSwitch::Call> { { 0, true, "raw.log" }, { 1, false, "" } }));

    logs0183.calls.clear();
    // The old library gets two switches off and the new one both settings. The record of the new
    // library was never cleared, so the match also shows that it heard nothing before this change.
    wx.SetCommBus(WxBus2000);
    EXPECT_EQ(
        logs0183.calls, (std::vector<FakeLogSwitch::Call> { { 0, false, "" }, { 1, false, "" } }));
    EXPECT_EQ(logs2000.calls,
        (std::vector<FakeLogSwitch::Call> { { 0, true, "raw.log" }, { 1, false, "" } }));
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { true, "raw.log" }));

    logs2000.calls.clear();
    // A number that is no bus is taken as WxBusNone. The logs stop and no library takes them over,
    // while the setting stays in the interface.
    wx.SetCommBus(5);
    EXPECT_EQ(wx.CommBus(), WxBusNone);
    EXPECT_EQ(
        logs2000.calls, (std::vector<FakeLogSwitch::Call> { { 0, false, "" }, { 1, false, "" } }));
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { true, "raw.log" }));
}

// A stored log folder that is gone: the caller learns which logs switched on cannot be written,
// and their settings stay as stored.
TEST_F(Routing, SetCommBusGivesBackTheLogsSwitchedOnThatCannotBeWritten)
{
    FakeLogSwitch logs0183, logs2000;
    wx.BindStationLogging(&logs0183, &logs2000);
    wx.SetCommBus(WxBus2000);
    wx.SetLogSettings(WxLogRaw, true, "/media/stick/raw");
    wx.SetLogSettings(WxLogData, false, "/gone/data.log");
    EXPECT_EQ(wx.SetCommBus(WxBus2000), std::vector<WxLogNotWritten> {});

    // From here each switch is reported as failed, for the data log too. That log is off, so only
    // the raw log may be given back.
    logs2000.writable = false;
    EXPECT_EQ(wx.SetCommBus(WxBus2000),
        (std::vector<WxLogNotWritten> { { WxLogRaw, "/media/stick/raw" } }));
    // A null path keeps the one stored before, which is why the next result names /gone/data.log.
    wx.SetLogSettings(WxLogData, true, nullptr);
    EXPECT_EQ(wx.SetCommBus(WxBus2000),
        (std::vector<WxLogNotWritten> {
            { WxLogRaw, "/media/stick/raw" }, { WxLogData, "/gone/data.log" } }));
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { true, "/media/stick/raw" }));
    EXPECT_EQ(wx.GetLogSettings(WxLogData), (WxLogSettings { true, "/gone/data.log" }));
}

TEST_F(Routing, InitWxStationOn0183AsksAStreamingInstrument)
{
    wx.SetCommBus(WxBus0183);
    wx.InitWxStation();
    EXPECT_TRUE(wx.nmea0183.calls.empty());
    // The first start sent nothing because no stream had begun. Now the instrument is asked for
    // its information first and its transmission is enabled after that.
    wx.nmea0183.streamInitiated = true;
    wx.InitWxStation();
    EXPECT_EQ(wx.nmea0183.calls, (Calls { "QueryInfo()", "EnableTransmission(true)" }));
}

TEST_F(Routing, InitWxStationOn2000ConnectsAndChoosesTheSourceRole)
{
    // The device chosen below carries the same four texts as this channel, so the start can find
    // it; the 0 in Connect(0) is its index.
    wx.nmea2000.channels = { { "COM5", "NVG-2", "P1", "S1" } };
    T_IFN2KDEVICE device;
    std::strcpy(device.location, "COM5");
    std::strcpy(device.model, "NVG-2");
    std::strcpy(device.part, "P1");
    std::strcpy(device.serial, "S1");
    wx.SetCommDevice(device);
    assign(WxRoleWind, WindNode); // the Weather role is empty
    wx.SetCommBus(WxBus2000);
    wx.nmea2000.calls.clear();

    // Wind is the only role with a node and so becomes the source. Roles 0 to 6 go out as 254 and
    // role 7 as 31, the entry with -1 repeats the source role's node, and the three queries at the
    // end go to 31 as well.
    wx.InitWxStation();
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWind));
    EXPECT_TRUE(wx.IsConnected(0));
    // The station is given every role's node as the interface holds it (a search given up left
    // it none), then the source role's.
    EXPECT_EQ(wx.nmea2000.calls,
        (Calls { "Connect(0)", "SetSensor(@254,0)", "SetSensor(@254,1)", "SetSensor(@254,2)",
            "SetSensor(@254,3)", "SetSensor(@254,4)", "SetSensor(@254,5)", "SetSensor(@254,6)",
            "SetSensor(@31,7)", "SetSensor(@31,-1)", "QueryProductInfo(31)", "QueryPgns(31,false)",
            "QueryConfigInfo(31)" }));
}

TEST_F(Routing, InitWxStationOn2000StopsWhenTheDeviceIsMissingOrDoesNotConnect)
{
    assign(WxRoleWeather, WeatherNode);
    wx.SetCommBus(WxBus2000);
    wx.nmea2000.calls.clear();
    // Weather has a node and could become the source, so the role stays at none because the start
    // stops before choosing one.
    wx.InitWxStation(); // no gateway at all
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleNone));

    // The false at the end makes this channel fail to connect. The device can now be found, so
    // this start gets further than the one before and still must leave the source role at none.
    wx.nmea2000.channels = { { "COM5", "NVG-2", "P1", "S1", false } };
    T_IFN2KDEVICE device;
    std::strcpy(device.location, "COM5");
    std::strcpy(device.model, "NVG-2");
    std::strcpy(device.part, "P1");
    std::strcpy(device.serial, "S1");
    wx.SetCommDevice(device);
    wx.InitWxStation();
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleNone));
    EXPECT_FALSE(wx.IsConnected(0));
}

} // namespace
