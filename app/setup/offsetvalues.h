#pragma once

#include "app/common/utilityconvert.h"

#include <cstdint>

// Offsets travel as whole thousandths of their unit (millimetres, thousandths of a degree), kept
// at hundredths; 999999 stands for no value. Temperature offsets are differences, so their
// conversions leave out the 32-degree shift.
namespace offsetvalues {

inline constexpr int32_t kNoValue = 999999;

// The nearest multiple of ten, halves away from zero.
inline int32_t RoundOffset(int32_t value)
{
    return CUtilityConvert::RoundToTens(value);
}
inline int32_t DeltaCToF(int32_t value)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) * 90 / 50);
}
inline int32_t DeltaFToC(int32_t value)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) * 5 / 9);
}

} // namespace offsetvalues
