#include "gatewayemulator.h"
#include "platform/comports.h"
#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    std::string name;
    for (uint32_t i = 0; bus.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        RegistryKey instance, parameters;
        RegistryValue hardwareId, portName;
        if (bus.openSubKey(name + "\\0000", RegistryAccess::Read, instance) != RegistryStatus::Ok
            || instance.queryValue("HardwareID", hardwareId) != RegistryStatus::Ok
            || instance.openSubKey("Device Parameters", RegistryAccess::Read, parameters)
                != RegistryStatus::Ok
            || parameters.queryValue("PortName", portName) != RegistryStatus::Ok)
            continue;
        const auto ids = hardwareId.toMultiText();
        if (ids && !ids->empty() && ids->front().find("VID_0403&PID_7E1A") != std::string::npos)
            found.push_back(portName.toText().value_or(""));
    }
    return found;
}

} // namespace

TEST(Registration, EmulatorAppearsAsAnFtdiGatewayOnItsComPortUntilItStops)
{
    testsupport::TempHives hives;
    const auto link = hives.dir / "gateway";
    n2kemu::EmulatorOptions options;
    options.linkPath = link.string();
    {
        n2kemu::GatewayEmulator emulator(options);
        ASSERT_TRUE(emulator.start());
        ASSERT_GT(emulator.comPort(), 0);
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), emulator.devicePath());
        EXPECT_EQ(devicePathForComPort(emulator.comPort()), link.string());
        EXPECT_EQ(gatewaysInDeviceView(),
            std::vector<std::string> { "COM" + std::to_string(emulator.comPort()) });
    }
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
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.unplugged; }, 2000));
    // The terminal is gone, and with it the port.
    EXPECT_TRUE(gatewaysInDeviceView().empty());
}
