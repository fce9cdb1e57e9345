#pragma once

#include <cstdint>

#if __has_include("gateway/n2kgateway.h")
// The gateway interface declares the record; both libraries share that one declaration.
#include "gateway/n2kgateway.h"
#else
// The identity of one node: its address and the decoded fields of its NMEA 2000 NAME.
// Two records denote the same node when the seven NAME fields are equal; the address and the
// second byte take no part.
struct T_ADDRESSCLAIM_DATA
{
    uint8_t sourceAddress = 254; // 0..251 claimed; 254 no address
    uint8_t secondByte = 0;
    uint32_t uniqueNumber = 0; // 21 bits
    uint16_t manufacturerCode = 0; // 11 bits
    uint8_t deviceInstance = 0;
    uint8_t deviceFunction = 0;
    uint8_t deviceClass = 0; // 7 bits
    uint8_t systemInstance = 0; // 4 bits
    uint8_t industryGroup = 0; // 3 bits
};
static_assert(sizeof(T_ADDRESSCLAIM_DATA) == 16);
#endif

inline bool sameName(const T_ADDRESSCLAIM_DATA &a, const T_ADDRESSCLAIM_DATA &b)
{
    return a.uniqueNumber == b.uniqueNumber && a.manufacturerCode == b.manufacturerCode
        && a.deviceInstance == b.deviceInstance && a.deviceFunction == b.deviceFunction
        && a.deviceClass == b.deviceClass && a.systemInstance == b.systemInstance
        && a.industryGroup == b.industryGroup;
}
