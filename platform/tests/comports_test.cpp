/*
 * Runs the COM port numbering, and the registry views that show it, against an imitated sysfs tree
 * and pseudo-terminals. The tests add or unplug devices in that tree or register terminals as
 * extra ports, then ask for the mapping between COM numbers and device paths and read the same
 * facts back through registry keys: the FTDI device tree, the driver class keys and the serial
 * device map. The fixture sets up temporary hives and a sysfs tree per test, and the expected
 * numbers start at COM1. The order of steps within a test matters, because a number handed out
 * earlier can stay reserved after its device has gone.
 */
#include "platform/comports.h"
#include "platform/comports_p.h"
#include "platform/debugoutput.h"
#include "platform/registry.h"

#include "registrytestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeSysfs;
using testsupport::PtyPair;
using testsupport::TempHives;

namespace {

constexpr const char *FtdiBus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
constexpr const char *SerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char *PortsClass
    = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978-e325-11ce-bfc1-08002be10318}";
constexpr const char *UsbFlags = "SYSTEM\\CurrentControlSet\\Control\\UsbFlags";

// Names of the direct subkeys in enumeration order. A key that cannot be opened gives an empty
// list, so tests that care whether the key exists open it themselves.
std::vector<std::string> subKeys(const std::string &path)
{
    std::vector<std::string> names;
    RegistryKey key;
    if (RegistryKey::open(RegistryHive::LocalMachine, path, RegistryAccess::Read, key)
        != RegistryStatus::Ok)
        return names;
    std::string name;
    for (uint32_t i = 0; key.enumSubKey(i, name) == RegistryStatus::Ok; ++i)
        names.push_back(name);
    return names;
}

// A key or value that is not there leaves the default-constructed value; the status is dropped, so
// callers compare the content.
RegistryValue machineValue(const std::string &path, const std::string &name)
{
    RegistryKey key;
    RegistryValue value;
    if (RegistryKey::open(RegistryHive::LocalMachine, path, RegistryAccess::Read, key)
        == RegistryStatus::Ok)
        key.queryValue(name, value);
    return value;
}

// The marker takes the place of a value without text, so a failed comparison prints something
// readable instead of an empty string.
std::string machineText(const std::string &path, const std::string &name)
{
    return machineValue(path, name).toText().value_or("<missing>");
}

// SERIALCOMM as name -> data, in enumeration order.
std::vector<std::pair<std::string, std::string>> serialComm()
{
    std::vector<std::pair<std::string, std::string>> values;
    RegistryKey key;
    if (RegistryKey::open(RegistryHive::LocalMachine, SerialComm, RegistryAccess::Read, key)
        != RegistryStatus::Ok)
        return values;
    std::string name;
    RegistryValue value;
    // Enumeration ends at the first status other than Ok. Entries are kept as a list rather than a
    // map because the tests compare their order too.
    for (uint32_t i = 0; key.enumValue(i, name, &value) == RegistryStatus::Ok; ++i)
        values.emplace_back(name, value.toText().value_or("<not text>"));
    return values;
}

// The ASSERT macros return from this helper only; the calling test goes on after a failure here.
void setUsbFlag(const std::string &name)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(RegistryHive::LocalMachine, UsbFlags, key), RegistryStatus::Ok);
    ASSERT_EQ(key.setValue(name, RegistryValue::binary({ 1 })), RegistryStatus::Ok);
}

class ComPortsTest : public ::testing::Test
{
protected:
    // Must stay declared before sysfs: members are built in this order, and the fake tree takes
    // its directory from the hives. Destruction runs the other way round, so the tree object goes
    // first.
    TempHives hives;
    FakeSysfs sysfs { hives.sysfs() };
};

} // namespace

