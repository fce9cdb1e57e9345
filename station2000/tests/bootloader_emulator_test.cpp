// End to end: a firmware job of the station library programs the emulator's boot-loader sensor
// through the real gateway plug-in and the gateway emulator on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "bootloadernode.h"
#include "gatewayemulator.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"
#include "station2000/n2kwxaccesslevel.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/recordingcallback.h"
#include "station2000/tests/srecords.h"

namespace {

constexpr uint8_t kSensor = 40;

class FirmwareJobWithEmulator : public ::testing::Test
{
protected:
    static n2kemu::EmulatorOptions options()
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        o.weatherStation = false;
        return o;
    }

    void SetUp() override
    {
        m_app = std::make_unique<platform::ApplicationScope>();
        m_dir = std::filesystem::temp_directory_path()
            / ("nimbrel_bootloader_e2e_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);

        n2kemu::BootLoaderNode::Config config;
        config.address = kSensor;
        config.makeKey = &Cn2kWxAccessLevel::MakeKey;
        config.bootState = n2kemu::BootLoaderNode::Application;
        config.regions[0] = { 0x1234, 0x0105, 0x0200 };
        // Long enough for a loaded machine to hold the monitor after a reset; leaving the boot
        // loader then goes through the monitor's launch of the application.
        config.monitorHoldMs = 2500;
        node = std::make_shared<n2kemu::BootLoaderNode>(config);
        emulator.addNode(node);
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        ASSERT_GT(emulator.comPort(), 0);
        char port[16];
        std::snprintf(port, sizeof port, "COM%02d", emulator.comPort());
        location = port;

        sensor.sourceAddress = kSensor;
        sensor.uniqueNumber = 4242;
        sensor.manufacturerCode = 1211;
        sensor.deviceFunction = 130;
        sensor.deviceClass = 85;
        sensor.industryGroup = 4;
    }
    void TearDown() override
    {
        if (station)
            station->CleanUp();
        station.reset();
        emulator.stop();
        std::filesystem::current_path(m_previousDir);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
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

    std::unique_ptr<platform::ApplicationScope> m_app;
    std::filesystem::path m_dir;
    std::filesystem::path m_previousDir;
    testsupport::TempHives hives;
    std::shared_ptr<n2kemu::BootLoaderNode> node;
    n2kemu::GatewayEmulator emulator { options() };
    std::string location;
    RecordingCallback cb;
    std::unique_ptr<Cn2kWxStationData> station;
    T_ADDRESSCLAIM_DATA sensor;
};

TEST_F(FirmwareJobWithEmulator, ProgramsThenVerifiesTheSensorsFlash)
{
    std::string text = srec::header(0x1234, 1) + "\r\n";
    std::map<uint32_t, uint8_t> image;
    for (uint32_t r = 0; r < 8; ++r) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < 32; ++i) {
            bytes.push_back(uint8_t(r * 7 + i * 3));
            image[0x20000 + r * 32 + i] = bytes.back();
        }
        text += srec::data(0x20000 + r * 32, bytes) + "\r\n";
    }
    text += srec::end() + "\r\n";
    const std::string file = (m_dir / "sensor.qz").string();
    std::ofstream(file, std::ios::binary) << text;

    station = std::make_unique<Cn2kWxStationData>();
    ASSERT_TRUE(station->Init(nullptr, 1, &cb, "", false));
    int channel = -1;
    for (int c = 0; c < station->GetChannels() && channel < 0; ++c) {
        char prop[50] = {};
        station->GetChannelProp(c, 1, prop, sizeof prop);
        if (location == prop)
            channel = c;
    }
    ASSERT_GE(channel, 0);
    station->DefineAddressParams(0, 0x1234, 1211, 0, 130, 120, 0, 4);
    ASSERT_TRUE(station->Connect(channel));
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000));

    station->BootLoaderProgram(file.c_str(), &sensor, 1, false);
    ASSERT_TRUE(delivered("BootLoaderDone 40 0")) << ::testing::PrintToString(cb.calls());
    EXPECT_EQ(node->flash(1), image);
    EXPECT_EQ(node->bootState(), n2kemu::BootLoaderNode::Application);
    EXPECT_EQ(node->dataRecords(), 10);
    EXPECT_TRUE(delivered("BootLoaderProgram 40 100"));
    for (const std::string &c : cb.calls())
        EXPECT_EQ(c.find("BootLoaderDone 40 -"), std::string::npos) << c;
    EXPECT_TRUE(std::filesystem::exists("BootLoader_2000.log"));

    cb.clear();
    station->BootLoaderVerify(file.c_str(), &sensor, 1);
    ASSERT_TRUE(delivered("BootLoaderDone 40 0")) << ::testing::PrintToString(cb.calls());
    EXPECT_EQ(node->flash(1), image);
    EXPECT_EQ(node->bootState(), n2kemu::BootLoaderNode::Application);
}

} // namespace
