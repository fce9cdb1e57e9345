#pragma once

#include "platform/comports.h"

#include <string>
#include <vector>

namespace platform {

// One COM number of the machine. USB devices seen before but unplugged now stay in the table
// (not present), as the system's device list keeps them.
struct ComPortEntry
{
    int comNumber = 0;
    std::string devicePath;
    bool present = false;
    std::optional<UsbIdentity> usb;
    // The device's instance name, e.g. "VID_0403+PID_7E1A+GW1234A"; empty without a USB identity.
    std::string instanceName;
    std::string driver; // kernel driver, e.g. "ftdi_sio"
};

// Scans the device tree, gives new USB devices their numbers (stored in the machine hive) and
// returns every known port in ascending COM order.
std::vector<ComPortEntry> comPortTable();

// Version text of a kernel driver: the module's version, else the kernel release.
std::string driverVersion(const std::string &driver);

} // namespace platform