TEST_F(ComPortsTest, DeviceTreeOfTwoGatewaysAConverterAndACombiner)
{
    sysfs.addUart(0);
    sysfs.addUart(1, 0); // listed by the kernel, but no UART behind it
    sysfs.addVirtualTerminal("tty0");
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW0001", "Nimbrel Gateway", "1-1");
    sysfs.addUsbSerial("ttyUSB1", 0x0403, 0x7E10, "CV0042", "USB-NMEA 0183 Converter", "1-2");
    sysfs.addUsbSerial("ttyUSB2", 0x0403, 0x7E18, "CB0007", "Data Combiner", "1-3");
    sysfs.addUsbSerial("ttyUSB3", 0x0403, 0x7E1A, "GW0002", "Nimbrel Gateway", "1-4");
    sysfs.setModuleVersion("ftdi_sio", "2.17.3");

    // One serial port as seen from both sides: the tty name with its COM number, and the texts its
    // FTDI device key should hold.
    struct Expected
    {
        const char *tty;
        int com;
        const char *instance; // empty: not an FTDI device
        const char *hardwareId;
        const char *friendlyName;
    };
    // Numbers run on without gaps over the ports that count: ttyS1 and tty0 get none, so the USB
    // devices follow ttyS0 directly, from COM2 to COM5.
    const Expected expected[] = {
        { "ttyS0", 1, "", "", "" },
        { "ttyUSB0", 2, "VID_0403+PID_7E1A+GW0001A", "FTDI\\COMPORT&VID_0403&PID_7E1A",
            "Nimbrel Gateway (COM2)" },
        { "ttyUSB1", 3, "VID_0403+PID_7E10+CV0042A", "FTDI\\COMPORT&VID_0403&PID_7E10",
            "USB-NMEA 0183 Converter (COM3)" },
        { "ttyUSB2", 4, "VID_0403+PID_7E18+CB0007A", "FTDI\\COMPORT&VID_0403&PID_7E18",
            "Data Combiner (COM4)" },
        { "ttyUSB3", 5, "VID_0403+PID_7E1A+GW0002A", "FTDI\\COMPORT&VID_0403&PID_7E1A",
            "Nimbrel Gateway (COM5)" },
    };

    EXPECT_EQ(devicePathForComPort(2), std::optional<std::string>("/dev/ttyUSB0"));
    // COM6 is one past the last number given out, and 0 is below the first; both lead to no path
    // rather than to an error.
    EXPECT_EQ(devicePathForComPort(6), std::nullopt);
    EXPECT_EQ(devicePathForComPort(0), std::nullopt);
    EXPECT_EQ(comPortForDevicePath("/dev/ttyS1"), std::nullopt);
    EXPECT_EQ(comPortForDevicePath("/dev/tty0"), std::nullopt);

    std::vector<std::string> instances;
    // Counts FTDI devices only, since the loop skips the plain UART before it reaches the
    // increment. ttyUSB0 is thus driver 0000 although its port is COM2.
    size_t driverIndex = 0;
    for (const auto &e : expected) {
        SCOPED_TRACE(e.tty);
        EXPECT_EQ(comPortForDevicePath(std::string("/dev/") + e.tty), e.com);
        EXPECT_EQ(devicePathForComPort(e.com), std::string("/dev/") + e.tty);
        // An empty instance marks a port without an FTDI key; only its number and path are
        // checked.
        if (!*e.instance)
            continue;
        instances.push_back(e.instance);
        // The instance name joins vendor, product and serial number, and ends in a letter for the
        // port on the chip: serial GW0001 at the first port gives GW0001A. The device's values sit
        // one level below, in the key 0000.
        const std::string device = std::string(FtdiBus) + "\\" + e.instance + "\\0000";
        const RegistryValue hardwareId = machineValue(device, "HardwareID");
        EXPECT_EQ(hardwareId.type, RegistryValueType::MultiText);
        EXPECT_EQ(hardwareId.toMultiText(), std::vector<std::string>({ e.hardwareId }));
        EXPECT_EQ(machineText(device, "FriendlyName"), e.friendlyName);
        EXPECT_EQ(
            machineText(device + "\\Device Parameters", "PortName"), "COM" + std::to_string(e.com));
        // The driver key leads to the driver's version.
        const std::string driver = machineText(device, "Driver");
        // Room for the four digits and the terminating null, with some to spare; the index is
        // written with leading zeros, as 0000 to 0003.
        char index[8];
        std::snprintf(index, sizeof index, "%04zu", driverIndex++);
        EXPECT_EQ(driver, std::string("{4d36e978-e325-11ce-bfc1-08002be10318}\\") + index);
        EXPECT_EQ(machineText(std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver,
                      "DriverVersion"),
            "2.17.3");
    }
    // Compares the whole list, so an extra key, such as one for ttyS0, would fail here as well as
    // a missing one.
    EXPECT_EQ(subKeys(FtdiBus), instances);
    // One driver key for each of the four FTDI devices; the built-in UART adds none.
    EXPECT_EQ(subKeys(PortsClass).size(), 4u);

    const std::vector<std::pair<std::string, std::string>> comm = {
        { "\\Device\\ttyS0", "COM1" },
        { "\\Device\\ttyUSB0", "COM2" },
        { "\\Device\\ttyUSB1", "COM3" },
        { "\\Device\\ttyUSB2", "COM4" },
        { "\\Device\\ttyUSB3", "COM5" },
    };
    EXPECT_EQ(serialComm(), comm);
    EXPECT_EQ(presentComPorts(), (std::vector<int> { 1, 2, 3, 4, 5 }));
}

