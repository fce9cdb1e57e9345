// End to end: a firmware job of the station library programs the emulator's boot-loader sensor
// and its weather station through the real gateway plug-in and the gateway emulator on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Differs from the weather station's address, 35, so that the callback texts and the flash
// contents show which of the two nodes a job reached.
constexpr uint8_t kSensor = 40;

// Runs the emulator and the station library in one process, joined by a serial port. SetUp starts
// the emulator and notes its port name, connectStation finds the station channel with that name,
// and the tests then follow a job through the texts recorded in cb. Members are destroyed in
// reverse order, so the application scope and the registry hives outlast the emulator and the
// station.
class FirmwareJobWithEmulator : public ::testing::Test
{
protected:
    // Static because it initialises the emulator member, before SetUp runs. The key check uses the
    // same MakeKey as the station library, and the identifier 0x1234 of the first region is the
    // one writeFirmware puts into the file header.
    static n2kemu::EmulatorOptions options()
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        // The weather station beside the sensor at 40, with its own boot loader.
        o.station.keyFits
            = [](uint32_t seed, uint32_t key) { return Cn2kWxAccessLevel::MakeKey(seed) == key; };
        o.station.firmwareRegions[0] = { 0x1234, 0x0105, 0x0200 };
        return o;
    }

    void SetUp() override
    {
        m_app = std::make_unique<platform::ApplicationScope>();
        // The process id keeps test programs that run side by side out of each other's directory.
        // The job writes its log under a relative name, so the working directory has to move here
        // as well.
        m_dir = std::filesystem::temp_directory_path()
            / ("nimbrel_bootloader_e2e_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);

        n2kemu::BootLoaderNode::Config config;
        config.address = kSensor;
        config.makeKey = &Cn2kWxAccessLevel::MakeKey;
        // Starting in the application makes the job go the whole way, into the boot loader first
        // and back at the end.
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
        // Two digits with a leading zero, so port 3 becomes COM03. The text must equal the channel
        // property exactly, since connectStation compares whole strings.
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
    // The station goes first, while the emulator still serves its channel. The working directory
    // is restored before the temporary one is removed, and the error code keeps a failed removal
    // from throwing. The station is null when a test ended before connecting.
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

    // A firmware file of the sensor with records of 32 bytes from 0x20000; its image.
    std::map<uint32_t, uint8_t> writeFirmware(const std::string &file, uint32_t records)
    {
        std::string text = srec::header(0x1234, 1) + "\r\n";
        std::map<uint32_t, uint8_t> image;
        for (uint32_t r = 0; r < records; ++r) {
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < 32; ++i) {
                // The value depends on both record and position, so a record written to the wrong
                // place shows up in the comparison. Record 1, byte 2 holds 1 * 7 + 2 * 3 = 13 and
                // lies at 0x20022.
                bytes.push_back(uint8_t(r * 7 + i * 3));
                image[0x20000 + r * 32 + i] = bytes.back();
            }
            text += srec::data(0x20000 + r * 32, bytes) + "\r\n";
        }
        text += srec::end() + "\r\n";
        std::ofstream(file, std::ios::binary) << text;
        return image;
    }
    // Starts the station and connects it to the emulator's channel; the channel's number.
    int connectStation()
    {
        // Gives -1 when the start, the search for the channel or the connection fails, so callers
        // assert on a result of 0 or more before they start a job.
        station = std::make_unique<Cn2kWxStationData>();
        if (!station->Init(nullptr, 1, &cb, "", false))
            return -1;
        int channel = -1;
        for (int c = 0; c < station->GetChannels() && channel < 0; ++c) {
            char prop[50] = {};
            station->GetChannelProp(c, 1, prop, sizeof prop);
            if (location == prop)
                channel = c;
        }
        if (channel < 0)
            return -1;
        station->DefineAddressParams(0, 0x1234, 1211, 0, 130, 120, 0, 4);
        // A successful Connect is not enough: the emulator must also have seen the session start,
        // within three seconds, before the channel counts as ready.
        if (!station->Connect(channel)
            || !emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000))
            return -1;
        return channel;
    }
    // Whether a bus-error report of the channel with bit 0 (the channel failed) came.
    bool channelFailureReported(int channel) const
    {
        // The trailing space keeps channel 1 from matching a report for channel 10.
        const std::string prefix = "BusError " + std::to_string(channel) + " ";
        for (const std::string &c : cb.calls()) {
            // The number after the prefix is a set of bits: 5 contains bit 0 and counts, 4 does
            // not.
            if (c.rfind(prefix, 0) == 0 && (std::stoul(c.substr(prefix.size())) & 1u))
                return true;
        }
        return false;
    }
    // Pumps messages while it waits, and gives false if no recorded call starts with the prefix in
    // time. It searches everything recorded since the last clear, so a call that came before the
    // wait also counts.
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
    const std::string file = (m_dir / "sensor.qz").string();
    const std::map<uint32_t, uint8_t> image = writeFirmware(file, 8);
    const int channel = connectStation();
    ASSERT_GE(channel, 0);

    station->BootLoaderProgram(file.c_str(), &sensor, 1, false);
    ASSERT_TRUE(delivered("BootLoaderDone 40 0")) << ::testing::PrintToString(cb.calls());
    EXPECT_EQ(node->flash(1), image);
    EXPECT_EQ(node->bootState(), n2kemu::BootLoaderNode::Application);
    // Eight data records plus the header and the end record, each received once.
    EXPECT_EQ(node->dataRecords(), 10);
    EXPECT_TRUE(delivered("BootLoaderProgram 40 100"));
    // A negative result for the sensor must not appear even beside the successful one.
    for (const std::string &c : cb.calls())
        EXPECT_EQ(c.find("BootLoaderDone 40 -"), std::string::npos) << c;
    EXPECT_TRUE(std::filesystem::exists("BootLoader_2000.log"));

    // Without this the result of the programming job would satisfy the next wait at once, before
    // verification had run.
    cb.clear();
    station->BootLoaderVerify(file.c_str(), &sensor, 1);
    ASSERT_TRUE(delivered("BootLoaderDone 40 0")) << ::testing::PrintToString(cb.calls());
    EXPECT_EQ(node->flash(1), image);
    EXPECT_EQ(node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(FirmwareJobWithEmulator, TheWeatherStationIsProgrammedThroughItsBootLoaderAndSendsAgain)
{
    const std::string file = (m_dir / "station.qz").string();
    const std::map<uint32_t, uint8_t> image = writeFirmware(file, 8);
    const int channel = connectStation();
    ASSERT_GE(channel, 0);
    n2kemu::WeatherStationNode &weather = *emulator.weatherStation();
    const auto name = weather.name();
    // The copy supplies manufacturer code and industry group. Address, unique number, function and
    // class are then replaced with those of the weather station, which makes it the target of the
    // job.
    T_ADDRESSCLAIM_DATA claim = sensor;
    claim.sourceAddress = weather.address();
    claim.uniqueNumber = name.uniqueNumber;
    claim.deviceFunction = name.function;
    claim.deviceClass = name.deviceClass;

    station->BootLoaderProgram(file.c_str(), &claim, 1, false);
    ASSERT_TRUE(delivered("BootLoaderDone 35 0", 20000)) << ::testing::PrintToString(cb.calls());
    const n2kemu::BootLoaderNode &boot = weather.bootLoader();
    EXPECT_EQ(boot.flash(1), image) << "the station's flash holds another image than the file's";
    EXPECT_GE(boot.resets(), 1) << "the station never left its application";
    EXPECT_EQ(boot.bootState(), n2kemu::BootLoaderNode::Application);
    EXPECT_TRUE(node->flash(1).empty()) << "the sensor at 40 was programmed instead";

    // Back in its application, the station sends its measurements again.
    const auto sent
        = [](const n2kemu::EmulatorStats &s) { return s.messagesToPc + s.messagesFiltered; };
    // Filtered messages are counted too, because the station has sent them even if the gateway did
    // not pass them on. More than 20 further ones within five seconds show that it is running
    // again.
    const auto before = sent(emulator.stats());
    EXPECT_TRUE(emulator.waitFor([&](const auto &s) { return sent(s) > before + 20; }, 5000))
        << "the station stayed silent after the job";
}

// Runs once, on the station's notify thread, when the job reports progress past its start.
std::function<void(const std::string &)> onceAtProgress(std::function<void()> action)
{
    // A std::function may be copied, so the flag is shared between the copies. The exchange is
    // evaluated last, so a call that does not match leaves the flag unset. Progress 0 is passed
    // over, and the first other value for sensor 40 runs the action.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    return [fired, action = std::move(action)](const std::string &call) {
        if (call.rfind("BootLoaderProgram 40 ", 0) == 0 && call != "BootLoaderProgram 40 0"
            && !fired->exchange(true))
            action();
    };
}

