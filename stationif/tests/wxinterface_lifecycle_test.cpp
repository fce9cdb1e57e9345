// Init and Clean over the real station libraries: the NMEA 2000 library talks to the test gateway
// driver (the plug-in loaded as "Tamsel.dll"), whose received messages the test feeds.

#include "stationif/wxinterface.h"

#include "gateway/n2kgateway.h"
#include "platform/library.h"
#include "platform/prompter.h"
#include "platform/tests/registrytestsupport.h"
#include "station2000/tests/fakegateway.h"

#include "hivehelpers.h"
#include "recordingcallbacks.h"
#include "testinterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr uint8_t WeatherAddress = 35;

// The weather station's address claim (PGN 60928): unique number 0x1B2C, the maker's code 1211,
// function 130, class 85, industry group 4.
const std::vector<uint8_t> WeatherClaim = { 0x2C, 0x1B, 0x60, 0x97, 0x00, 0x82, 0xAA, 0xC0 };

T_ADDRESSCLAIM_DATA weatherName()
{
    T_ADDRESSCLAIM_DATA c {};
    c.sourceAddress = WeatherAddress;
    c.uniqueNumber = 0x1B2C;
    c.manufacturerCode = 1211;
    c.deviceInstance = 0;
    c.deviceFunction = 130;
    c.deviceClass = 85;
    c.systemInstance = 0;
    c.industryGroup = 4;
    return c;
}

// The FTDI device tree is read from a key of the test's own.
class LifecycleInterface : public TestInterface
{
public:
    using CWxInterface::m_ftdiRootKey;
};

class Lifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin.load("Tamsel.dll")) << plugin.errorText();
        control = plugin.resolveAs<T_FAKEGATEWAYCONTROL>(FAKE_GATEWAY_CONTROL_NAME)();
        ASSERT_NE(control, nullptr);
        control->reset();
        control->enabled = true;
        control->channels = { FakeGatewayChannel {} };
    }
    void TearDown() override
    {
        if (control)
            control->reset();
    }

    // Init, the fake gateway connected, bus NMEA 2000 and the weather role held by the node that
    // keeps claiming, so that every claim reaches the library again through the interface.
    void bringUp(LifecycleInterface &wx)
    {
        ASSERT_TRUE(wx.Init(nullptr, hives.dir.c_str(), &callbacks, 1, false, false, ""));
        std::vector<T_IFN2KDEVICE> devices(CWxInterface::MaxDevices);
        const int count = wx.GetDevices(devices.data(), int(devices.size()));
        ASSERT_GE(count, 1);
        const int channel = devices[size_t(count - 1)].channel;
        ASSERT_TRUE(wx.Connect(channel));
        wx.SetCommBus(WxBus2000);
        T_IFN2KSENSOR weather;
        weather.sensor = weatherName();
        wx.SetSensor(WxRoleWeather, weather);
        wx.SetSourceSensor(WxRoleWeather);
    }

    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    platform::Library plugin; // outlives every interface, so the plug-in stays mapped
    FakeGatewayControl *control = nullptr;
    RecordingCallbacks callbacks;
};

TEST_F(Lifecycle, CleanWhileReportsKeepArrivingUsesNothingFreed)
{
    std::atomic<bool> feeding = true;
    std::atomic<int> fed = 0;
    std::thread feeder([&] {
        const uint32_t productInfo = 126996;
        const std::vector<uint8_t> product(134, 0x20);
        while (feeding) {
            control->receive(n2kMakeMsgId(60928, WeatherAddress, 6), WeatherClaim);
            control->receive(n2kMakeMsgId(productInfo, WeatherAddress, 6), product);
            ++fed;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        LifecycleInterface wx;
        bringUp(wx);
        // Let reports reach the interface before the shutdown starts.
        const int start = fed.load();
        while (fed.load() < start + 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wx.Clean();
        EXPECT_FALSE(wx.StationInitialized(WxBus2000));
        // A second Init after Clean works with fresh libraries.
        if (round == 0) {
            bringUp(wx);
            wx.Clean();
        }
    }
    feeding = false;
    feeder.join();
    EXPECT_GT(fed.load(), 0);
}

TEST_F(Lifecycle, InitEmptiesEveryTableAgain)
{
    for (const bool cleanFirst : { true, false }) {
        SCOPED_TRACE(cleanFirst ? "Init after Clean" : "Init again");
        LifecycleInterface wx;
        wx.m_ftdiRootKey = "TEST\\FTDIBUS";
        hivehelpers::store(hivehelpers::Machine, "TEST\\FTDIBUS\\A\\0000", "HardwareID",
            platform::RegistryValue::multiText({ "FTDI\\COMPORT&VID_0403&PID_7E18" }));
        hivehelpers::store(hivehelpers::Machine, "TEST\\FTDIBUS\\A\\0000\\Device Parameters",
            "PortName", platform::RegistryValue::text("COM9"));

        bringUp(wx);
        wx.SetCommPort(9);
        wx.SetCommBaud(4800);
        wx.SetCommDetect(1);
        T_IFN2KDEVICE selected;
        std::snprintf(selected.location, sizeof selected.location, "FAKE01");
        wx.SetCommDevice(selected);
        const T_ADDRESSCLAIM_DATA claim = weatherName();
        wx.NotifyAddressClaim(&claim);
        ASSERT_TRUE(wx.IsConnected(-1));
        ASSERT_GE(wx.GetNumSensors(), 1);
        ASSERT_EQ(wx.GetSensorUsed(WxRoleWeather), WeatherAddress);
        ASSERT_TRUE(wx.IsCombinerPort(9));
        // The device tree changes; only a port table read again sees it.
        platform::RegistryKey::remove(hivehelpers::Machine, "TEST\\FTDIBUS", true);

        if (cleanFirst)
            wx.Clean();
        ASSERT_TRUE(wx.Init(nullptr, hives.dir.c_str(), &callbacks, 1, false, false, ""));
        EXPECT_FALSE(wx.IsConnected(-1));
        EXPECT_EQ(wx.GetNumSensors(), 0);
        EXPECT_EQ(wx.GetSensorUsed(WxRoleWeather), NO_ADDRESS);
        EXPECT_EQ(wx.WxSensorNum(WxRoleWeather), -1);
        EXPECT_EQ(wx.CommDevLocation(), "");
        EXPECT_EQ(wx.CommPort(), 0);
        EXPECT_EQ(wx.CommBaud(), 0);
        EXPECT_EQ(wx.CommDetect(), 0);
        EXPECT_FALSE(wx.IsCombinerPort(9));
        wx.Clean();
    }
}

} // namespace