// A number belongs to the device's identity, not to its tty name or the USB place it is plugged
// into.
TEST_F(ComPortsTest, UsbPortKeepsItsNumberAcrossUnplugAndNewDevicesTakeTheLowestFree)
{
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-1");
    sysfs.addUsbSerial("ttyUSB1", 0x0403, 0x7E10, "CV0001", "Converter", "1-2");
    // This query comes before the unplugging so that both devices have their numbers by then; the
    // later steps rely on COM1 being taken.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB0"), 1);
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB1"), 2);

    // The gateway is unplugged: its number stays reserved, its device key stays listed, but
    // the serial device map no longer shows it.
    sysfs.unplug("ttyUSB0");
    EXPECT_EQ(devicePathForComPort(1), std::nullopt);
    EXPECT_EQ(subKeys(FtdiBus).size(), 2u);
    EXPECT_EQ(serialComm(),
        (std::vector<std::pair<std::string, std::string>> { { "\\Device\\ttyUSB1", "COM2" } }));

    sysfs.addUsbSerial("ttyUSB2", 0x0403, 0x7E18, "CB0001", "Combiner", "1-3");
    // COM1 has no device at the moment but is still reserved for the absent gateway, so the lowest
    // free number is 3.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB2"), 3);
    EXPECT_EQ(presentComPorts(), (std::vector<int> { 2, 3 }));

    // Plugged back in elsewhere, under another tty name: the same number.
    sysfs.addUsbSerial("ttyUSB5", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-5");
    // Serial number GW0001 is what ties ttyUSB5 to the earlier ttyUSB0; both the tty name and the
    // USB place have changed.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB5"), 1);
    EXPECT_EQ(devicePathForComPort(1), std::optional<std::string>("/dev/ttyUSB5"));
}

TEST_F(ComPortsTest, UsbFlagMakesUnitsOfOneProductShareANumber)
{
    // The flag's name ends in the vendor and product as four hex digits each, here 0403 and 7E1A.
    // It is set before the devices are added, so the gateway gets its key under the flag from the
    // start.
    setUsbFlag("IgnoreHWSerNum04037E1A");
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E10, "CV0001", "Converter", "1-1");
    sysfs.addUsbSerial("ttyUSB1", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-2");
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB1"), 2);
    // The flagged product's key has neither the serial number nor the port letter, which is why a
    // different unit finds the same key and number. The converter, without a flag, keeps both.
    EXPECT_EQ(subKeys(FtdiBus),
        (std::vector<std::string> { "VID_0403+PID_7E10+CV0001A", "VID_0403+PID_7E1A" }));

    sysfs.unplug("ttyUSB1");
    sysfs.addUsbSerial("ttyUSB2", 0x0403, 0x7E1A, "GW0999", "Gateway", "1-3");
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB2"), 2) << "another gateway unit";

    // Converters are not flagged: a second unit is a new device.
    sysfs.unplug("ttyUSB0");
    sysfs.addUsbSerial("ttyUSB3", 0x0403, 0x7E10, "CV0002", "Converter", "1-4");
    // COM1 stays with the absent converter CV0001 and COM2 with the gateway, which leaves 3 for
    // the new serial number.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB3"), 3);

    // Two flagged units at once cannot share a line: the second gets a number of its own.
    sysfs.addUsbSerial("ttyUSB4", 0x0403, 0x7E1A, "GW0555", "Gateway", "1-6");
    // The unit that already holds the shared number keeps it when a second one arrives.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB2"), 2);
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB4"), 4);
}

TEST_F(ComPortsTest, FlagsThatAreOffOrMalformedChangeNothing)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(RegistryHive::LocalMachine, UsbFlags, key), RegistryStatus::Ok);
    // Three ways for a flag not to count: a zero byte as its data, a product cut to three digits,
    // and a vendor that is not hexadecimal. With any of them taken as set, the device's key could
    // lose its serial number.
    key.setValue("IgnoreHWSerNum04037E1A", RegistryValue::binary({ 0 }));
    key.setValue("IgnoreHWSerNum04037E1", RegistryValue::binary({ 1 }));
    key.setValue("IgnoreHWSerNumXXXX7E1A", RegistryValue::binary({ 1 }));
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-1");
    EXPECT_EQ(subKeys(FtdiBus), std::vector<std::string> { "VID_0403+PID_7E1A+GW0001A" });
}

