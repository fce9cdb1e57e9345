#pragma once

#include "gatewaylink/gatewayprotocol.h"

#include <cstdint>
#include <vector>

namespace n2kemu {

// A further node on the emulated bus beside the weather station. Called on the emulator's thread;
// an implementation that tests inspect guards itself.
class BusNode
{
public:
    virtual ~BusNode() = default;
    virtual uint8_t address() const = 0;
    // The claim it sends when it joins the bus.
    virtual gatewaylink::N2kMessage addressClaim() const = 0;
    // A message the PC put on the bus at nowMs (the emulator's clock); answers go to out.
    virtual void onMessage(const gatewaylink::N2kMessage &message, int64_t nowMs,
        std::vector<gatewaylink::N2kMessage> &out)
        = 0;
    // Messages due by nowMs; gives the time the node next needs a call (INT64_MAX: none).
    virtual int64_t tick(int64_t nowMs, std::vector<gatewaylink::N2kMessage> &out) = 0;
};

} // namespace n2kemu
