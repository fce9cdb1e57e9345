// End to end: the station library binds the real gateway plug-in by its file name and talks to
// the gateway emulator on a pseudo-terminal; the fake driver under Tamsel's name sits beside it.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "gatewayemulator.h"
#include "n2kencoders.h"
#include "platform/debugoutput.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"
#include "station2000/n2kwxaccesslevel.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/fakegateway.h"
#include "station2000/tests/recordingcallback.h"

namespace {

// A Qt application on the main thread: the driver's timer runs there while the test pumps.
class ApplicationEnvironment : public testing::Environment
{
public:
    void SetUp() override { m_scope = std::make_unique<platform::ApplicationScope>(); }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<platform::ApplicationScope> m_scope;
};

[[maybe_unused]] testing::Environment *const environment
    = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

T_ADDRESSCLAIM_DATA claimOf(const gatewaylink::N2kName &name, uint8_t address)
{
    T_ADDRESSCLAIM_DATA c;
    c.sourceAddress = address;
    c.uniqueNumber = name.uniqueNumber;
    c.manufacturerCode = name.manufacturerCode;
    c.deviceInstance = name.deviceInstance;
    c.deviceFunction = name.function;
    c.deviceClass = name.deviceClass;
    c.systemInstance = name.systemInstance;
    c.industryGroup = name.industryGroup;
    return c;
}

class StationWithEmulator : public ::testing::Test
{
protected:
    static n2kemu::EmulatorOptions options(const std::string &linkPath)
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        o.linkPath = linkPath; // so that the gateway can be plugged in again on the same port
        o.station.keyFits
            = [](uint32_t seed, uint32_t key) { return key == Cn2kWxAccessLevel::MakeKey(seed); };
        return o;
    }

    void SetUp() override
    {
        ASSERT_TRUE(plugin.load("Tamsel.dll")) << plugin.errorText();
        control = plugin.resolveAs<T_FAKEGATEWAYCONTROL>(FAKE_GATEWAY_CONTROL_NAME)();
        ASSERT_NE(control, nullptr);
        control->reset();
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        ASSERT_GT(emulator.comPort(), 0);
        char port[16];
        std::snprintf(port, sizeof port, "COM%02d", emulator.comPort());
        location = port;
    }
    void TearDown() override
    {
        if (station)
            station->CleanUp();
        station.reset();
        emulator.stop();
        if (control)
            control->reset();
    }

    void startStation()
    {
        station = std::make_unique<Cn2kWxStationData>();
        ASSERT_TRUE(station->Init(nullptr, 1, &cb, "", false));
    }
    // The global number of the emulator's channel; -1 when it is not offered.
    int emulatorChannel()
    {
        for (int channel = 0; channel < station->GetChannels(); ++channel) {
            char text[50] = {};
            station->GetChannelProp(channel, 1, text, sizeof text);
            if (location == text)
                return channel;
        }
        return -1;
    }
    // Connects to the emulator with its weather station as every role's sensor.
    void connectToWeatherStation()
    {
        startStation();
        channel = emulatorChannel();
        ASSERT_GE(channel, 0);
        n2kemu::WeatherStationNode *node = emulator.weatherStation();
        ASSERT_NE(node, nullptr);
        const T_ADDRESSCLAIM_DATA sensor = claimOf(node->name(), node->address());
        for (int role = 0; role < 8; ++role)
            station->SetSensor(&sensor, role);
        ASSERT_TRUE(station->Connect(channel));
        windText = "WindSpeedAppKts " + std::to_string(node->address());
    }
    // Wind that left the weather station after this call; twice, so that nothing still on its
    // way from before counts. The bound is for a station that stopped, not for a slow one: a
    // machine busy with other tests can hold the emulator, the gateway's late answers and the
    // notify thread back for many seconds.
    bool windKeepsComing()
    {
        for (int round = 0; round < 2; ++round) {
            cb.clear();
            if (!delivered(windText, 60000))
                return false;
        }
        return true;
    }
    bool delivered(const std::string &prefix, int timeoutMs = 5000)
    {
        return platform::pumpUntil(
            [&] {
                for (const std::string &c : cb.calls())
                    if (c.rfind(prefix, 0) == 0)
                        return true;
                return false;
            },
            timeoutMs);
    }

    testsupport::TempHives hives;
    platform::Library plugin;
    FakeGatewayControl *control = nullptr;
    n2kemu::GatewayEmulator emulator { options((hives.dir / "gateway").string()) };
    std::string location;
    RecordingCallback cb;
    std::unique_ptr<Cn2kWxStationData> station;
    int channel = -1;
    std::string windText;
};