// The serial number comes from the device and becomes part of a key name. Its backslash would
// split the name into two path components, so it turns into an underscore; the dots then are plain
// characters within one name.
TEST_F(ComPortsTest, DeviceTextsCannotSteerKeyNames)
{
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "..\\UsbFlags", "Gateway", "1-1");
    EXPECT_EQ(subKeys(FtdiBus), std::vector<std::string> { "VID_0403+PID_7E1A+.._UsbFlagsA" });
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB0"), 1);
}

// A USB serial device of another vendor and driver gets a COM number and an entry in the serial
// device map, but no FTDI key.
TEST_F(ComPortsTest, NoFtdiDeviceMeansNoFtdiBusKey)
{
    sysfs.addUart(0);
    sysfs.addUsbSerial("ttyACM0", 0x2341, 0x0043, "X1", "Other board", "1-1", 0, "cdc_acm");
    RegistryKey key;
    // The bus key must be absent, not merely empty, so the test looks at the status of opening it;
    // subKeys would return an empty list in both cases.
    EXPECT_EQ(RegistryKey::open(RegistryHive::LocalMachine, FtdiBus, RegistryAccess::Read, key),
        RegistryStatus::NotFound);
    EXPECT_EQ(comPortForDevicePath("/dev/ttyACM0"), 2);
    EXPECT_EQ(serialComm().size(), 2u);
}

// Both ports share serial number and USB place and differ only in the last argument, the
// interface. Interface 0 becomes the letter A and interface 1 the letter B, so each port has its
// own key and number.
TEST_F(ComPortsTest, PortsOfAMultiPortChipAreToldApart)
{
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x6010, "DUAL1", "Dual", "1-1", 0);
    sysfs.addUsbSerial("ttyUSB1", 0x0403, 0x6010, "DUAL1", "Dual", "1-1", 1);
    EXPECT_EQ(subKeys(FtdiBus),
        (std::vector<std::string> { "VID_0403+PID_6010+DUAL1A", "VID_0403+PID_6010+DUAL1B" }));
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB1"), 2);
}