TEST_F(FirmwareJobWithEmulator, AGatewayLostDuringAJobEndsItAndIsReportedAsTheChannelsFailure)
{
    const std::string file = (m_dir / "sensor.qz").string();
    // Sixty records keep the job busy long enough for the action at the first progress to fall in
    // the middle of it.
    writeFirmware(file, 60);
    const int channel = connectStation();
    ASSERT_GE(channel, 0);
    cb.onCall = onceAtProgress([this] { emulator.unplug(); });

    station->BootLoaderProgram(file.c_str(), &sensor, 1, false);
    ASSERT_TRUE(delivered("BootLoaderDone 40 -94")) << ::testing::PrintToString(cb.calls());
    // After the job, as without one: the station interface reconnects on this report.
    EXPECT_TRUE(platform::pumpUntil([&] { return channelFailureReported(channel); }, 5000))
        << ::testing::PrintToString(cb.calls());
    // The station lives on until TearDown and may still make calls, so the action is removed
    // first.
    cb.onCall = nullptr;
}

TEST_F(FirmwareJobWithEmulator, AChannelClosedDuringAJobEndsItAtOnceAsLostNotStopped)
{
    const std::string file = (m_dir / "sensor.qz").string();
    writeFirmware(file, 60);
    const int channel = connectStation();
    ASSERT_GE(channel, 0);
    // The channel is closed by a message handled on the job's thread during one of its waits,
    // as a dialog's button would close it.
    platform::MessageTarget window([&](uint32_t, uintptr_t, intptr_t) {
        station->Disconnect(channel);
        return intptr_t(0);
    });
    const platform::MessageHandle handle = window.handle();
    // The notify thread only posts. The window's handler does the closing, on the thread that
    // handles its messages.
    cb.onCall = onceAtProgress([handle] { handle.post(platform::kAppMessage); });

    station->BootLoaderProgram(file.c_str(), &sensor, 1, false);
    ASSERT_TRUE(delivered("BootLoaderDone 40 -94")) << ::testing::PrintToString(cb.calls());
    EXPECT_FALSE(station->GetCommStatus());
    // A complete run would be 60 data records plus header and end record, 62 in all.
    EXPECT_LT(node->dataRecords(), 62) << "the job went on after its channel was closed";
    // Closed on purpose: nothing to reconnect.
    EXPECT_FALSE(channelFailureReported(channel)) << ::testing::PrintToString(cb.calls());
    // Removed before the window behind the captured handle goes out of scope.
    cb.onCall = nullptr;
}

} // namespace
