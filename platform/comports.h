#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// COM port numbers for the serial ports of this machine, kept stable in the machine hive:
// - /dev/ttyS<k> (a UART that is really there) is COM k+1;
// - a USB serial port gets the lowest free number for its USB identity (vendor, product, serial
//   number, interface) and keeps it across runs and re-plugging; when the machine hive's
//   "SYSTEM\CurrentControlSet\Control\UsbFlags" holds "IgnoreHWSerNum" + vendor + product (four
//   upper-case hex digits each), the serial number is left out, so every unit of that product
//   shares one number;
// - extra ports (pseudo-terminals of tests and emulators) are registered explicitly; one may carry
//   a USB identity, and then appears in the device view exactly as that USB device would.
// The Linux device tree is read from /sys, or from NIMBREL_SYSFS_ROOT when that is set. The
// numbers live in the machine hive under "SYSTEM\Nimbrel\ComPorts" ("Usb\<instance>" per USB
// device ever seen, "Extra\COM<n>" per registered port); every lookup rescans the device tree, so
// plugging and unplugging show at once.
namespace platform {

struct UsbIdentity
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serialNumber;
    std::string productString;
};

// Registers a pseudo-terminal (or any existing device path) as a COM port; returns its COM number
// (>= 1) or -1. Registering the same path again keeps its number and updates its identity.
// A registration is gone once its path names nothing, or, for a pseudo-terminal registered by its
// own path, another terminal than the one registered (their numbers are reused). A link counts
// while it leads to a device. Gone registrations are dropped when another port registers.
int registerExtraPort(
    const std::string &devicePath, const std::optional<UsbIdentity> &usb = std::nullopt);
bool removeExtraPort(const std::string &devicePath);

// Lookups among the ports present now.
std::optional<std::string> devicePathForComPort(int comNumber);
std::optional<int> comPortForDevicePath(const std::string &devicePath);
// The COM numbers of all ports present, ascending, each once.
std::vector<int> presentComPorts();

} // namespace platform