// The keys that describe devices are computed from the present hardware, so writing is refused on
// every route tried here: opening for write, creating below, removing, and changing through a key
// opened for reading.
TEST_F(ComPortsTest, DeviceViewIsReadOnly)
{
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-1");
    const std::string device = std::string(FtdiBus) + "\\VID_0403+PID_7E1A+GW0001A\\0000";
    RegistryKey key;
    // Covers the top of the FTDI tree, a key deep inside it and the serial device map.
    for (const std::string &path : { std::string(FtdiBus), device, std::string(SerialComm) }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RegistryKey::open(RegistryHive::LocalMachine, path, RegistryAccess::Write, key),
            RegistryStatus::AccessDenied);
        EXPECT_EQ(RegistryKey::create(RegistryHive::LocalMachine, path + "\\New", key),
            RegistryStatus::AccessDenied);
        EXPECT_EQ(RegistryKey::remove(RegistryHive::LocalMachine, path, true),
            RegistryStatus::AccessDenied);
    }
    ASSERT_EQ(RegistryKey::open(RegistryHive::LocalMachine, device, RegistryAccess::Read, key),
        RegistryStatus::Ok);
    EXPECT_TRUE(key.isReadOnly());
    EXPECT_EQ(key.setValue("PortName", RegistryValue::text("COM9")), RegistryStatus::AccessDenied);
    EXPECT_EQ(key.deleteValue("Driver"), RegistryStatus::AccessDenied);
    RegistryKey sub;
    EXPECT_EQ(key.openSubKey("Device Parameters", RegistryAccess::Write, sub),
        RegistryStatus::AccessDenied);
    EXPECT_EQ(key.createSubKey("Other", sub), RegistryStatus::AccessDenied);
    // Lower-case spelling on purpose: names in the device view are found whatever their case, here
    // for a subkey and then for a value.
    ASSERT_EQ(key.openSubKey("device parameters", RegistryAccess::Read, sub), RegistryStatus::Ok);
    RegistryValue value;
    ASSERT_EQ(sub.queryValue("portname", value), RegistryStatus::Ok);
    EXPECT_EQ(value.toText(), "COM1");

    RegistryKeyInfo info;
    ASSERT_EQ(key.queryInfo(info), RegistryStatus::Ok);
    // The single subkey is "Device Parameters", 17 characters long. The three values are
    // HardwareID, FriendlyName and Driver, and the longest of these names, FriendlyName, has 12.
    EXPECT_EQ(info.subKeyCount, 1u);
    EXPECT_EQ(info.valueCount, 3u);
    EXPECT_EQ(info.longestSubKeyName, 17u);
    EXPECT_EQ(info.longestValueName, 12u);
}

TEST_F(ComPortsTest, ExtraPortsAreRegisteredAndRemoved)
{
    // Takes COM1, so the extra ports start at 2 and share one sequence with the ports found in
    // sysfs.
    sysfs.addUart(0);
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.ok() && second.ok());

    EXPECT_EQ(registerExtraPort(first.slavePath()), 2);
    EXPECT_EQ(registerExtraPort(second.slavePath()), 3);
    EXPECT_EQ(registerExtraPort(first.slavePath()), 2) << "registering again keeps the number";
    EXPECT_EQ(devicePathForComPort(3), second.slavePath());
    EXPECT_EQ(comPortForDevicePath(first.slavePath()), 2);
    // A pseudo-terminal without a USB identity is a serial port but no FTDI device.
    EXPECT_EQ(serialComm().size(), 3u);
    // The terminals were registered without a USB identity, so the FTDI bus key must not exist at
    // all.
    RegistryKey key;
    EXPECT_EQ(RegistryKey::open(RegistryHive::LocalMachine, FtdiBus, RegistryAccess::Read, key),
        RegistryStatus::NotFound);

    EXPECT_TRUE(removeExtraPort(first.slavePath()));
    // Removing a port that is no longer registered reports false and leaves the rest as it was, as
    // the second terminal shows by keeping COM3.
    EXPECT_FALSE(removeExtraPort(first.slavePath()));
    EXPECT_EQ(devicePathForComPort(2), std::nullopt);
    EXPECT_EQ(registerExtraPort(first.slavePath()), 2) << "the lowest free number again";

    // A path that does not exist and an empty one are refused with -1, which cannot be mistaken
    // for a COM number because those start at 1.
    EXPECT_EQ(registerExtraPort("/dev/no-such-terminal"), -1);
    EXPECT_EQ(registerExtraPort(""), -1);
}

