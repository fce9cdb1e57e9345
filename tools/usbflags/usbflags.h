#pragma once

#include <array>

namespace quietplug {

class CRegistry;

// The USB flags that make the system ignore the hardware serial numbers of the maker's FTDI
// devices, so that every unit of a model is the same device and keeps its COM number: the flag
// name is "IgnoreHWSerNum" + vendor id + product id, four upper-case hex digits each. In the
// order written: USB-to-serial converter, data combiner, NMEA 2000 gateway, two further devices.
inline constexpr std::array<const char *, 5> UsbFlagNames = {
    "IgnoreHWSerNum04037E10",
    "IgnoreHWSerNum04037E18",
    "IgnoreHWSerNum04037E1A",
    "IgnoreHWSerNum04037E11",
    "IgnoreHWSerNum04037E17",
};

// Sets every flag to the single byte 1, each on its own; a flag that fails is only reported and
// the next is still tried. Returns the program's exit code, which is 0 whatever happened.
int WriteUsbFlags(CRegistry &registry);

} // namespace quietplug
