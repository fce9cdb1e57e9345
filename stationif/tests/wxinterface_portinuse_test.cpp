// A port that another program holds is told apart from a free one on both buses, over the real
// station libraries, the gateway plug-in and the emulators on pseudo-terminals.

#include "stationif/wxinterface.h"

#include "gatewayemulator.h"
#include "instrumentemulator.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/serialport.h"
#include "platform/tests/registrytestsupport.h"

#include "recordingcallbacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace {

struct PortCase
{
    const char *name;
    int bus;
    bool held;
};

// Names the case in test listings.
void PrintTo(const PortCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortInUse : public testing::TestWithParam<PortCase>
{
protected:
    void SetUp() override
    {
        std::string error;
        if (GetParam().bus == WxBus0183) {
            instrument = std::make_unique<CInstrumentEmulator>();
            ASSERT_TRUE(instrument->start(&error)) << error;
            devicePath = instrument->devicePath();
            comPort = instrument->comPort();
        } else {
            n2kemu::EmulatorOptions options;
            options.restartMs = 50;
            gateway = std::make_unique<n2kemu::GatewayEmulator>(options);
            ASSERT_TRUE(gateway->start(&error)) << error;
            devicePath = gateway->devicePath();
            comPort = gateway->comPort();
        }
        ASSERT_GT(comPort, 0);
        const std::string start = std::filesystem::current_path().string();
        ASSERT_TRUE(wx.Init(nullptr, start.c_str(), &callbacks, 1, false, false, "Nimbrel"));
        wx.SetCommBus(GetParam().bus);
        // The lock is taken per open, so an open in this process holds the port against the
        // library just as another copy of the program does.
        if (GetParam().held) {
            ASSERT_TRUE(holder.open(devicePath, 115200)) << holder.errorText();
        }
    }
    void TearDown() override
    {
        holder.close();
        wx.Clean();
        if (gateway)
            gateway->stop();
        if (instrument)
            instrument->stop();
    }

    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingCallbacks callbacks;
    CWxInterface wx;
    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<n2kemu::GatewayEmulator> gateway;
    std::string devicePath;
    int comPort = -1;
    platform::SerialPort holder;
};

TEST_P(PortInUse, SearchOrStartSaysSoAndAFreePortOpens)
{
    if (GetParam().bus == WxBus0183) {
        const int outcome = wx.StartWxDataStream(comPort, 4800, false, 0);
        EXPECT_EQ(outcome, GetParam().held ? int(N2KERR_PORT_IN_USE) : 0);
        EXPECT_EQ(wx.IsPortOpen(comPort), !GetParam().held);
        wx.StopWxDataStream();
        return;
    }
    char location[16];
    std::snprintf(location, sizeof location, "COM%02d", comPort);
    // The program's start-up looks for its stored gateway (as the emulator's driver names it)
    // before anything else searched.
    EXPECT_EQ(wx.FindCommDevice(location, n2kemu::kGatewayModelId, n2kemu::kGatewayPartNumber,
                  n2kemu::kGatewaySerialCode),
        GetParam().held ? int(N2KERR_PORT_IN_USE) : 0);
    T_IFN2KDEVICE devices[CWxInterface::MaxDevices];
    const int outcome = wx.GetDevices(devices, CWxInterface::MaxDevices);
    if (GetParam().held) {
        EXPECT_EQ(outcome, int(N2KERR_PORT_IN_USE));
        return;
    }
    ASSERT_EQ(outcome, 1);
    EXPECT_STREQ(devices[0].location, location);
}

INSTANTIATE_TEST_SUITE_P(BothBuses, PortInUse,
    testing::Values(PortCase { "Nmea0183Held", WxBus0183, true },
        PortCase { "Nmea0183Free", WxBus0183, false }, PortCase { "Nmea2000Held", WxBus2000, true },
        PortCase { "Nmea2000Free", WxBus2000, false }),
    [](const testing::TestParamInfo<PortCase> &info) { return std::string(info.param.name); });

} // namespace
