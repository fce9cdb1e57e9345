#pragma once

#include <cstdint>

// The gateway interface declares the node record; both libraries share that one declaration.
#include "gateway/n2kgateway.h"

inline bool sameName(const T_ADDRESSCLAIM_DATA &a, const T_ADDRESSCLAIM_DATA &b)
{
    return a.uniqueNumber == b.uniqueNumber && a.manufacturerCode == b.manufacturerCode
        && a.deviceInstance == b.deviceInstance && a.deviceFunction == b.deviceFunction
        && a.deviceClass == b.deviceClass && a.systemInstance == b.systemInstance
        && a.industryGroup == b.industryGroup;
}
