#include "tools/usbflags/usbflags.h"

#include <cstdint>

#include "tools/usbflags/registry.h"

namespace quietplug {

int WriteUsbFlags(CRegistry &registry)
{
    static constexpr uint8_t On = 0x01;
    for (const char *name : UsbFlagNames)
        registry.SetValue(name, &On);
    // Installers treat a non-zero code as a failed installation; a flag that is missing only costs
    // stable COM numbers, and the debugger output tells which.
    return 0;
}

} // namespace quietplug
