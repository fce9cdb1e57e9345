#pragma once

#include "gateway/interfacetable.h"

namespace pelorin {

// The objects of the flat C interface: one table for the process.
InterfaceTable &flatInterfaces();

} // namespace pelorin
