/*
 * Turns raw EDID bytes into a Decode record of modes, limits, capabilities and a per-block
 * checksum report. decode() splits the input into fixed-size blocks, runs decodeBase on the first
 * and picks a decoder for each extension by its tag; block types without a decoder are only
 * listed. The decoders share one Decode, appending to its lists, so the order of blocks is the
 * order of results. The base block has to go first: its version and revision select rules used
 * later, and its timings lead the list from which the native one is chosen. Slots judged to be
 * filler give nullopt and are left out.
 */
#include "edid_decode/edid_decode.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "edid/edid_checksum.h"
#include "edid/edid_fields.h"

namespace ov::edid_decode {

namespace {

using namespace ov::edid;

// A detailed timing below 10 MHz is no display mode: slots filled with 01
// bytes or other filler read as one.
constexpr double kMinPixelClockKHz = 10000;

// Bits per primary by the 3-bit code of EDID 1.4 and DisplayID 2.0 (0: undefined).
constexpr unsigned kBitDepths[8] = {0, 6, 8, 10, 12, 14, 16, 0};

// Established Timings I and II, bit 7 of byte 23h first; the modes the
// standard names (1024 x 768 at 87 Hz is interlaced).
constexpr Mode kEstablishedModes[17] = {
    {720, 400, false, 70},   {720, 400, false, 88},   {640, 480, false, 60},   {640, 480, false, 67},
    {640, 480, false, 72},   {640, 480, false, 75},   {800, 600, false, 56},   {800, 600, false, 60},
    {800, 600, false, 72},   {800, 600, false, 75},   {832, 624, false, 75},   {1024, 768, true, 87},
    {1024, 768, false, 60},  {1024, 768, false, 70},  {1024, 768, false, 75},  {1280, 1024, false, 75},
    {1152, 870, false, 75},
};

// Established Timings III, bit 7 of its first byte first (VESA DMT modes;
// the reduced-blanking forms are separate bits of the same size and rate).
constexpr Mode kEstablishedModesIII[44] = {
    {640, 350, false, 85},   {640, 400, false, 85},   {720, 400, false, 85},   {640, 480, false, 85},
    {848, 480, false, 60},   {800, 600, false, 85},   {1024, 768, false, 85},  {1152, 864, false, 75},
    {1280, 768, false, 60},  {1280, 768, false, 60},  {1280, 768, false, 75},  {1280, 768, false, 85},
    {1280, 960, false, 60},  {1280, 960, false, 85},  {1280, 1024, false, 60}, {1280, 1024, false, 85},
    {1360, 768, false, 60},  {1440, 900, false, 60},  {1440, 900, false, 60},  {1440, 900, false, 75},
    {1440, 900, false, 85},  {1400, 1050, false, 60}, {1400, 1050, false, 60}, {1400, 1050, false, 75},
    {1400, 1050, false, 85}, {1680, 1050, false, 60}, {1680, 1050, false, 60}, {1680, 1050, false, 75},
    {1680, 1050, false, 85}, {1600, 1200, false, 60}, {1600, 1200, false, 65}, {1600, 1200, false, 70},
    {1600, 1200, false, 75}, {1600, 1200, false, 85}, {1792, 1344, false, 60}, {1792, 1344, false, 75},
    {1856, 1392, false, 60}, {1856, 1392, false, 75}, {1920, 1200, false, 60}, {1920, 1200, false, 60},
    {1920, 1200, false, 75}, {1920, 1200, false, 85}, {1920, 1440, false, 60}, {1920, 1440, false, 75},
};

// The video formats of CTA-861 by video identification code: the active
// pixels (those of a pixel-repeated format counted as sent), a frame's
// lines, the nominal rate and the picture aspect ratio.
struct VideoFormat {
    std::uint16_t width;
    std::uint16_t height;
    bool interlaced;
    // For an interlaced format this is the field rate: code 5 is 1920 x 1080 interlaced at 60
    // fields a second.
    std::uint16_t refreshHz;
    // 0 to 3; videoCodes indexes the name table with it unchecked, so a new ratio needs its name
    // added there too.
    std::uint8_t aspect;  // into kPictureAspects
};
// The order is fixed by the aspect numbers in the two format tables; append new ratios, never
// reorder.
constexpr const char* kPictureAspects[4] = {"4:3", "16:9", "64:27", "256:135"};
// Codes 128 to 192 have no row, which is why the formats are split over two tables, the second
// counted from this code.
constexpr unsigned kFirstHighVic = 193;
// The index is the code itself, so rows have to stay in code order and the dummy row 0 has to stay
// in place. Code 16, for example, is row 16: 1920 x 1080 progressive at 60 Hz, 16:9.
constexpr VideoFormat kVideoFormats[] = {
    {0, 0, false, 0, 0},  // 0 is no code
    {640, 480, false, 60, 0},    {720, 480, false, 60, 0},    {720, 480, false, 60, 1},    {1280, 720, false, 60, 1},
    {1920, 1080, true, 60, 1},   {1440, 480, true, 60, 0},    {1440, 480, true, 60, 1},    {1440, 240, false, 60, 0},
    {1440, 240, false, 60, 1},   {2880, 480, true, 60, 0},    {2880, 480, true, 60, 1},    {2880, 240, false, 60, 0},
    {2880, 240, false, 60, 1},   {1440, 480, false, 60, 0},   {1440, 480, false, 60, 1},   {1920, 1080, false, 60, 1},
    {720, 576, false, 50, 0},    {720, 576, false, 50, 1},    {1280, 720, false, 50, 1},   {1920, 1080, true, 50, 1},
    {1440, 576, true, 50, 0},    {1440, 576, true, 50, 1},    {1440, 288, false, 50, 0},   {1440, 288, false, 50, 1},
    {2880, 576, true, 50, 0},    {2880, 576, true, 50, 1},    {2880, 288, false, 50, 0},   {2880, 288, false, 50, 1},
    {1440, 576, false, 50, 0},   {1440, 576, false, 50, 1},   {1920, 1080, false, 50, 1},  {1920, 1080, false, 24, 1},
    {1920, 1080, false, 25, 1},  {1920, 1080, false, 30, 1},  {2880, 480, false, 60, 0},   {2880, 480, false, 60, 1},
    {2880, 576, false, 50, 0},   {2880, 576, false, 50, 1},   {1920, 1080, true, 50, 1},   {1920, 1080, true, 100, 1},
    {1280, 720, false, 100, 1},  {720, 576, false, 100, 0},   {720, 576, false, 100, 1},   {1440, 576, true, 100, 0},
    {1440, 576, true, 100, 1},   {1920, 1080, true, 120, 1},  {1280, 720, false, 120, 1},  {720, 480, false, 120, 0},
    {720, 480, false, 120, 1},   {1440, 480, true, 120, 0},   {1440, 480, true, 120, 1},   {720, 576, false, 200, 0},
    {720, 576, false, 200, 1},   {1440, 576, true, 200, 0},   {1440, 576, true, 200, 1},   {720, 480, false, 240, 0},
    {720, 480, false, 240, 1},   {1440, 480, true, 240, 0},   {1440, 480, true, 240, 1},   {1280, 720, false, 24, 1},
    {1280, 720, false, 25, 1},   {1280, 720, false, 30, 1},   {1920, 1080, false, 120, 1}, {1920, 1080, false, 100, 1},
    {1280, 720, false, 24, 2},   {1280, 720, false, 25, 2},   {1280, 720, false, 30, 2},   {1280, 720, false, 50, 2},
    {1280, 720, false, 60, 2},   {1280, 720, false, 100, 2},  {1280, 720, false, 120, 2},  {1920, 1080, false, 24, 2},
    {1920, 1080, false, 25, 2},  {1920, 1080, false, 30, 2},  {1920, 1080, false, 50, 2},  {1920, 1080, false, 60, 2},
    {1920, 1080, false, 100, 2}, {1920, 1080, false, 120, 2}, {1680, 720, false, 24, 2},   {1680, 720, false, 25, 2},
    {1680, 720, false, 30, 2},   {1680, 720, false, 50, 2},   {1680, 720, false, 60, 2},   {1680, 720, false, 100, 2},
    {1680, 720, false, 120, 2},  {2560, 1080, false, 24, 2},  {2560, 1080, false, 25, 2},  {2560, 1080, false, 30, 2},
    {2560, 1080, false, 50, 2},  {2560, 1080, false, 60, 2},  {2560, 1080, false, 100, 2}, {2560, 1080, false, 120, 2},
    {3840, 2160, false, 24, 1},  {3840, 2160, false, 25, 1},  {3840, 2160, false, 30, 1},  {3840, 2160, false, 50, 1},
    {3840, 2160, false, 60, 1},  {4096, 2160, false, 24, 3},  {4096, 2160, false, 25, 3},  {4096, 2160, false, 30, 3},
    {4096, 2160, false, 50, 3},  {4096, 2160, false, 60, 3},  {3840, 2160, false, 24, 2},  {3840, 2160, false, 25, 2},
    {3840, 2160, false, 30, 2},  {3840, 2160, false, 50, 2},  {3840, 2160, false, 60, 2},  {1280, 720, false, 48, 1},
    {1280, 720, false, 48, 2},   {1680, 720, false, 48, 2},   {1920, 1080, false, 48, 1},  {1920, 1080, false, 48, 2},
    {2560, 1080, false, 48, 2},  {3840, 2160, false, 48, 1},  {4096, 2160, false, 48, 3},  {3840, 2160, false, 48, 2},
    {3840, 2160, false, 100, 1}, {3840, 2160, false, 120, 1}, {3840, 2160, false, 100, 2}, {3840, 2160, false, 120, 2},
    {5120, 2160, false, 24, 2},  {5120, 2160, false, 25, 2},  {5120, 2160, false, 30, 2},  {5120, 2160, false, 48, 2},
    {5120, 2160, false, 50, 2},  {5120, 2160, false, 60, 2},  {5120, 2160, false, 100, 2},
};
// Row 0 is code 193 and the last row, 26, is code 219.
constexpr VideoFormat kHighVideoFormats[] = {  // from code 193
    {5120, 2160, false, 120, 2}, {7680, 4320, false, 24, 1},  {7680, 4320, false, 25, 1},  {7680, 4320, false, 30, 1},
    {7680, 4320, false, 48, 1},  {7680, 4320, false, 50, 1},  {7680, 4320, false, 60, 1},  {7680, 4320, false, 100, 1},
    {7680, 4320, false, 120, 1}, {7680, 4320, false, 24, 2},  {7680, 4320, false, 25, 2},  {7680, 4320, false, 30, 2},
    {7680, 4320, false, 48, 2},  {7680, 4320, false, 50, 2},  {7680, 4320, false, 60, 2},  {7680, 4320, false, 100, 2},
    {7680, 4320, false, 120, 2}, {10240, 4320, false, 24, 2}, {10240, 4320, false, 25, 2}, {10240, 4320, false, 30, 2},
    {10240, 4320, false, 48, 2}, {10240, 4320, false, 50, 2}, {10240, 4320, false, 60, 2}, {10240, 4320, false, 100, 2},
    {10240, 4320, false, 120, 2}, {4096, 2160, false, 100, 3}, {4096, 2160, false, 120, 3},
};
// A row lost or added by mistake would shift the meaning of each code after it; the counts catch
// that at compile time, though not two rows that were swapped.
static_assert(std::size(kVideoFormats) == 128 && std::size(kHighVideoFormats) == 27);

// The format of a code, or null for one the table does not hold.
const VideoFormat* videoFormat(unsigned vic) {
    // Code 0 is turned away here, so the dummy row is never handed out.
    if (vic > 0 && vic < std::size(kVideoFormats)) return &kVideoFormats[vic];
    // The lower bound is tested first because the subtraction is unsigned: a code below 193 would
    // wrap to a huge number.
    if (vic >= kFirstHighVic && vic - kFirstHighVic < std::size(kHighVideoFormats))
        return &kHighVideoFormats[vic - kFirstHighVic];
    // Reached for 0, 128 to 192, and 220 upwards.
    return nullptr;
}

// Builds the value byte by byte, so it needs no alignment and gives the same result on any host
// byte order. Two bytes have to be readable at p.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A twelve-bit size: a low byte and the upper or lower nibble of another.
unsigned upperTwelve(const std::uint8_t* d, std::size_t low, std::size_t high) {
    // Two sizes share the high byte. With active low byte 80h, blanking low byte 18h and shared
    // byte 71h, this function gives 780h = 1920 for the active part, and lowerTwelve gives 118h =
    // 280 for the blanking.
    return d[low] | (d[high] >> kAddressableHighShift) << kAddressableLowBits;
}
unsigned lowerTwelve(const std::uint8_t* d, std::size_t low, std::size_t high) {
    return d[low] | (d[high] & 0x0Fu) << kAddressableLowBits;
}

std::string hexTag(unsigned tag) {
    char text[8];
    // The mask holds the number to two digits, so the text takes five bytes with its terminator
    // and fits the buffer.
    std::snprintf(text, sizeof text, "0x%02x", tag & 0xFFu);
    return text;
}

// Gives a display name only; whether a block's contents are decoded is decided separately in
// decode(). An unlisted tag keeps its number in the text, such as "unknown 0x99".
std::string extensionKind(std::uint8_t tag) {
    switch (tag) {
    case kExtensionTagCta: return "CTA-861";
    case kExtensionTagVideoTiming: return "Video Timing";
    case kExtensionTagEdid20: return "EDID 2.0";
    case kExtensionTagColourInformation: return "Colour Information";
    case kExtensionTagDisplayInformation: return "Display Information";
    case kExtensionTagLocalizedString: return "Localized String";
    case kExtensionTagMicrodisplayInterface: return "Microdisplay Interface";
    case kExtensionTagDisplayId: return "DisplayID";
    case kExtensionTagTransferCharacteristics1:
    case kExtensionTagTransferCharacteristics2:
    case kExtensionTagTransferCharacteristics3: return "Display Transfer Characteristics";
    case kExtensionTagBlockMap: return "Block Map";
    case kExtensionTagManufacturer: return "Manufacturer-Specific";
    default: return "unknown " + hexTag(tag);
    }
}

// A descriptor's text: up to the line feed that ends it, trailing padding removed.
std::string descriptorText(const std::uint8_t* d) {
    std::string text;
    // Text that fills the whole field has no line feed, so the length of the field ends the loop
    // as well.
    for (std::size_t i = 0; i < kDisplayDescriptorDataLength; ++i) {
        std::uint8_t c = d[kDisplayDescriptorData + i];
        if (c == kDisplayDescriptorTextEnd) break;
        // Bytes are copied as they are, without a check for printable characters; a caller that
        // prints the text has to expect control characters or values above 7Fh.
        text += static_cast<char>(c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// An 18-byte detailed timing; nullopt for filler: a clock below any display
// mode's, one byte repeated over the slot (01 or space fills), an active
// area with a zero side.
std::optional<Timing> detailedTiming(const std::uint8_t* d, TimingSource source, int block) {
    // The raw clock counts units of 10 kHz: 14850 is 148500 kHz, or 148.5 MHz.
    const double clockKHz = le16(d + kPixelClock) * kPixelClockUnitKHz;
    if (clockKHz < kMinPixelClockKHz) return std::nullopt;
    bool uniform = true;
    // The clock test alone misses some fills. 01 01 reads as 2.57 MHz and is already gone, but a
    // slot of spaces reads as 2020h, or 82.24 MHz, and would pass for a real mode.
    for (std::size_t i = 1; i < kDescriptorLength; ++i) uniform = uniform && d[i] == d[0];
    if (uniform) return std::nullopt;
    Timing t;
    t.source = source;
    t.block = block;
    t.pixelClockKHz = clockKHz;
    // Active and blanking counts are needed separately: the active part is the visible size, and
    // the sum of the two is what the refresh rate is computed from.
    const unsigned hActive = upperTwelve(d, kHorizontalAddressableLow, kHorizontalAddressableHigh);
    const unsigned hBlank = lowerTwelve(d, kHorizontalBlankingLow, kHorizontalBlankingHigh);
    const unsigned vActive = upperTwelve(d, kVerticalAddressableLow, kVerticalAddressableHigh);
    const unsigned vBlank = lowerTwelve(d, kVerticalBlankingLow, kVerticalBlankingHigh);
    t.interlaced = (d[kDetailedTimingFlags] & kDetailedTimingInterlaced) != 0;
    t.width = hActive;
    // An interlaced timing stores the lines of one field; a frame has twice as many.
    t.height = t.interlaced ? 2 * vActive : vActive;
    // The image size packs its upper bits the same way, the width in the upper nibble of the
    // shared byte and the height in the lower. These are millimetres, unlike the centimetres of
    // the base block's screen size.
    t.imageWidthMm = upperTwelve(d, kHorizontalImageSizeLow, kImageSizeHigh);
    t.imageHeightMm = lowerTwelve(d, kVerticalImageSizeLow, kImageSizeHigh);
    const double hTotal = hActive + hBlank;
    // Fields of an interlaced timing alternate between vActive + vBlank and
    // one line more: a frame is 2 (vActive + vBlank) + 1 lines.
    const double vTotal = t.interlaced ? (2.0 * (vActive + vBlank) + 1) / 2.0 : vActive + vBlank;
    // The result for an interlaced timing is the field rate. At 148500 kHz, 2200 x 1125 gives 60
    // Hz; at 74250 kHz with 540 + 22 lines a field, vTotal is 562.5 and 2200 x 562.5 gives 60
    // fields a second.
    if (hTotal > 0 && vTotal > 0) t.refreshHz = clockKHz * 1000.0 / (hTotal * vTotal);
    // Tested last, but a zero total can only occur together with a zero side, so a timing that is
    // returned always has its refresh rate set.
    if (t.width == 0 || t.height == 0) return std::nullopt;
    return t;
}

// A DisplayID Type I (10 kHz clock) or Type VII (1 kHz clock) timing.
Timing displayIdTiming(const std::uint8_t* d, TimingSource source, int block) {
    Timing t;
    t.source = source;
    t.block = block;
    const std::uint8_t* c = d + kTypeIPixelClock;
    // Clock and sizes are stored less one, hence each + 1 in this function. The clock takes three
    // bytes, low byte first.
    const unsigned clock = (c[0] | c[1] << 8 | c[2] << 16) + 1u;
    t.pixelClockKHz = source == TimingSource::DisplayIdType7 ? clock : clock * 10.0;
    t.preferred = (d[kTypeITimingOptions] & kTypeIPreferredTiming) != 0;
    t.interlaced = (d[kTypeITimingOptions] & kTypeIInterlaced) != 0;
    const unsigned hActive = le16(d + kTypeIHorizontalActive) + 1u;
    const unsigned hBlank = le16(d + kTypeIHorizontalBlank) + 1u;
    const unsigned vActive = le16(d + kTypeIVerticalActive) + 1u;
    const unsigned vBlank = le16(d + kTypeIVerticalBlank) + 1u;
    t.width = hActive;
    t.height = vActive;
    // Each count is at least 1, so the total cannot be zero and needs no guard. The cast comes
    // before the product because two sums of up to 131072 would overflow 32 bits when multiplied.
    const double total = static_cast<double>(hActive + hBlank) * (vActive + vBlank);
    t.refreshHz = t.pixelClockKHz * 1000.0 / total;
    return t;
}

// A DisplayID luminance: a half-precision float in cd/m². Zero means not
// given; a negative or infinite value is no luminance either.
std::optional<double> luminance(std::uint16_t bits) {
    const double value = halfFloat(bits);
    // The sign bit is tested on the raw bits, which also rejects negative zero, and isfinite drops
    // NaN along with infinity. 3C00h passes as 1 cd/m².
    if (bits == 0 || (bits & 0x8000) || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A standard timing; nullopt for an unused slot (01 01, or a first byte
// that gives no width).
std::optional<StandardTiming> standardTiming(const std::uint8_t* p, int block, bool before13) {
    if (p[0] == kStandardTimingUnused && p[1] == kStandardTimingUnused) return std::nullopt;
    // A first byte of 00h is refused here whatever the second byte holds; 01h is refused too, even
    // when its partner is not 01h.
    if (p[0] <= kStandardTimingUnused) return std::nullopt;
    // Width : height by the two aspect bits; 16:10 is 1:1 before EDID 1.3.
    static constexpr unsigned kRatios[4][2] = {{16, 10}, {4, 3}, {5, 4}, {16, 9}};
    // The top two bits of the second byte, so the code is 0 to 3 and always within kRatios.
    const unsigned code = p[1] >> kStandardTimingAspectShift;
    const unsigned w = before13 && code == 0 ? 1 : kRatios[code][0];
    const unsigned h = before13 && code == 0 ? 1 : kRatios[code][1];
    StandardTiming t;
    t.block = block;
    t.mode.width = (p[0] + kStandardTimingWidthBase) * kStandardTimingWidthUnit;
    // Multiplies before dividing, since this is integer arithmetic: 1024 * 3 / 4 is 768, while 3 /
    // 4 on its own would be 0.
    t.mode.height = t.mode.width * h / w;
    t.mode.refreshHz = (p[1] & kStandardTimingRefreshMask) + kStandardTimingRefreshBase;
    // VESA DMT gives its 1024 x 768 mode at 70 Hz the code 61h 4Ch, which
    // the formula reads as 72 Hz.
    if (p[0] == 0x61 && p[1] == 0x4C) t.mode.refreshHz = 70;
    t.aspectRatio = std::to_string(w) + ":" + std::to_string(h);
    return t;
}

// Reads count two-byte slots from p without a bounds check of its own; the caller vouches for the
// room. Unused slots are skipped, so fewer entries than count may be added.
void standardTimings(const std::uint8_t* p, std::size_t count, int block, bool before13, Decode& out) {
    for (std::size_t i = 0; i < count; ++i)
        if (std::optional<StandardTiming> t = standardTiming(p + i * kStandardTimingLength, block, before13))
            out.standardTimings.push_back(*t);
}

// Bit i of the field, counted from the top bit of the first byte, stands for modes[i], so the
// table's order is the meaning. Bit 11 is mask 10h of the second byte: 1024 x 768 interlaced at 87
// Hz. The flag iii records which of the two bitmaps an entry came from.
void establishedTimings(const std::uint8_t* bits, const Mode* modes, std::size_t count, bool iii, Decode& out) {
    // The count need not fill the last byte: 17 modes use only the top bit of the third byte, and
    // 44 modes leave the low four bits of the sixth unread.
    for (std::size_t i = 0; i < count; ++i)
        if (bits[i / 8] & (0x80u >> (i % 8))) out.establishedTimings.push_back({modes[i], iii});
}

RangeLimits rangeLimits(const std::uint8_t* d, bool v14) {
    RangeLimits r;
    // EDID 1.4 adds 255 to a maximum, or to both rates, by the offset flags.
    const unsigned flags = v14 ? d[kRangeLimitsOffsets] : 0;
    // A rate byte ends at 255, so higher limits need the offset: a stored maximum of 45 with the
    // maximum flag set means 300. A code that is neither of the two tested leaves both values
    // alone.
    const auto offsets = [flags](unsigned shift, unsigned& min, unsigned& max) {
        const unsigned code = (flags >> shift) & 0x3u;
        if (code == kRangeLimitsOffsetMaximum || code == kRangeLimitsOffsetBoth) max += kRangeLimitsOffset;
        if (code == kRangeLimitsOffsetBoth) min += kRangeLimitsOffset;
    };
    r.minVerticalHz = d[kRangeLimitsMinVertical];
    r.maxVerticalHz = d[kRangeLimitsMaxVertical];
    r.minHorizontalKHz = d[kRangeLimitsMinHorizontal];
    r.maxHorizontalKHz = d[kRangeLimitsMaxHorizontal];
    // The offsets go on after the raw bytes are stored, because the lambda adds to the fields in
    // place. The vertical and horizontal rates have their own two flag bits in the same byte.
    offsets(kRangeLimitsVerticalShift, r.minVerticalHz, r.maxVerticalHz);
    offsets(kRangeLimitsHorizontalShift, r.minHorizontalKHz, r.maxHorizontalKHz);
    // The unit is 10 MHz, so a stored 17 means 170 MHz. The offset flags do not touch this value.
    r.maxPixelClockMHz = d[kRangeLimitsMaxPixelClock] * kRangeLimitsPixelClockUnitMHz;
    switch (d[kRangeLimitsTimingSupport]) {
    case kRangeLimitsDefaultGtf: r.timingSupport = "default GTF"; break;
    case kRangeLimitsOnly: r.timingSupport = "range limits only"; break;
    case kRangeLimitsSecondaryGtf: r.timingSupport = "secondary GTF"; break;
    case kRangeLimitsCvt: r.timingSupport = "CVT"; break;
    default: r.timingSupport = "reserved " + hexTag(d[kRangeLimitsTimingSupport]); break;
    }
    return r;
}

void decodeBase(const std::uint8_t* b, Decode& out) {
    out.version = b[kEdidVersion];
    out.revision = b[kEdidRevision];
    // The major version is part of both tests: any version other than 1 is read with neither the
    // 1.4 additions nor the rules from before 1.3.
    const bool v14 = out.version == 1 && out.revision >= 4;
    const bool before13 = out.version == 1 && out.revision < 3;

    const std::uint8_t input = b[kVideoInputDefinition];
    out.digital = (input & kVideoInputDigital) != 0;
    // Depth and interface exist only for digital input from EDID 1.4 on. An input byte of A5h
    // means digital, depth code 2 for 8 bits, and interface 5 for DisplayPort.
    if (out.digital && v14) {
        if (unsigned depth = kBitDepths[(input >> kVideoInputBitDepthShift) & kVideoInputBitDepthMask])
            out.bitDepth = depth;
        // The names stop at code 5; entries 6 to 15 are null pointers and come out as "reserved".
        static const char* const interfaces[16] = {"undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
        const char* name = interfaces[input & kVideoInputInterfaceMask];
        out.interface = name ? name : "reserved";
    }

    // One side 0 encodes an aspect ratio from EDID 1.4 on; before, it
    // means the size is undefined (a projector).
    const std::uint8_t h = b[kHorizontalScreenSize], v = b[kVerticalScreenSize];
    // With both sides zero, or one side zero before EDID 1.4, no branch applies and the kind keeps
    // its default.
    if (h && v) {
        out.screenSize.kind = ScreenSize::Kind::Size;
        out.screenSize.widthCm = h;
        out.screenSize.heightCm = v;
    } else if (v14 && h) {
        out.screenSize.kind = ScreenSize::Kind::LandscapeRatio;
        // The ratio is width over height in this branch and the next. A stored 79 gives 1.78 for
        // landscape, close to 16:9, and 100 / 178 = 0.56 for portrait.
        out.screenSize.aspectRatio = (h + 99) / 100.0;
    } else if (v14 && v) {
        out.screenSize.kind = ScreenSize::Kind::PortraitRatio;
        out.screenSize.aspectRatio = 100.0 / (v + 99);
    }

    // One value is set aside to say that the gamma is given elsewhere, so the field stays unset
    // then. Otherwise a stored 120 means 2.20.
    if (b[kDisplayTransferCharacteristic] != kGammaInExtension)
        out.gamma = (b[kDisplayTransferCharacteristic] + 100) / 100.0;

    const std::uint8_t features = b[kFeatureSupport];
    const unsigned colour = (features >> kFeatureColourShift) & kFeatureColourMask;
    // The same two bits have two meanings: colour encodings for digital input from EDID 1.4 on,
    // and the display's colour type for analogue input and all older revisions. Only one of the
    // two outputs is filled.
    if (out.digital && v14) {
        static const char* const formats[4][3] = {{"RGB 4:4:4"},
                                                  {"RGB 4:4:4", "YCrCb 4:4:4"},
                                                  {"RGB 4:4:4", "YCrCb 4:2:2"},
                                                  {"RGB 4:4:4", "YCrCb 4:4:4", "YCrCb 4:2:2"}};
        // Rows shorter than three end in null pointers, which are skipped.
        for (const char* f : formats[colour])
            if (f) out.colourFormats.push_back(f);
    } else {
        static const char* const types[4] = {"monochrome or grayscale", "RGB colour", "non-RGB colour", "undefined"};
        out.displayColourType = types[colour];
    }
    out.srgbDefault = (features & kFeatureSrgbDefault) != 0;
    // These two feature bits are reported only from EDID 1.4 on; for older revisions both results
    // are false whatever the bits hold.
    out.preferredTimingNative = v14 && (features & kFeaturePreferredTimingNative) != 0;
    out.continuousFrequency = v14 && (features & kFeatureContinuousFrequency) != 0;

    establishedTimings(b + kEstablishedTimings, kEstablishedModes, std::size(kEstablishedModes), false, out);
    standardTimings(b + kStandardTimings, kStandardTimingCount, 0, before13, out);

    // Each slot is either a detailed timing or a display descriptor with a tag, in any mix.
    for (std::size_t slot = 0; slot < kDescriptorCount; ++slot) {
        const std::uint8_t* d = b + kDescriptors[slot];
        // A pixel clock of zero marks a display descriptor. This test has to precede
        // detailedTiming, which would refuse the zero clock and have the slot counted as filler.
        if (le16(d + kPixelClock) == 0) {
            const std::uint8_t tag = d[kDisplayDescriptorTag];
            if (tag == kTagDisplayProductName) out.productNames.push_back(descriptorText(d));
            else if (tag == kTagDisplayProductSerialNumber) out.serialTexts.push_back(descriptorText(d));
            else if (tag == kTagAlphanumericDataString) out.alphanumericTexts.push_back(descriptorText(d));
            else if (tag == kTagDisplayRangeLimits) out.rangeLimits.push_back(rangeLimits(d, v14));
            else if (tag == kTagStandardTimingIdentifiers)
                standardTimings(d + kDescriptorStandardTimings, kDescriptorStandardTimingCount, 0, before13, out);
            else if (tag == kTagEstablishedTimingsIII)
                establishedTimings(d + kEstablishedTimingsIII, kEstablishedModesIII, std::size(kEstablishedModesIII),
                                   true, out);
            // Also reached for tags not handled above: they are passed over without a trace in the
            // output.
            continue;
        }
        if (std::optional<Timing> t = detailedTiming(d, TimingSource::BaseDetailed, 0)) {
            // The first detailed timing of the base block is the preferred one.
            t->preferred = out.timings.empty() && slot == 0;
            // The flag is set before the push because it depends on the list still being empty.
            // Only slot 0 can earn it; if that slot holds text, a timing in slot 1 is stored
            // unmarked, yet decode() still takes it as the native one.
            out.timings.push_back(*t);
        } else {
            ++out.fillerSlots;
        }
    }
}

// Short video descriptors, each one byte.
void videoCodes(const std::uint8_t* p, std::size_t count, int block, bool ycbcr420Only, Decode& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t svd = p[i];
        VideoCode c;
        c.block = block;
        c.ycbcr420Only = ycbcr420Only;
        // Codes 1 to 64 may carry the native bit; from 193 on the byte is the code.
        c.native = svd > kSvdNative && svd <= kSvdLastNativeForm;
        // 90h is 144, inside the native range, so it becomes code 16 marked native. 193 lies
        // beyond the range and stays 193, not native.
        c.vic = c.native ? svd & kSvdVicMask : svd;
        if (c.vic == 0 || c.vic == kSvdNative) continue;  // reserved
        // A code without a row is still recorded, with its number but no mode or aspect ratio, so
        // readers have to check known first.
        if (const VideoFormat* f = videoFormat(c.vic)) {
            c.known = true;
            c.mode = {f->width, f->height, f->interlaced, f->refreshHz};
            c.aspectRatio = kPictureAspects[f->aspect];
        }
        out.videoCodes.push_back(c);
    }
}

// A collection of CTA-861 data blocks, in a CTA-861 extension or a DisplayID
// CTA data block: blocks start before size; the last may run on up to
// bound (a CTA-861 block whose timing offset is a few bytes short), never
// past it.
void ctaDataBlocks(const std::uint8_t* data, std::size_t size, std::size_t bound, int block, Decode& out) {
    for (std::size_t at = 0; at < size;) {
        const unsigned tag = data[at] >> kCtaTagShift;
        const std::size_t length = data[at] & kCtaLengthMask;
        const std::uint8_t* p = data + at + 1;
        // A block that would run past bound ends the walk, since the place of the next header
        // depends on this length. Blocks already read are kept.
        if (at + 1 + length > bound) break;
        // Advancing before the payload is handled lets each continue below move on, and the header
        // byte guarantees progress even for a block of length zero. From here on p, not at, leads
        // to the payload.
        at += 1 + length;
        if (tag == kCtaTagVideo) {
            videoCodes(p, length, block, false, out);
            continue;
        }
        // An extended block carries its real tag in the first payload byte, so one without a
        // payload cannot be identified and is skipped.
        if (tag != kCtaTagExtended || length < 1) continue;
        if (p[kCtaExtendedTag] == kCtaExtendedTagYcbcr420Video) {
            videoCodes(p + kCtaExtendedPayload, length - kCtaExtendedPayload, block, true, out);
        } else if (p[kCtaExtendedTag] == kCtaExtendedTagColorimetry && length > kColorimetryMore) {
            static const char* const names[8] = {"xvYCC601", "xvYCC709", "sYCC601", "opYCC601",
                                                 "opRGB", "BT2020cYCC", "BT2020YCC", "BT2020RGB"};
            // The length test in the condition above covers both bytes read here; a shorter block
            // adds no entry at all.
            Colorimetry c;
            c.block = block;
            // Bit 0 belongs to names[0], so the order of the names follows the bits from the
            // lowest up.
            for (int bit = 0; bit < 8; ++bit)
                if (p[kColorimetryFormats] & (1u << bit)) c.formats.push_back(names[bit]);
            // P3 primaries as SMPTE ST 2113 defines them (CTA-861-G: "DCI-P3").
            if (p[kColorimetryMore] & 0x80) c.formats.push_back("ST2113RGB");
            if (p[kColorimetryMore] & 0x40) c.formats.push_back("ICtCp");
            // The low four bits are kept as a raw bit mask, not translated into names.
            c.metadataProfiles = p[kColorimetryMore] & 0x0F;
            out.colorimetry.push_back(c);
        } else if (p[kCtaExtendedTag] == kCtaExtendedTagHdrStaticMetadata && length > kHdrDescriptors) {
            HdrStaticMetadata h;
            h.block = block;
            // Each flag is one bit of the transfer function byte, and several may be set at once.
            h.sdrGamma = (p[kHdrEotfs] & 0x01) != 0;
            h.hdrGamma = (p[kHdrEotfs] & 0x02) != 0;
            h.pq = (p[kHdrEotfs] & 0x04) != 0;
            h.hlg = (p[kHdrEotfs] & 0x08) != 0;
            h.staticMetadataType1 = (p[kHdrDescriptors] & 0x01) != 0;
            // Code values: 50 * 2^(cv/32) cd/m²; the minimum is a fraction of the maximum.
            if (length > kHdrMaxLuminance) h.maxLuminance = 50.0 * std::pow(2.0, p[kHdrMaxLuminance] / 32.0);
            if (length > kHdrMaxFrameAverage)
                h.maxFrameAverageLuminance = 50.0 * std::pow(2.0, p[kHdrMaxFrameAverage] / 32.0);
            // The minimum scales with the maximum, so it has to be computed after it and cannot
            // exist without it. With a maximum of 400 and a code of 51, 51 / 255 is 0.2 and the
            // result is 400 * 0.04 / 100 = 0.16 cd/m².
            if (length > kHdrMinLuminance && h.maxLuminance) {
                const double cv = p[kHdrMinLuminance] / 255.0;
                h.minLuminance = *h.maxLuminance * cv * cv / 100.0;
            }
            out.hdr.push_back(h);
        }
    }
}

void decodeCta(const std::uint8_t* b, int block, Decode& out, Block& info) {
    info.version = std::to_string(b[kCtaRevision]);
    // This offset does two jobs: it ends the data blocks and starts the detailed timings. It
    // counts from the start of the block, so 4 means there are no data blocks.
    const std::size_t dtdStart = b[kCtaDetailedTimingOffset];
    // Data blocks lie between byte 4 and the first detailed timing (revision 3 and on).
    if (b[kCtaRevision] >= kCtaRevisionWithDataBlocks && dtdStart > kCtaDataBlocks && dtdStart <= kChecksum)
        ctaDataBlocks(b + kCtaDataBlocks, dtdStart - kCtaDataBlocks, kChecksum - kCtaDataBlocks, block, out);
    // An offset below 4 would point into the header, and 0 says there are no timings. Offset 127
    // is the checksum: the data blocks may reach up to it, but no timing follows.
    if (dtdStart < kCtaDataBlocks || dtdStart >= kChecksum) return;
    // The condition keeps a whole slot clear of the checksum. Starting at offset 4, at most six
    // slots of 18 bytes fit.
    for (std::size_t at = dtdStart; at + kDescriptorLength <= kChecksum; at += kDescriptorLength) {
        if (le16(b + at + kPixelClock) == 0) {
            bool padding = true;
            // A zero clock is shared by padding and display descriptors, so the whole slot is
            // examined: all zero ends the list, anything else is stepped over.
            for (std::size_t i = 0; i < kDescriptorLength; ++i) padding = padding && b[at + i] == 0;
            if (padding) break;  // the timings end here
            continue;            // a display descriptor
        }
        // Filler is dropped here without being counted; fillerSlots covers the base block only.
        if (std::optional<Timing> t = detailedTiming(b + at, TimingSource::CtaDetailed, block)) out.timings.push_back(*t);
    }
}

// A Video Timing Block: its counts say how many detailed timings, CVT
// descriptors and standard timings follow; what does not fit before the
// checksum is not read.
void decodeVtb(const std::uint8_t* b, int block, bool before13, Decode& out, Block& info) {
    info.version = std::to_string(b[kVtbVersion]);
    std::size_t at = kVtbData;
    for (unsigned i = 0; i < b[kVtbDetailedTimingCount] && at + kDescriptorLength <= kChecksum; ++i) {
        // A slot refused as filler still takes up its place, so the offset advances whether or not
        // a timing is stored.
        if (std::optional<Timing> t = detailedTiming(b + at, TimingSource::VtbDetailed, block)) out.timings.push_back(*t);
        at += kDescriptorLength;
    }
    // The CVT descriptors are stepped over, not decoded; their count is needed only to find the
    // standard timings. It can carry the offset past the end of the block, in which case the bound
    // in the next loop stops any read.
    at += std::size_t{b[kVtbCvtCount]} * kVtbCvtLength;
    for (unsigned i = 0; i < b[kVtbStandardTimingCount] && at + kStandardTimingLength <= kChecksum; ++i) {
        if (std::optional<StandardTiming> t = standardTiming(b + at, block, before13)) out.standardTimings.push_back(*t);
        at += kStandardTimingLength;
    }
}

void decodeDisplayId(const std::uint8_t* b, int block, Decode& out, Block& info) {
    const std::uint8_t* section = b + kDisplayIdSection;
    const unsigned version = section[0];
    // The version byte holds major and minor in one nibble each: 13h is 1.3 and 20h is 2.0.
    const int major = static_cast<int>(version >> 4);
    info.version = std::to_string(major) + "." + std::to_string(version & 0x0F);
    // The section's payload, bounded by the block (its own checksum byte follows it).
    std::size_t end = kDisplayIdPayload + b[kDisplayIdBytesInSection];
    // The limit is exclusive and leaves out the last two bytes, the section's checksum and the
    // EDID block's own, even when the stated byte count is too large.
    if (end > kChecksum - 1) end = kChecksum - 1;
    for (std::size_t at = kDisplayIdPayload; at + kDataBlockHeaderLength <= end;) {
        const std::uint8_t tag = b[at + kDataBlockTagAt];
        const std::uint8_t revision = b[at + kDataBlockRevisionAt];
        const std::size_t length = b[at + kDataBlockLengthAt];
        const std::uint8_t* p = b + at + kDataBlockHeaderLength;
        // Both have to be zero. Tag 0 with a length is a real block, and stopping at it would lose
        // the blocks behind it.
        if (tag == 0 && length == 0) break;  // padding
        // As with the CTA blocks, an overlong block ends the walk because no later header can be
        // located.
        if (at + kDataBlockHeaderLength + length > end) break;
        // The offset moves on at once; p was taken before and still points to this block's
        // payload, so a tag without a branch below is simply skipped.
        at += kDataBlockHeaderLength + length;
        if (tag == kDataBlockTagTypeIDetailedTiming || tag == kDataBlockTagTypeVIIDetailedTiming) {
            const TimingSource source =
                tag == kDataBlockTagTypeIDetailedTiming ? TimingSource::DisplayIdType1 : TimingSource::DisplayIdType7;
            // One data block may hold several timings back to back; a remainder shorter than a
            // whole descriptor is ignored.
            for (std::size_t k = 0; k + kTypeIDescriptorLength <= length; k += kTypeIDescriptorLength)
                out.timings.push_back(displayIdTiming(p + k, source, block));
        } else if ((tag == kDataBlockTagTiledDisplay || tag == kDataBlockTagTiledDisplay2) &&
                   length >= kTiledDisplayLength) {
            TileTopology t;
            t.block = block;
            // Follows from the block's tag, not from the section's version byte.
            t.displayIdMajor = tag == kDataBlockTagTiledDisplay ? 1 : 2;
            // Each count and location has six bits: four in its own byte and two in this one,
            // which holds, from the top, horizontal count, vertical count, horizontal location and
            // vertical location.
            const unsigned high = p[kTileHighBits];
            t.singleEnclosure = (p[kTileCapabilities] & kTileSingleEnclosure) != 0;
            // Counts are stored less one, locations from zero. A count byte of 10h with zero high
            // bits means two tiles across and one down, with horizontal locations 0 and 1.
            t.horizontalTiles = ((p[kTileCounts] >> 4) | ((high >> 6) & 3u) << 4) + 1u;
            t.verticalTiles = ((p[kTileCounts] & 0x0Fu) | ((high >> 4) & 3u) << 4) + 1u;
            t.horizontalLocation = (p[kTileLocation] >> 4) | ((high >> 2) & 3u) << 4;
            t.verticalLocation = (p[kTileLocation] & 0x0Fu) | (high & 3u) << 4;
            // Tile sizes are stored less one as well: 2559 means 2560 pixels.
            t.tileWidth = le16(p + kTileWidth) + 1u;
            t.tileHeight = le16(p + kTileHeight) + 1u;
            out.tiles.push_back(t);
        } else if (tag == kDataBlockTagCtaDataBlocks) {
            // Size and bound are equal here: the payload's end is exact, so no CTA block may run
            // past it.
            ctaDataBlocks(p, length, length, block, out);
        } else if (tag == kDataBlockTagDisplayParameters2 && length >= kDisplayParametersLength) {
            DisplayParameters d;
            d.block = block;
            // Image sizes count tenths of a millimetre unless a bit in the block's revision byte
            // selects whole ones: 5970 is 597 mm by default.
            const double unit = (revision & kDisplayParametersSizeInMm) ? 1.0 : 0.1;
            d.imageWidthMm = le16(p + kParamsImageWidth) * unit;
            d.imageHeightMm = le16(p + kParamsImageHeight) * unit;
            // Pixel counts are taken as stored, without the + 1 that tile sizes and timings need.
            d.widthPixels = le16(p + kParamsPixelsWide);
            d.heightPixels = le16(p + kParamsPixelsHigh);
            d.maxLuminanceFull = luminance(le16(p + kParamsMaxLuminanceFull));
            d.maxLuminance10Percent = luminance(le16(p + kParamsMaxLuminance10));
            d.minLuminance = luminance(le16(p + kParamsMinLuminance));
            // Codes 0 and 7 map to 0 in the table and leave the depth unset, so callers never see
            // a depth of zero.
            if (unsigned depth = kBitDepths[p[kParamsColourDepth] & 7]) d.bitDepth = depth;
            if (p[kParamsGamma] != kGammaInExtension) d.gamma = (p[kParamsGamma] + 100) / 100.0;
            out.displayParameters.push_back(d);
        }
    }
}

}  // namespace

// Returns string literals, so the caller must not free them. With no default label, a compiler can
// warn when a new enumerator lacks a case; the empty string answers only for values outside the
// list.
const char* sourceName(TimingSource source) {
    switch (source) {
    case TimingSource::BaseDetailed: return "base block detailed timing";
    case TimingSource::CtaDetailed: return "CTA-861 detailed timing";
    case TimingSource::VtbDetailed: return "Video Timing Block detailed timing";
    case TimingSource::DisplayIdType1: return "DisplayID Type I timing";
    case TimingSource::DisplayIdType7: return "DisplayID Type VII timing";
    }
    return "";
}

const char* kindName(ScreenSize::Kind kind) {
    switch (kind) {
    case ScreenSize::Kind::Size: return "size";
    case ScreenSize::Kind::LandscapeRatio: return "landscape aspect ratio";
    case ScreenSize::Kind::PortraitRatio: return "portrait aspect ratio";
    case ScreenSize::Kind::Undefined: return "undefined";
    }
    return "";
}

// Expands the 16 bits into sign, five exponent bits and ten mantissa bits; a double holds each
// finite result exactly. 6000h has exponent 24 and mantissa 0, which gives 1024 * 2^-1 = 512.
double halfFloat(std::uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    double value;
    // Exponent 0 means no implied leading bit: the value is the mantissa times 2^-24, which
    // includes zero itself.
    if (exponent == 0) value = std::ldexp(mantissa, -24);
    else if (exponent == 31) value = mantissa ? NAN : INFINITY;
    else value = std::ldexp(mantissa + 1024, exponent - 25);
    // The sign goes on last, so it also applies to zero and infinity.
    return (bits & 0x8000) ? -value : value;
}

Decode decode(const std::uint8_t* bytes, std::size_t size) {
    Decode out;
    // A null pointer counts as empty input, whatever size says; the checks below then return early
    // without touching it.
    if (!bytes) size = 0;
    out.headerOk = size >= kHeaderLength;
    // The loop stops at the first mismatch. A wrong header is only reported, and decoding still
    // goes ahead if there is a full block.
    for (std::size_t i = 0; out.headerOk && i < kHeaderLength; ++i) out.headerOk = bytes[kHeader + i] == kHeaderPattern[i];
    out.complete = size >= kBlockLength;
    // Below one full block only headerOk and complete carry information; nothing else has been
    // filled in.
    if (!out.complete) return out;

    std::size_t blocks = size / kBlockLength;
    // Blocks beyond the limit are not decoded; their bytes are counted in trailingBytes.
    if (blocks > kMaxBlockCount) blocks = kMaxBlockCount;
    // The announced count is kept for comparison only. How many blocks are read depends on the
    // size of the input, so the two numbers may differ.
    out.extensionsAnnounced = bytes[kExtensionBlockCount];
    // Cannot wrap below zero, as the early return above ensures at least one block. For 300 bytes
    // there are two blocks, one of them an extension, and 44 trailing bytes.
    out.extensionsPresent = static_cast<unsigned>(blocks - 1);
    out.trailingBytes = size - blocks * kBlockLength;
    decodeBase(bytes, out);
    // Needed again for the standard timings in a Video Timing Block, whose aspect code 0 depends
    // on the base block's revision.
    const bool before13 = out.version == 1 && out.revision < 3;

    // Block 0 takes part so that it gets its entry and checksum result; its contents were decoded
    // above and are not read twice.
    for (std::size_t n = 0; n < blocks; ++n) {
        const std::uint8_t* b = bytes + n * kBlockLength;
        Block info;
        info.index = static_cast<int>(n);
        info.tag = n == 0 ? 0 : b[kExtensionTag];
        info.kind = n == 0 ? "base" : extensionKind(b[kExtensionTag]);
        info.checksum = b[kChecksum];
        info.checksumExpected = expectedChecksum(b);
        // A mismatch is recorded but does not stop the block from being decoded, so users of the
        // results have to consult this flag themselves.
        info.checksumOk = info.checksum == info.checksumExpected;
        if (n > 0 && b[kExtensionTag] == kExtensionTagCta) decodeCta(b, info.index, out, info);
        else if (n > 0 && b[kExtensionTag] == kExtensionTagVideoTiming) decodeVtb(b, info.index, before13, out, info);
        else if (n > 0 && b[kExtensionTag] == kExtensionTagDisplayId) decodeDisplayId(b, info.index, out, info);
        // Added only after the decoder has run, because the decoder fills in info.version.
        out.blocks.push_back(info);
    }

    // The native timing: the base block's first detailed timing; without
    // one, DisplayID's preferred timing, else its first.
    for (const Timing& t : out.timings)
        if (t.source == TimingSource::BaseDetailed) {
            // Takes the first base timing even if it is not marked preferred.
            out.nativeTiming = t;
            break;
        }
    // CTA-861 and Video Timing Block timings are never chosen; if there are no others, the native
    // timing stays unset.
    if (!out.nativeTiming) {
        for (const Timing& t : out.timings) {
            const bool displayId = t.source == TimingSource::DisplayIdType1 || t.source == TimingSource::DisplayIdType7;
            // The first DisplayID timing is taken provisionally, and a later preferred one
            // replaces it. With three timings of which the second is preferred, the first is
            // stored, then overwritten by the second, and the loop ends.
            if (displayId && (t.preferred || !out.nativeTiming)) {
                out.nativeTiming = t;
                if (t.preferred) break;
            }
        }
    }
    return out;
}

}  // namespace ov::edid_decode
