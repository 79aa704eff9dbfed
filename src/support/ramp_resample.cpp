/*
 * Converts gamma ramps in both directions by walking the target's entries, mapping each to a
 * fractional source position and blending the two neighbours there. First and last entries map
 * onto each other. Only the path to words clamps and rounds; the way back just divides by full
 * scale.
 */
#include "support/ramp_resample.h"

#include <cmath>

namespace ov::ramp {

namespace {

// The value at position `at` (0 .. size-1) of a list, linear between entries.
template <typename Value>
double interpolate(const Value* values, std::size_t size, double at) {
    if (size == 1) return static_cast<double>(values[0]);
    const auto low = static_cast<std::size_t>(std::floor(at));
    // At the last entry there is no right neighbour to read.
    if (low + 1 >= size) return static_cast<double>(values[size - 1]);
    const double fraction = at - static_cast<double>(low);
    // On an entry exactly, its neighbour does not count (not even a NaN).
    if (fraction == 0.0) return static_cast<double>(values[low]);
    return static_cast<double>(values[low]) * (1.0 - fraction) + static_cast<double>(values[low + 1]) * fraction;
}

std::uint16_t toWord(double value) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return 0xFFFF;
    return static_cast<std::uint16_t>(std::lround(value * kFullScale));
}

}  // namespace

std::vector<std::uint16_t> fromInterface(const double* values, std::size_t size) {
    std::vector<std::uint16_t> words(size);
    for (std::size_t j = 0; j < size; ++j) {
        // For size 3, j = 1 gives 1 * 255 / 2 = 127.5, the mean of entries 127 and 128. Size 1
        // would divide by zero, so it takes entry 0.
        const double at =
            size == 1 ? 0.0 : static_cast<double>(j) * (kInterfaceSize - 1) / static_cast<double>(size - 1);
        words[j] = toWord(interpolate(values, kInterfaceSize, at));
    }
    return words;
}

void toInterface(const std::uint16_t* words, std::size_t size, double* values) {
    // A size of 0 would wrap in size - 1.
    if (!values || size == 0) return;
    for (int i = 0; i < kInterfaceSize; ++i) {
        const double at = static_cast<double>(i) * static_cast<double>(size - 1) / (kInterfaceSize - 1);
        values[i] = interpolate(words, size, at) / kFullScale;
    }
}

}  // namespace ov::ramp