TEST_F(ComPortsTest, EmulatorWithUsbIdentityAppearsAsTheRealDevice)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // With an identity given, the terminal goes through the same key naming as a device from
    // sysfs, including the letter A after the serial number.
    const int com = registerExtraPort(
        pty.slavePath(), UsbIdentity { 0x0403, 0x7E1A, "EMU0001", "Nimbrel Gateway" });
    ASSERT_EQ(com, 1);
    const std::string device = std::string(FtdiBus) + "\\VID_0403+PID_7E1A+EMU0001A\\0000";
    EXPECT_EQ(subKeys(FtdiBus), std::vector<std::string> { "VID_0403+PID_7E1A+EMU0001A" });
    EXPECT_EQ(machineValue(device, "HardwareID").toMultiText(),
        std::vector<std::string> { "FTDI\\COMPORT&VID_0403&PID_7E1A" });
    EXPECT_EQ(machineText(device, "FriendlyName"), "Nimbrel Gateway (COM1)");
    EXPECT_EQ(machineText(device + "\\Device Parameters", "PortName"), "COM1");
    const std::string driver = machineText(device, "Driver");
    // Only the presence of a version is checked: this test puts no module version into the fake
    // sysfs, so there is no exact text to expect.
    EXPECT_NE(machineText(std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver,
                  "DriverVersion"),
        "<missing>");
    ASSERT_EQ(serialComm().size(), 1u);
    EXPECT_EQ(serialComm()[0].second, "COM1");

    // Re-registered without the identity, it leaves the FTDI tree.
    EXPECT_EQ(registerExtraPort(pty.slavePath()), 1);
    // Registering the same path again replaced the earlier entry: the number stayed 1 while the
    // identity was dropped, and with it the only FTDI device.
    RegistryKey key;
    EXPECT_EQ(RegistryKey::open(RegistryHive::LocalMachine, FtdiBus, RegistryAccess::Read, key),
        RegistryStatus::NotFound);
}

TEST_F(ComPortsTest, GoneExtraPortsLeaveTheDeviceMapAndFreeTheirNumber)
{
    auto pty = std::make_unique<PtyPair>();
    PtyPair next; // opened now, so that it gets another terminal number
    ASSERT_TRUE(pty->ok() && next.ok());
    ASSERT_EQ(registerExtraPort(pty->slavePath()), 1);
    // Closing the pair makes the terminal's path vanish, while the stored registration remains.
    // The lookups below must notice that by themselves.
    pty.reset(); // the emulator died without removing its port
    EXPECT_TRUE(serialComm().empty());
    EXPECT_EQ(devicePathForComPort(1), std::nullopt);
    // The stale registration does not hold on to COM1, as the registration without an identity is
    // tied to the terminal that closed.
    EXPECT_EQ(registerExtraPort(next.slavePath()), 1);
}

TEST_F(ComPortsTest, AUsbDevicePluggedInAgainTakesTheNumberItHad)
{
    // Two units of one product, alike except for the serial number, to show that the serial number
    // decides who owns a reserved number.
    const UsbIdentity gateway { 0x0403, 0x7E1A, "EMU0001", "Nimbrel Gateway" };
    const UsbIdentity otherUnit { 0x0403, 0x7E1A, "EMU0002", "Nimbrel Gateway" };
    PtyPair instrument, plugged;
    ASSERT_TRUE(instrument.ok() && plugged.ok());
    ASSERT_EQ(registerExtraPort(instrument.slavePath()), 1);
    ASSERT_EQ(registerExtraPort(plugged.slavePath(), gateway), 2);

    // Both unplugged: the plain terminal's number is free, the device's stays its own.
    EXPECT_TRUE(removeExtraPort(instrument.slavePath()));
    EXPECT_TRUE(removeExtraPort(plugged.slavePath()));
    // The record that reserves COM2 is still there, yet it does not count as a port that can be
    // removed.
    EXPECT_FALSE(removeExtraPort(plugged.slavePath())) << "unplugged twice";
    EXPECT_EQ(devicePathForComPort(2), std::nullopt);
    EXPECT_TRUE(presentComPorts().empty());
    EXPECT_TRUE(serialComm().empty());

    PtyPair back;
    ASSERT_TRUE(back.ok());
    // COM1 is free at this point, so a plain terminal would get 1; the gateway's identity leads it
    // back to 2.
    EXPECT_EQ(registerExtraPort(back.slavePath(), gateway), 2) << "not the lowest free number";
    EXPECT_EQ(devicePathForComPort(2), back.slavePath());
    EXPECT_EQ(presentComPorts(), std::vector<int> { 2 });

    // Another unit of the product is another device; with the first plugged in, a number of its
    // own.
    PtyPair second;
    ASSERT_TRUE(second.ok());
    // COM1 was given up with the plain terminal, and COM2 is in use by the first unit, so the
    // lowest free number is 1.
    EXPECT_EQ(registerExtraPort(second.slavePath(), otherUnit), 1);
}

