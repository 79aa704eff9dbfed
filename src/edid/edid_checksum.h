// The EDID checksum: every 128-byte block, and a DisplayID section within
// one, sums to 0 modulo 256. One sum for the parser and ovinfo's decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edid/edid_fields.h"

namespace ov::edid {

// The sum of n bytes modulo 256, sixteen lanes at a time. Byte arithmetic
// wraps exactly as the checksum does, which lets the compiler add whole
// vectors. The last bytes, fewer than sixteen, are added as the last
// sixteen with those already added masked out.
inline std::uint8_t byteSum(const std::uint8_t* data, std::size_t n) {
    constexpr std::size_t kLanes = 16;
    // kLastBytes + t: a mask of sixteen bytes that keeps the last t.
    static constexpr std::uint8_t kLastBytes[2 * kLanes] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                            0,    0,    0,    0,    0,    0,    0,    0,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = static_cast<std::uint8_t>(lanes[k] + data[i + k]);
    std::uint8_t sum = 0;
    if (const std::size_t t = n - i; t > 0 && n >= kLanes) {
        const std::uint8_t* last = data + n - kLanes;
        const std::uint8_t* mask = kLastBytes + t;
        for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = static_cast<std::uint8_t>(lanes[k] + (last[k] & mask[k]));
        i = n;
    }
    for (std::size_t k = 0; k < kLanes; ++k) sum = static_cast<std::uint8_t>(sum + lanes[k]);
    for (; i < n; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

// Whether a block's 128 bytes sum to zero. Over a length known to the
// compiler and unrolled whole: eight vector additions, no loop.
inline bool blockSumsToZero(const std::uint8_t* block) {
    std::uint8_t sum = 0;
#pragma GCC unroll 128
    for (std::size_t i = 0; i < kBlockLength; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    return sum == 0;
}

// The value the block's checksum byte must have for the block to sum to zero.
inline std::uint8_t expectedChecksum(const std::uint8_t* block) {
    return static_cast<std::uint8_t>(0u - byteSum(block, kChecksum));
}

}  // namespace ov::edid
