// Calibration curves of ICC profiles (their vcgt tag), read with Little CMS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovinfo {

using Channel = std::array<double, 256>;
struct Ramp {
    Channel red{}, green{}, blue{};
};

// What a profile holds for the graphics card.
struct Calibration {
    bool present = false;  // false: the profile has no vcgt tag
    Ramp ramp;             // the curves resampled to 256 entries, 1.0 full scale; linear without a tag
    std::string form;      // how the tag gives them, e.g. "table of 3 channels x 1024 entries of 16 bits"
};

// Whether bytes are an ICC profile that Little CMS opens; "" when they are,
// else why not.
std::string whyNotAProfile(std::string_view bytes);

// Reads the calibration curves of a profile's bytes. "" on success, else
// what is wrong (no profile, a malformed vcgt tag).
std::string readCalibration(std::string_view bytes, Calibration& calibration);

// The linear ramp i/255.
Ramp linearRamp();

}  // namespace ovinfo