namespace {

// Opens terminals until one gets `path` (the kernel gives out the lowest free number); null when
// another process holds that number.
std::unique_ptr<PtyPair> terminalAt(const std::string &path)
{
    // Pairs with the wrong path stay open until the function returns. Closing one at once would
    // let the kernel give out the same number again, and the search would not move on.
    std::vector<std::unique_ptr<PtyPair>> others;
    // A bound on the search: if the wanted number is in another process's hands, opening more
    // terminals would not bring it back.
    for (int i = 0; i < 32; ++i) {
        auto pty = std::make_unique<PtyPair>();
        if (!pty->ok())
            return nullptr;
        if (pty->slavePath() == path)
            return pty;
        others.push_back(std::move(pty));
    }
    return nullptr;
}

// One consequence of a reused terminal path, tested in isolation: the steps that lead there are
// the same for all cases and live in the parameterized test.
struct ReuseCase
{
    const char *name;
    // Checks, after the registered terminal closed and a new one took its path, that the old
    // registration no longer counts.
    void (*check)(int com, const PtyPair &successor);
};

const ReuseCase reuseCases[] = {
    { "TableShowsItAbsent",
        [](int com, const PtyPair &) {
            // The table may still list the old registration; what must not happen is that it
            // counts as present just because a terminal exists at its path again.
            for (const auto &entry : comPortTable())
                EXPECT_FALSE(entry.present && entry.comNumber == com) << entry.devicePath;
            EXPECT_TRUE(presentComPorts().empty());
        } },
    { "NumberLeadsNowhere",
        [](int com, const PtyPair &) { EXPECT_EQ(devicePathForComPort(com), std::nullopt); } },
    { "PathHasNoNumber",
        [](int, const PtyPair &successor) {
            // The path is in use again, but by a terminal that nobody registered, so it must not
            // inherit the number.
            EXPECT_EQ(comPortForDevicePath(successor.slavePath()), std::nullopt);
        } },
    { "NumberIsFreeForAnotherTerminal",
        [](int com, const PtyPair &) {
            // Opened while the successor is alive, so it has a different path and the freed number
            // cannot come from a match of paths.
            PtyPair other;
            ASSERT_TRUE(other.ok());
            EXPECT_EQ(registerExtraPort(other.slavePath()), com);
        } },
    { "SuccessorRegistersUnderTheFreedNumber",
        [](int com, const PtyPair &successor) {
            // Unlike the case before, path and number are both the old ones; the new registration
            // has to replace the stale one and make the number lead somewhere again.
            EXPECT_EQ(registerExtraPort(successor.slavePath()), com);
            EXPECT_EQ(devicePathForComPort(com), successor.slavePath());
        } },
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of its raw bytes.
void PrintTo(const ReuseCase &reuseCase, std::ostream *out)
{
    *out << reuseCase.name;
}

// Builds on the port fixture so that a case starts with fresh hives and sysfs, and adds access to
// the parameter.
class ComPortsReuseTest : public ComPortsTest, public ::testing::WithParamInterface<ReuseCase>
{
};

} // namespace

TEST_P(ComPortsReuseTest, TerminalNumberTakenByANewTerminal)
{
    int com = -1;
    std::unique_ptr<PtyPair> successor;
    // Another process may take the freed number first; then try with a fresh terminal.
    for (int round = 0; round < 20 && !successor; ++round) {
        auto registered = std::make_unique<PtyPair>();
        ASSERT_TRUE(registered->ok());
        // Overwritten in each round, so that com belongs to the terminal whose path the successor
        // finally took, not to one from a failed round.
        com = registerExtraPort(registered->slavePath());
        ASSERT_GE(com, 1);
        const std::string path = registered->slavePath();
        registered.reset(); // the emulator died without removing its port
        successor = terminalAt(path);
    }
    // Skipped rather than failed: who gets a freed terminal number depends on the whole machine,
    // not on the code under test.
    if (!successor)
        GTEST_SKIP() << "other processes kept taking the freed terminal number";
    GetParam().check(com, *successor);
}

// The prefix is left empty and the case's own name is the suffix, which therefore has to be unique
// and made of characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(, ComPortsReuseTest, ::testing::ValuesIn(reuseCases),
    [](const ::testing::TestParamInfo<ReuseCase> &info) { return std::string(info.param.name); });