TEST_F(StationWithEmulator, ConnectGoesOnTheBusAndATransmittedMessageReachesTheGateway)
{
    startStation();
    const int channel = emulatorChannel();
    ASSERT_GE(channel, 0);
    station->DefineAddressParams(0, 0x1234, 1211, 0, 130, 120, 0, 4);
    station->DefineProductInfo(2100, 4242, "Nimbrel", "1.0", "PC", "0001", 1);
    ASSERT_TRUE(station->Connect(channel));
    EXPECT_TRUE(station->GetCommStatus());
    EXPECT_TRUE(emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000));

    const auto request = n2kemu::isoRequest59904(126996);
    station->TransmitPgn(59904, 255, int(request.size()), request.data());
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.messagesFromPc > 0; }, 3000));
    const auto sent = emulator.messagesFromPc();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().pgn, 59904u);
    EXPECT_EQ(sent.back().data, request);
    EXPECT_EQ(sent.back().priority, 6);
    EXPECT_TRUE(platform::pumpUntil([&] { return station->IsTransmitDone(); }, 3000));

    EXPECT_TRUE(station->Disconnect(channel));
    EXPECT_FALSE(station->GetCommStatus());
}

TEST_F(StationWithEmulator, AnUnpluggedGatewayIsReportedAsABusErrorOfTheConnectedChannel)
{
    startStation();
    const int channel = emulatorChannel();
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(station->Connect(channel));
    platform::DebugOutputCapture debug;
    emulator.unplug();
    EXPECT_TRUE(delivered("BusError " + std::to_string(channel) + " 1"));
    EXPECT_TRUE(debug.contains("Cn2kWxStationData::ReadDeviceStatus: Channel OFF bus ?\n"));
    // The channel closes without waiting on the gateway that is gone.
    EXPECT_TRUE(station->Disconnect(channel));
    EXPECT_FALSE(station->GetCommStatus());
}

TEST_F(StationWithEmulator, TheWeatherStationsWindArrivesThroughTheGatewayThread)
{
    startStation();
    const int channel = emulatorChannel();
    ASSERT_GE(channel, 0);
    n2kemu::WeatherStationNode *node = emulator.weatherStation();
    ASSERT_NE(node, nullptr);
    const T_ADDRESSCLAIM_DATA sensor = claimOf(node->name(), node->address());
    for (int role = 0; role < 8; ++role)
        station->SetSensor(&sensor, role);
    ASSERT_TRUE(station->Connect(channel));
    EXPECT_TRUE(delivered("WindSpeedAppKts " + std::to_string(node->address())));
    EXPECT_TRUE(delivered("AirTempC " + std::to_string(node->address())));
}

// What the program does to a channel that is in use: each must leave the gateway passing the
// station's receive list, as it did after the first connect.
struct ChannelPath
{
    const char *name;
    void (*run)(Cn2kWxStationData &station, n2kemu::GatewayEmulator &emulator, int channel);
};

void PrintTo(const ChannelPath &path, std::ostream *out)
{
    *out << path.name;
}

void expectReconnect(Cn2kWxStationData &station, int channel)
{
    EXPECT_TRUE(station.Disconnect(channel));
    EXPECT_TRUE(station.Connect(channel));
}

const ChannelPath kChannelPaths[] = {
    { "MonitorModeAndBack",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &, int) {
            EXPECT_TRUE(station.DefineMode(GW_MODE_MONITOR));
            EXPECT_TRUE(station.DefineMode(GW_MODE_NORMAL));
        } },
    { "SpyModeAndBack",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &, int) {
            EXPECT_TRUE(station.DefineMode(GW_MODE_SPY));
            EXPECT_TRUE(station.DefineMode(GW_MODE_NORMAL));
        } },
    { "DisconnectAndConnect",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &, int channel) {
            expectReconnect(station, channel);
        } },
    { "TheSameChannelConnectedTwice",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &, int channel) {
            EXPECT_TRUE(station.Connect(channel));
            expectReconnect(station, channel);
            expectReconnect(station, channel);
        } },
    { "GatewayRebootedThenReconnected",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &emulator, int channel) {
            station.RebootDevice(channel);
            EXPECT_EQ(emulator.gatewayState().restarts, 1);
            expectReconnect(station, channel);
        } },
    { "GatewayUnpluggedAndPluggedInAgain",
        [](Cn2kWxStationData &station, n2kemu::GatewayEmulator &emulator, int channel) {
            ASSERT_TRUE(emulator.replug());
            EXPECT_TRUE(emulator.waitFor([](const auto &s) { return s.replugs == 1; }, 5000));
            expectReconnect(station, channel);
        } },
};

class StationChannelPath : public StationWithEmulator,
                           public ::testing::WithParamInterface<ChannelPath>
{
};

TEST_P(StationChannelPath, TheWeatherStationsValuesKeepComingAfterwards)
{
    connectToWeatherStation();
    ASSERT_TRUE(windKeepsComing()) << "before " << GetParam().name;
    GetParam().run(*station, emulator, channel);
    EXPECT_TRUE(windKeepsComing())
        << "filtered by the gateway: " << emulator.stats().messagesFiltered;
}

INSTANTIATE_TEST_SUITE_P(Paths, StationChannelPath, ::testing::ValuesIn(kChannelPaths),
    [](const auto &info) { return std::string(info.param.name); });

