#pragma once

#include "gateway/vendorlink.h"

#include <memory>

namespace pelorin {

// The vendor link over our gateway link library (gatewaylink/).
std::unique_ptr<VendorLink> makeGatewayLinkBinding();

} // namespace pelorin