TEST_F(ComPortsTest, RegistrationsStoredWithoutAStampCountWhileTheirPathExists)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Written straight into the registry with only a number and a path, as a registration without
    // a stamp. Without one there is nothing to tell a reused path by, so the existence of the path
    // decides.
    const std::pair<int, std::string> stored[]
        = { { 1, pty.slavePath() }, { 2, "/dev/no-such-terminal" } };
    for (const auto &[com, path] : stored) {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(RegistryHive::LocalMachine,
                      "SYSTEM\\Nimbrel\\ComPorts\\Extra\\COM" + std::to_string(com), key),
            RegistryStatus::Ok);
        key.setValue("PortNumber", RegistryValue::number(uint32_t(com)));
        key.setValue("DevicePath", RegistryValue::text(path));
    }
    // COM1's path exists and COM2's does not, so only the first counts.
    EXPECT_EQ(presentComPorts(), std::vector<int> { 1 });
    EXPECT_EQ(comPortForDevicePath(pty.slavePath()), 1);
    PtyPair other;
    ASSERT_TRUE(other.ok());
    // The entry stored for COM2 leads nowhere and does not block its number.
    EXPECT_EQ(registerExtraPort(other.slavePath()), 2);
}

// A port registered under a link (an emulator's fixed name) is the link's: a device plugged in
// again behind the same link is the same port, and the port goes with the link.
TEST_F(ComPortsTest, ALinkedPortStaysWhileItsLinkLeadsToADevice)
{
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(first->ok());
    const std::filesystem::path linkPath = hives.dir / "gateway";
    std::filesystem::create_symlink(first->slavePath(), linkPath);
    ASSERT_EQ(registerExtraPort(linkPath.string()), 1);

    PtyPair second; // plugged in again: the link now leads to a new terminal
    ASSERT_TRUE(second.ok());
    // The new link is made under a second name and renamed over the old one, so there is no moment
    // at which the registered path is missing.
    const std::filesystem::path staging = hives.dir / "gateway.new";
    std::filesystem::create_symlink(second.slavePath(), staging);
    std::filesystem::rename(staging, linkPath);
    // Closed only after the link has moved, so the link leads to a live terminal throughout.
    first.reset();
    EXPECT_EQ(presentComPorts(), std::vector<int> { 1 });
    // The answer is the link as registered, not the terminal behind it, so it stays the same when
    // the device behind the link changes.
    EXPECT_EQ(devicePathForComPort(1), linkPath.string());
    EXPECT_EQ(registerExtraPort(linkPath.string()), 1);

    // The second terminal is still open; with its link gone, the port is gone all the same.
    std::filesystem::remove(linkPath);
    EXPECT_TRUE(presentComPorts().empty());
}

TEST_F(ComPortsTest, ExtraPortsAvoidNumbersOfUsbDevices)
{
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW0001", "Gateway", "1-1");
    // The query makes sure the gateway has its number before it is unplugged.
    EXPECT_EQ(comPortForDevicePath("/dev/ttyUSB0"), 1);
    sysfs.unplug("ttyUSB0"); // still owns COM1
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Extra ports and USB devices draw on one set of numbers, so the absent gateway's reservation
    // counts here too.
    EXPECT_EQ(registerExtraPort(pty.slavePath()), 2);
}
