// The rule that fixes the full scale of the system's gamma ramp words by
// its build number. Header-only, so that tools which reach the library
// through its exported functions apply the same rule.
#pragma once

#include <cstdint>

namespace ov::color {

// Builds from 22000 on take words up to 65535 as full scale; earlier builds,
// and systems whose version cannot be read, 65280.
inline constexpr std::uint32_t kFirstBuildWithFullWords = 22000u;
inline constexpr double kGammaFullScaleFullWords = 65535.0;
inline constexpr double kGammaFullScaleDefault = 65280.0;

constexpr double gammaFullScaleOfBuild(std::uint32_t build) {
    return build >= kFirstBuildWithFullWords ? kGammaFullScaleFullWords : kGammaFullScaleDefault;
}

}  // namespace ov::color