// A slow gateway, and the setup sheet opens while the program's switch to monitor mode waits for
// the gateway, with the channel taken off the bus to be put on again: the sheet asks for normal
// mode and runs its own loop, where the weather station's values must keep coming. Once both are
// done they still come.
TEST_F(StationWithEmulator, ValuesKeepComingWhileAModeChangeWaitsOnASlowGateway)
{
    connectToWeatherStation();
    ASSERT_TRUE(windKeepsComing());
    // Slow enough that the sheet surely opens while the gateway has yet to answer; once it is
    // open, quicker, so that the test does not take minutes.
    n2kemu::EmulatorFaults faults;
    faults.responseDelayMs = 2000;
    emulator.setFaults(faults);

    platform::DebugOutputCapture debug;
    bool sheetOpened = false;
    bool normalMode = false;
    bool valuesWhileOpen = false;
    uint32_t timer = 0;
    timer = platform::startThreadTimer(20, [&](uint32_t) {
        if (sheetOpened || !debug.contains("Cn2kPelorin::EnableN2KRxCallback: Disabled\n"))
            return;
        sheetOpened = true;
        platform::stopThreadTimer(timer);
        faults.responseDelayMs = 100;
        emulator.setFaults(faults);
        normalMode = station->DefineMode(GW_MODE_NORMAL);
        valuesWhileOpen = windKeepsComing();
    });
    ASSERT_NE(timer, 0u);
    station->DefineMode(GW_MODE_MONITOR);
    platform::stopThreadTimer(timer);
    ASSERT_TRUE(sheetOpened);
    EXPECT_TRUE(normalMode);
    EXPECT_TRUE(valuesWhileOpen);
    EXPECT_TRUE(windKeepsComing());
}

TEST_F(StationWithEmulator, RequestsAndCommandsReachTheWeatherStationAndItsRepliesComeBack)
{
    startStation();
    const int channel = emulatorChannel();
    ASSERT_GE(channel, 0);
    n2kemu::WeatherStationNode *node = emulator.weatherStation();
    ASSERT_NE(node, nullptr);
    node->setSilent(true);
    const uint8_t address = node->address();
    const std::string from = " " + std::to_string(address);
    const T_ADDRESSCLAIM_DATA sensor = claimOf(node->name(), address);
    station->SetSensor(&sensor, -1);
    station->DefineAddressParams(0, 0x1234, 1211, 0, 130, 120, 0, 4);
    ASSERT_TRUE(station->Connect(channel));
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000));

    // Who is there and what it is: the maker's sensor splits its version texts.
    station->QueryAddresses();
    ASSERT_TRUE(delivered("AddressClaim" + from));
    station->QueryProductInfo(address);
    ASSERT_TRUE(delivered("InfoNumber" + from));
    T_TOLPRODUCT_INFO info;
    ASSERT_TRUE(station->GetNextSensorInfo(&info));
    EXPECT_STREQ(info.partNumber, "NWS-4-01");
    EXPECT_STREQ(info.firmware[0].first, "0.456");
    station->QueryPgns(address, false);
    EXPECT_TRUE(delivered("PgnListRx" + from + " 59904"));

    // A setting (123.4 m, in tenths), then read back.
    station->SetFixedAltitude(address, 1234, 1, 2);
    ASSERT_TRUE(delivered("SettingsAltitude" + from + " 1234"));
    EXPECT_EQ(node->makerSettings().altitude, 12340); // 0.01 m
    EXPECT_EQ(node->makerSettings().pressureSetting, 2);

    // A calibration command behind access level 5. The emulator matches its receive list PGN by
    // PGN, so the sensor's access-level answer (65287, of the maker's range) needs spy mode.
    ASSERT_TRUE(station->DefineMode(GW_MODE_SPY));
    EXPECT_TRUE(station->CompassCalCommand(&sensor, T_ENUM_COMPASSCALCMDS(1), 5));
    EXPECT_EQ(node->makerSettings().accessLevel, 5);
    EXPECT_TRUE(delivered("CompassCal" + from));
    EXPECT_EQ(node->makerSettings().compassStatus, 5);
}

TEST_F(StationWithEmulator, AnotherDriversChannelsAreNumberedAfterPelorins)
{
    control->enabled = true;
    control->channels = { FakeGatewayChannel {}, FakeGatewayChannel {} };
    control->channels[1].location = "FAKE02";
    startStation();
    ASSERT_EQ(station->GetChannels(), 3);
    const char *expected[] = { location.c_str(), "FAKE01", "FAKE02" };
    for (int channel = 0; channel < 3; ++channel) {
        char text[50] = {};
        station->GetChannelProp(channel, 1, text, sizeof text);
        EXPECT_STREQ(text, expected[channel]) << channel;
    }
    // The fake's first channel is the driver's own channel 0.
    control->takeCalls();
    ASSERT_TRUE(station->Connect(1));
    EXPECT_EQ(control->takeCalls().at(0), "n2kOpenChannel 0");
    // Back to the gateway: the fake's channel is let go first.
    ASSERT_TRUE(station->Connect(0));
    EXPECT_EQ(control->takeCalls().at(0), "n2kCloseChannel 7");
    EXPECT_TRUE(emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000));
}

} // namespace
