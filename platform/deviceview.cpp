// The machine hive's read-only view of the serial devices: the FTDI driver's device tree, the
// serial device map and the ports class with each driver's version, laid out as the programs
// that read them expect, built afresh from the COM port table whenever one of them is opened.
#include "platform/comports_p.h"
#include "platform/registry_p.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace platform {
namespace {

constexpr const char *PortsClassGuid = "{4d36e978-e325-11ce-bfc1-08002be10318}";
constexpr uint16_t FtdiVendor = 0x0403;

std::string comName(int comNumber)
{
    return "COM" + std::to_string(comNumber);
}

// Keeps unplugged devices too, and keeps the table's ascending COM order, which the driver key
// numbers rest on.
std::vector<ComPortEntry> ftdiPorts(const std::vector<ComPortEntry> &table)
{
    std::vector<ComPortEntry> ports;
    for (const auto &entry : table)
        if (entry.usb && entry.usb->vendorId == FtdiVendor)
            ports.push_back(entry);
    return ports;
}

// Index 3 gives the class GUID, a backslash and "0003". The remainder holds the number to four
// digits, so it fits the buffer.
std::string driverKey(size_t index)
{
    char number[8];
    std::snprintf(number, sizeof number, "%04zu", index % 10000);
    return std::string(PortsClassGuid) + "\\" + number;
}

// Without FTDI devices there is no key at all, rather than an empty one.
std::optional<VirtualKeyNode> buildFtdiBus()
{
    const auto ports = ftdiPorts(comPortTable());
    if (ports.empty())
        return std::nullopt;
    VirtualKeyNode root { "FTDIBUS", {}, {} };
    std::set<std::string> names;
    for (size_t i = 0; i < ports.size(); ++i) {
        const ComPortEntry &port = ports[i];
        std::string name = port.instanceName;
        // Each device needs a key of its own: a second port with the instance name X becomes
        // "X&2", a third "X&3".
        for (int n = 2; names.count(name); ++n)
            name = port.instanceName + "&" + std::to_string(n);
        names.insert(name);

        char hardwareId[64];
        // Product 0x7E1A gives "FTDI\COMPORT&VID_0403&PID_7E1A".
        std::snprintf(hardwareId, sizeof hardwareId, "FTDI\\COMPORT&VID_%04X&PID_%04X",
            port.usb->vendorId, port.usb->productId);
        const std::string product
            = port.usb->productString.empty() ? "USB Serial Port" : port.usb->productString;
        VirtualKeyNode &instance = root.child(name).child("0000");
        instance.set("HardwareID", RegistryValue::multiText({ hardwareId }));
        instance.set(
            "FriendlyName", RegistryValue::text(product + " (" + comName(port.comNumber) + ")"));
        // Leads a reader to the subkey that buildPortsClass fills for the same port. Both number
        // the ports by their place in ftdiPorts, so filter and order must stay the same for the
        // two.
        instance.set("Driver", RegistryValue::text(driverKey(i)));
        instance.child("Device Parameters")
            .set("PortName", RegistryValue::text(comName(port.comNumber)));
    }
    return root;
}

// Lists ports of any kind, but only those present now; with none, the key exists and is empty.
// Each value is named after the device path and holds the COM name.
std::optional<VirtualKeyNode> buildSerialComm()
{
    VirtualKeyNode root { "SERIALCOMM", {}, {} };
    for (const auto &port : comPortTable()) {
        if (!port.present)
            continue;
        std::string_view path = port.devicePath;
        if (path.rfind("/dev/", 0) == 0)
            path.remove_prefix(5);
        // "/dev/pts/3" becomes "\Device\pts\3"; a path outside /dev keeps its full text after the
        // prefix.
        std::string name = "\\Device\\";
        for (char c : path)
            name += c == '/' ? '\\' : c;
        const std::string base = name;
        // A value name already taken gets "#2", then "#3". The test uses namesEqual, the
        // registry's own comparison, and always appends to the base name, so suffixes don't pile
        // up.
        for (int n = 2; std::any_of(root.values.begin(), root.values.end(),
                 [&](const auto &v) { return namesEqual(v.first, name); });
             ++n)
            name = base + "#" + std::to_string(n);
        root.values.emplace_back(name, RegistryValue::text(comName(port.comNumber)));
    }
    return root;
}

std::optional<VirtualKeyNode> buildPortsClass()
{
    VirtualKeyNode root { PortsClassGuid, {}, {} };
    const auto ports = ftdiPorts(comPortTable());
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string key = driverKey(i);
        // The root already is the class key, so only the digits after the backslash name the
        // subkey.
        root.child(key.substr(key.find('\\') + 1))
            .set("DriverVersion", RegistryValue::text(driverVersion(ports[i].driver)));
    }
    return root;
}

} // namespace

// Only the paths and builder functions are kept for the life of the process; the contents come
// from calling a builder. The last part of each path matches the name its builder gives the root.
const std::vector<VirtualMount> &deviceViewMounts()
{
    static const std::vector<VirtualMount> mounts {
        { { "SYSTEM", "CurrentControlSet", "Enum", "FTDIBUS" }, buildFtdiBus },
        { { "HARDWARE", "DEVICEMAP", "SERIALCOMM" }, buildSerialComm },
        { { "SYSTEM", "CurrentControlSet", "Control", "Class", PortsClassGuid }, buildPortsClass },
    };
    return mounts;
}

} // namespace platform
