// A test plug-in: proves that a library loaded by file name shares the host's platform layer.
#include "platform/event.h"
#include "platform/version.h"

NIMBREL_DEFINE_MODULE_VERSION("2.1.7.0");

extern "C" __attribute__((visibility("default"))) int Create_something()
{
    return 4242;
}

extern "C" __attribute__((visibility("default"))) void Signal_something(platform::Event *event)
{
    event->set();
}
