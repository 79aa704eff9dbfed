// Any bytes through the calibration EDID decode: it must read nothing
// outside the bytes given (AddressSanitizer), and what it reports must hold
// together: one entry per whole block, timings with an active area, a
// native timing that is one of them, luminances that are numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "edid_decode/edid_decode.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// An absent value passes; NaN and infinity fail the isfinite test.
void checkLuminance(const std::optional<double>& value) {
    check(!value || (std::isfinite(*value) && *value >= 0), "a luminance is a finite number, not negative");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace dec = ov::edid_decode;
    // No input is turned away beforehand, so the decode also meets empty, short and oversized
    // data.
    const dec::Decode d = dec::decode(data, size);
    // A partial block at the end does not count and 256 is the most: 300 bytes make 2 blocks,
    // 40000 bytes make 256 rather than 312.
    const std::size_t blocks = size / 128 > 256 ? 256 : size / 128;
    check(d.complete == (size >= 128), "complete means a whole base block");
    check(d.blocks.size() == blocks, "one entry per whole block");
    // With no block at all the result is 0; subtracting 1 from an unsigned 0 would wrap to a huge
    // number.
    check(d.extensionsPresent == (blocks ? blocks - 1 : 0), "present extensions are the blocks after the base");
    for (const dec::Block& b : d.blocks) check(!b.kind.empty(), "every block has a kind");
    // Starts true when there is no native timing, as there is then nothing to find in the list.
    bool nativeListed = !d.nativeTiming;
    for (const dec::Timing& t : d.timings) {
        check(t.width > 0 && t.height > 0, "a timing has an active area");
        // The sign is tested before the cast, which would turn a negative block into a large
        // number.
        check(t.block >= 0 && static_cast<std::size_t>(t.block) < blocks, "a timing lies in a block");
        check(std::isfinite(t.refreshHz) && t.refreshHz > 0, "a refresh rate is a positive number");
        // A match needs the same size, block and source; the refresh rate is not compared.
        if (d.nativeTiming && d.nativeTiming->width == t.width && d.nativeTiming->height == t.height &&
            d.nativeTiming->block == t.block && d.nativeTiming->source == t.source)
            nativeListed = true;
    }
    // Can only be judged after the loop, and fails when a native timing is reported beside an
    // empty list.
    check(nativeListed, "the native timing is one of the timings");
    for (const dec::HdrStaticMetadata& h : d.hdr) {
        checkLuminance(h.maxLuminance);
        checkLuminance(h.maxFrameAverageLuminance);
        checkLuminance(h.minLuminance);
    }
    for (const dec::DisplayParameters& p : d.displayParameters) {
        checkLuminance(p.maxLuminanceFull);
        checkLuminance(p.maxLuminance10Percent);
        checkLuminance(p.minLuminance);
    }
    // A place counts from 0, so six bits reach 63, while a number of tiles may be 64; hence < for
    // the one and <= for the other.
    for (const dec::TileTopology& t : d.tiles)
        check(t.horizontalLocation < 64 && t.verticalLocation < 64 && t.horizontalTiles <= 64 && t.verticalTiles <= 64,
              "tile counts and places fit their six bits");
    return 0;
}
