#pragma once
// What the emulated gateway calls itself. Tests that store a gateway's identity, as a run of the
// program on the emulator leaves it, take it from here; scripts ask the emulator (--identity).
// The texts are made up for the emulator and name no real product.

#include <cstdint>

namespace n2kemu {

inline constexpr const char *kGatewayModelId = "NVG-7";
// The model version, which the driver reports as the part number (up to a comma).
inline constexpr const char *kGatewayPartNumber = "NVG-7-USB";
inline constexpr std::uint32_t kGatewaySerialNumber = 1234567;
inline constexpr const char *kGatewaySerialCode = "1234567"; // the number as text

} // namespace n2kemu
