// ICC profiles for the tests of calibration curves, written with Little CMS:
// an sRGB profile with a vcgt tag of given bytes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <lcms2.h>

namespace ov::test {

inline void putBe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

// A vcgt tag of the table form: channels x entries values of size bytes,
// channel after channel.
inline std::vector<std::uint8_t> vcgtTable(unsigned channels, unsigned entries, unsigned size,
                                           const std::vector<unsigned>& values) {
    std::vector<std::uint8_t> tag = {'v', 'c', 'g', 't', 0, 0, 0, 0};
    putBe(tag, 0, 4);
    putBe(tag, channels, 2);
    putBe(tag, entries, 2);
    putBe(tag, size, 2);
    for (unsigned v : values) putBe(tag, v, static_cast<int>(size));
    return tag;
}

// A vcgt tag of the formula form: gamma, minimum, maximum for red, green, blue.
inline std::vector<std::uint8_t> vcgtFormula(const std::array<double, 9>& terms) {
    std::vector<std::uint8_t> tag = {'v', 'c', 'g', 't', 0, 0, 0, 0};
    putBe(tag, 1, 4);
    for (double t : terms) putBe(tag, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(t * 65536.0))), 4);
    return tag;
}

// The bytes of an sRGB display profile, with the vcgt tag given (none when empty).
inline std::string profileWithVcgt(const std::vector<std::uint8_t>& vcgt) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!vcgt.empty())
        cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x76636774), vcgt.data(),
                       static_cast<cmsUInt32Number>(vcgt.size()));
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace ov::test
