// The plug-in's entry: the factory the station library finds by name, and the driver object
// bound to the platform and to the gateway link.

#include "gateway/gatewaylinkbinding.h"
#include "gateway/n2kpelorin.h"
#include "gateway/pelorinhost.h"

#include <new>

Cn2kPelorin::Cn2kPelorin()
    : Cn2kPelorin(pelorin::makeGatewayLinkBinding(), pelorin::makePlatformHost())
{
}

extern "C" __attribute__((visibility("default"))) Cn2kGateway *Create_n2kGateway()
{
    try {
        return new Cn2kPelorin();
    } catch (...) {
        return nullptr;
    }
}
