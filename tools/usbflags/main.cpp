// quietplug: sets the machine's USB flags so that the maker's FTDI devices are known by vendor
// and product id alone. Prints nothing; the debugger output tells what happened.

#include "platform/version.h"
#include "tools/usbflags/registry.h"
#include "tools/usbflags/usbflags.h"

NIMBREL_DEFINE_MODULE_VERSION("1.0.0.2");

namespace {
quietplug::CRegistry theRegistry;
}

int main(int, char **)
{
    return quietplug::WriteUsbFlags(theRegistry);
}
