#pragma once

#include "stationif/wxregistry.h"

#include <cstdint>

// The program's debug flag: set unless the program-wide value "Debug" exists and is 0.
inline bool orientationDebug()
{
    CWxRegistry registry;
    int32_t value = 1;
    return !registry.ReadNumber("", "Debug", value, -1) || value != 0;
}
