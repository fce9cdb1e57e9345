/*
 * Follows an emulated gateway through the registry and the file system: it must show up as an FTDI
 * device with a COM port, vanish when stopped or unplugged, and return under the same number when
 * plugged in again. A helper reads the device view as a client's port search might, and the tests
 * compare its list before and after each step. The last test also opens the returned port through
 * the client library and waits for a message.
 */
#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/comports.h"
#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace platform;

namespace {

// The COM names of every FTDI gateway (vendor 0403, product 7E1A) in the device view.
std::vector<std::string> gatewaysInDeviceView()
{
    std::vector<std::string> found;
    RegistryKey bus;
    if (RegistryKey::open(RegistryHive::LocalMachine, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS",
            RegistryAccess::Read, bus)
        != RegistryStatus::Ok)
        return found;
    // Without the bus key there is nothing to list, so the early return above gives the same empty
    // result as a bus with no gateway on it.
    std::string name;
    // Indexes run from 0 until the enumeration reports anything but Ok. An entry that lacks one of
    // the keys or values below is passed over and does not end the search.
    for (uint32_t i = 0; bus.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        RegistryKey instance, parameters;
        RegistryValue hardwareId, portName;
        // The order matters: each call needs the key opened by one before it, and || stops at the
        // first that fails.
        if (bus.openSubKey(name + "\\0000", RegistryAccess::Read, instance) != RegistryStatus::Ok
            || instance.queryValue("HardwareID", hardwareId) != RegistryStatus::Ok
            || instance.openSubKey("Device Parameters", RegistryAccess::Read, parameters)
                != RegistryStatus::Ok
            || parameters.queryValue("PortName", portName) != RegistryStatus::Ok)
            continue;
        // HardwareID holds a list of strings, and only the first is compared. A match whose port
        // name is not text still adds an empty string, so it shows up in the tests' counts.
        const auto ids = hardwareId.toMultiText();
        if (ids && !ids->empty() && ids->front().find("VID_0403&PID_7E1A") != std::string::npos)
            found.push_back(portName.toText().value_or(""));
    }
    return found;
}

} // namespace

TEST(Registration, EmulatorAppearsAsAnFtdiGatewayOnItsComPortUntilItStops)
{
    // Declared before the emulator and so destroyed after it, which keeps the hives in place while
    // the emulator takes its entries out.
    testsupport::TempHives hives;
    const auto link = hives.dir / "gateway";
    n2kemu::EmulatorOptions options;
    options.linkPath = link.string();
    {
        // The block ends the emulator's life without a call to stop(), so the checks after it show
        // that destruction alone cleans up.
        n2kemu::GatewayEmulator emulator(options);
        ASSERT_TRUE(emulator.start());
        ASSERT_GT(emulator.comPort(), 0);
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), emulator.devicePath());
        // The COM number leads to the link, not to the terminal behind it, so the terminal can
        // change while the port's path stays the same.
        EXPECT_EQ(devicePathForComPort(emulator.comPort()), link.string());
        EXPECT_EQ(gatewaysInDeviceView(),
            std::vector<std::string> { "COM" + std::to_string(emulator.comPort()) });
    }
    // is_symlink looks at the link itself; exists() would follow it and also report false for a
    // link left dangling.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(gatewaysInDeviceView().empty());
}

TEST(Registration, UnpluggedEmulatorLeavesTheDeviceView)
{
    testsupport::TempHives hives;
    n2kemu::GatewayEmulator emulator;
    ASSERT_TRUE(emulator.start());
    ASSERT_EQ(gatewaysInDeviceView().size(), 1u);
    emulator.unplug();
    // The unplugging is awaited through the emulator's stats, for up to two seconds, before the
    // registry is looked at.
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.unplugged; }, 2000));
    // The terminal is gone, and with it the port.
    EXPECT_TRUE(gatewaysInDeviceView().empty());
}

TEST(Registration, AGatewayPluggedInAgainAfterAnUnplugIsBackOnItsPortAndTalks)
{
    testsupport::TempHives hives;
    const auto link = hives.dir / "gateway";
    n2kemu::EmulatorOptions options;
    options.linkPath = link.string();
    n2kemu::GatewayEmulator emulator(options);
    ASSERT_TRUE(emulator.start());
    // Kept from before the unplugging, to compare with the number given after the replug.
    const int com = emulator.comPort();
    ASSERT_GT(com, 0);
    emulator.unplug();
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.unplugged; }, 2000));
    ASSERT_TRUE(gatewaysInDeviceView().empty());

    ASSERT_TRUE(emulator.replug());
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return !s.unplugged; }, 5000))
        << "the gateway stayed unplugged";
    EXPECT_EQ(emulator.stats().replugs, 1);
    // Checked with ASSERT because read_symlink on the next line throws if there is no link.
    ASSERT_TRUE(std::filesystem::is_symlink(link)) << "no link to the new terminal";
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), emulator.devicePath());
    // Back under its old number, as a USB gateway plugged into the same socket is.
    EXPECT_EQ(emulator.comPort(), com);
    EXPECT_EQ(devicePathForComPort(com), link.string());
    EXPECT_EQ(gatewaysInDeviceView(), std::vector<std::string> { "COM" + std::to_string(com) });

    // A client opens the port, puts the gateway on the bus and hears the station's claim.
    int handle = -1;
    ASSERT_EQ(gatewaylink::newHandle(&handle), gatewaylink::StatusOk);
    ASSERT_EQ(gatewaylink::openPort(handle, com, 115200), gatewaylink::StatusOk);
    // The operating mode is set only once the emulator has seen the client connect.
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.pcConnected; }, 5000));
    ASSERT_EQ(gatewaylink::setOperatingMode(handle, 1), gatewaylink::StatusOk);
    auto message = std::make_unique<gatewaylink::ReceivedMessageRecord>();
    bool heard = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads are repeated every 5 ms until one succeeds or ten seconds pass; a failed read counts
    // as nothing there yet.
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        heard = gatewaylink::readMessage(handle, message.get()) == gatewaylink::StatusOk;
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The client side is closed before the result is judged and while the emulator still exists.
    gatewaylink::cleanUp();
    EXPECT_TRUE(heard) << "nothing from the bus behind the plugged-in gateway";
}
