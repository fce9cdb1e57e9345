#pragma once

#include <cstdint>

// The one-second tick of the calibration and averaging wizards.
inline constexpr uint32_t IDT_WIZARD = 1100;
inline constexpr int kWizardTickMs = 1000;
