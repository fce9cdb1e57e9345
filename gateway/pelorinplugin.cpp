// The plug-in's entry: the factory the station library finds by name, and the driver object
// bound to the platform and to the gateway link.

#include "gateway/gatewaylinkbinding.h"
#include "gateway/n2kpelorin.h"
#include "gateway/pelorincounts.h"
#include "gateway/pelorinflat.h"
#include "gateway/pelorinflat_p.h"
#include "gateway/pelorinhost.h"

#include "platform/buildversion.h"
#include "platform/version.h"

#include <new>

NIMBREL_DEFINE_MODULE_VERSION(NIMBREL_PRODUCT_VERSION);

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

int CreateIF()
{
    return pelorin::flatInterfaces().create([] { return new Cn2kPelorin(); });
}

extern "C" __attribute__((visibility("default"))) int PelorinReceiveCounts(
    int comPort, PelorinReceiveCounts *counts)
{
    pelorin::ReceiveCounts found;
    if (!counts || !Cn2kPelorin::ReceiveCountsOfPort(comPort, &found))
        return -1;
    *counts = { found.messages, found.linkDropped, found.badFrames, found.malformed,
        found.discardedBytes, found.ringDropped, found.portLost ? 1 : 0 };
    return 0;
}
