/*
 * Checks how CWxInterface lists serial ports and sorts USB devices into gateways, combiners and
 * converters. The fixture gives each of its tests temporary registry hives and a fake sysfs.
 * Devices come either from simulated USB adapters or from registry keys written by hand below a
 * test root, and the queries are then compared with what was set up. The baud rate test at the end
 * needs none of this.
 */
#include "stationif/wxinterface.h"

#include "platform/comports.h"
#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"

#include "hivehelpers.h"
#include "testinterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::RegistryValue;

// Makes the root key of the device search public, so that a test can point it at its own tree.
class PortInterface : public TestInterface
{
public:
    using CWxInterface::m_ftdiRootKey;
};

class SerialPorts : public testing::Test
{
protected:
    std::vector<int> ports()
    {
        // The buffer starts at MaxPorts entries and is cut to the count GetPorts returns, so
        // comparisons see only reported ports.
        std::vector<int> out(CWxInterface::MaxPorts);
        out.resize(size_t(wx.GetPorts(out.data())));
        return out;
    }
    // A device key of our own tree: its values, and the port subkey when portName is given.
    void device(const std::string &name, const std::string &friendly, const std::string &hardware,
        const std::string &portName)
    {
        const std::string key = "TEST\\FTDIBUS\\" + name + "\\0000";
        // An empty argument leaves its value out altogether instead of storing an empty text.
        if (!hardware.empty())
            hivehelpers::store(
                hivehelpers::Machine, key, "HardwareID", RegistryValue::multiText({ hardware }));
        if (!friendly.empty())
            hivehelpers::store(
                hivehelpers::Machine, key, "FriendlyName", RegistryValue::text(friendly));
        if (!portName.empty())
            hivehelpers::store(hivehelpers::Machine, key + "\\Device Parameters", "PortName",
                RegistryValue::text(portName));
        else
            hivehelpers::createKey(hivehelpers::Machine, key);
    }

    // Must stay ahead of sysfs, which is constructed from it.
    testsupport::TempHives hives;
    testsupport::FakeSysfs sysfs { hives.sysfs() };
    PortInterface wx;
};

TEST_F(SerialPorts, DeviceTreeClassifiesTheMakersDevices)
{
    sysfs.addUart(2); // COM3
    sysfs.addUart(9); // COM10
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "G1", "NMEA 2000 Gateway", "1-1");
    sysfs.addUsbSerial("ttyUSB1", 0x0403, 0x7E18, "C1", "Data Combiner", "1-2");
    sysfs.addUsbSerial("ttyUSB2", 0x0403, 0x7E10, "V1", "Converter", "1-3");
    const auto gateway = platform::comPortForDevicePath("/dev/ttyUSB0");
    const auto combiner = platform::comPortForDevicePath("/dev/ttyUSB1");
    const auto converter = platform::comPortForDevicePath("/dev/ttyUSB2");
    ASSERT_TRUE(gateway && combiner && converter);

    // The two UARTs do not count, only the three USB devices.
    EXPECT_EQ(wx.PortsInRegistry(), 3);
    EXPECT_TRUE(wx.IsGatewayPort(*gateway));
    EXPECT_TRUE(wx.IsCombinerPort(*combiner));
    EXPECT_FALSE(wx.IsGatewayPort(*combiner));
    EXPECT_TRUE(wx.IsConverterPort(*converter));
    EXPECT_TRUE(wx.IsPortInRegistry(*converter));
    EXPECT_FALSE(wx.IsPortInRegistry(3));
    EXPECT_FALSE(wx.IsPortInRegistry(0));

    // Every port but the gateway, ascending.
    std::vector<int> expected { 3, 10, *combiner, *converter };
    // The USB port numbers are looked up at run time, so their place among 3 and 10 is not known
    // beforehand.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ports(), expected);
}

TEST_F(SerialPorts, WithoutADeviceTreeEveryQueryLooksAgain)
{
    sysfs.addUart(0);
    // Both queries run before the converter exists, so a remembered empty result would fail the
    // check at the end.
    EXPECT_EQ(wx.PortsInRegistry(), 0);
    EXPECT_FALSE(wx.IsCombinerPort(1));
    // A converter plugged in now is seen by the next query.
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E10, "V1", "Converter", "1-1");
    const auto converter = platform::comPortForDevicePath("/dev/ttyUSB0");
    ASSERT_TRUE(converter);
    EXPECT_TRUE(wx.IsConverterPort(*converter));
}

TEST_F(SerialPorts, FriendlyNameAndHardwareIdRules)
{
    wx.m_ftdiRootKey = "TEST\\FTDIBUS";
    device("A", "Gateway", "", "COM7");
    // The name says gateway and the hardware id says combiner; the name wins.
    device("B", "NMEA 2000 gateway (COM8)", "FTDI\\COMPORT&VID_0403&PID_7E18", "COM8");
    device("C", "", "ftdi\\comport&vid_0403&pid_7e18", "COM9");
    device("D", "", "FTDI\\COMPORT&VID_0403&PID_7E10", ""); // no port: passes its kind on
    device("E", "", "", "COM11");
    device("F", "", "", "COM5X"); // not a number: COM5
    device("G", "", "", "COMX"); // no port number: ignored
    // A, B, C, E and F count; D has no port name and G no number.
    EXPECT_EQ(wx.PortsInRegistry(), 5);
    EXPECT_TRUE(wx.IsGatewayPort(7));
    EXPECT_TRUE(wx.IsGatewayPort(8));
    EXPECT_FALSE(wx.IsCombinerPort(8)); // one flag, by priority
    EXPECT_TRUE(wx.IsCombinerPort(9));
    // E stores nothing but its port, so its kind can only come from D before it.
    EXPECT_TRUE(wx.IsConverterPort(11));
    EXPECT_TRUE(wx.IsPortInRegistry(5));
}

TEST(SerialBauds, TheSixRates)
{
    int bauds[6] = {};
    EXPECT_EQ(CWxInterface::GetBauds(bauds, 1), 6);
    EXPECT_EQ(bauds[0], 4800);
    EXPECT_EQ(bauds[5], 115200);
}

} // namespace
