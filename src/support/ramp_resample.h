// Gamma ramps between the interface's 256 entries per channel and a card's
// own size, resampled linearly, at full scale 65535. Values outside 0 .. 1
// are clamped, NaN counts as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/gamma_ramp.h"

namespace ov::ramp {

inline constexpr int kInterfaceSize = ov::kGammaRampSize;
inline constexpr double kFullScale = 65535.0;

// `size` words resampled from the interface's 256 values.
std::vector<std::uint16_t> fromInterface(const double* values, std::size_t size);
// The interface's 256 values resampled from `size` words (size > 0);
// nothing is written to a null `values`.
void toInterface(const std::uint16_t* words, std::size_t size, double* values);

}  // namespace ov::ramp
