#include "edid_decode/edid_decode.h"

#include <cmath>
#include <cstdio>

namespace ov::edid_decode {

namespace {

// ---- E-EDID 1.4: the base block ---------------------------------------------
constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kMaxBlocks = 256;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kVersionOffset = 18;
constexpr std::size_t kRevisionOffset = 19;
constexpr std::size_t kVideoInputOffset = 20;
constexpr std::size_t kHorizontalSizeOffset = 21;
constexpr std::size_t kVerticalSizeOffset = 22;
constexpr std::size_t kGammaOffset = 23;
constexpr std::size_t kFeaturesOffset = 24;
constexpr std::size_t kFirstDescriptorOffset = 54;
constexpr std::size_t kDescriptorSize = 18;
constexpr std::size_t kDescriptorSlots = 4;
constexpr std::size_t kExtensionCountOffset = 126;
constexpr std::size_t kChecksumOffset = 127;

constexpr std::uint8_t kDigitalInput = 0x80;
constexpr std::uint8_t kGammaInExtension = 0xFF;
constexpr std::uint8_t kFeatureSrgbDefault = 0x04;
constexpr std::uint8_t kFeaturePreferredNative = 0x02;
constexpr std::uint8_t kFeatureContinuous = 0x01;

// Display descriptors (pixel clock 0): tag at byte 3, 13 bytes of text from byte 5.
constexpr std::size_t kDescriptorTagOffset = 3;
constexpr std::size_t kDescriptorTextOffset = 5;
constexpr std::size_t kDescriptorTextSize = 13;
constexpr std::uint8_t kTagSerialText = 0xFF;
constexpr std::uint8_t kTagAlphanumericText = 0xFE;
constexpr std::uint8_t kTagProductName = 0xFC;

// An 18-byte detailed timing: the pixel clock in 10 kHz units, the low
// bytes of active and blanking pixels and lines with their high nibbles,
// the image size in millimetres, the flags.
constexpr std::size_t kDtdHActiveLow = 2;
constexpr std::size_t kDtdHBlankLow = 3;
constexpr std::size_t kDtdHHigh = 4;
constexpr std::size_t kDtdVActiveLow = 5;
constexpr std::size_t kDtdVBlankLow = 6;
constexpr std::size_t kDtdVHigh = 7;
constexpr std::size_t kDtdImageWidthLow = 12;
constexpr std::size_t kDtdImageHeightLow = 13;
constexpr std::size_t kDtdImageHigh = 14;
constexpr std::size_t kDtdFlags = 17;
constexpr std::uint8_t kDtdInterlaced = 0x80;

// A detailed timing below 10 MHz is no display mode: slots filled with 01
// bytes or other filler read as one.
constexpr double kMinPixelClockKHz = 10000;

// ---- Extension tags -----------------------------------------------------------
constexpr std::uint8_t kTagCta = 0x02;
constexpr std::uint8_t kTagDisplayId = 0x70;

// ---- CTA-861 --------------------------------------------------------------------
constexpr std::size_t kCtaRevisionOffset = 1;
constexpr std::size_t kCtaDtdOffset = 2;
constexpr std::size_t kCtaDataBlocksOffset = 4;
constexpr unsigned kCtaTagExtended = 7;
constexpr std::uint8_t kCtaExtColorimetry = 0x05;
constexpr std::uint8_t kCtaExtHdrStatic = 0x06;
// Within an extended-tag data block, after its header byte.
constexpr std::size_t kExtendedTag = 0;
constexpr std::size_t kColorimetryFormats = 1;    // xvYCC601 .. BT2020RGB, bits 0..7
constexpr std::size_t kColorimetryMore = 2;       // ST2113RGB, ICtCp, metadata profiles
constexpr std::size_t kHdrEotfs = 1;
constexpr std::size_t kHdrDescriptors = 2;
constexpr std::size_t kHdrMaxLuminance = 3;
constexpr std::size_t kHdrMaxFrameAverage = 4;
constexpr std::size_t kHdrMinLuminance = 5;

// ---- DisplayID ------------------------------------------------------------------
// Inside an EDID extension block the section starts at byte 1: version,
// payload length, product type (1.x) or use case (2.0), extension count.
constexpr std::size_t kDidSectionOffset = 1;
constexpr std::size_t kDidSectionHeader = 4;
constexpr std::size_t kDidDataBlockHeader = 3;
constexpr std::uint8_t kDidType1Timing = 0x03;       // 1.x Video Timing Modes Type I
constexpr std::uint8_t kDidTiled1 = 0x12;            // 1.x Tiled Display Topology
constexpr std::uint8_t kDidDisplayParams2 = 0x21;    // 2.0 Display Parameters
constexpr std::uint8_t kDidType7Timing = 0x22;       // 2.0 Video Timing Modes Type VII
constexpr std::uint8_t kDidTiled2 = 0x28;            // 2.0 Tiled Display Topology
constexpr std::uint8_t kDidCtaDataBlocks = 0x81;     // CTA-861 data blocks inside DisplayID
constexpr std::size_t kDidTimingSize = 20;
// A Type I / Type VII timing: each count is stored minus 1.
constexpr std::size_t kDidTimingOptions = 3;  // preferred, interlaced, stereo, aspect
constexpr std::size_t kDidHActive = 4;
constexpr std::size_t kDidHBlank = 6;
constexpr std::size_t kDidVActive = 12;
constexpr std::size_t kDidVBlank = 14;
// Tiled Display Topology: counts and places in 4 low bits, 2 high bits in byte 3.
constexpr std::size_t kTileCapabilities = 0;
constexpr std::size_t kTileCounts = 1;
constexpr std::size_t kTileLocation = 2;
constexpr std::size_t kTileHighBits = 3;
constexpr std::size_t kTileWidth = 4;
constexpr std::size_t kTileHeight = 6;
// Display Parameters (2.0).
constexpr std::size_t kParamsImageWidth = 0;
constexpr std::size_t kParamsImageHeight = 2;
constexpr std::size_t kParamsPixelsWide = 4;
constexpr std::size_t kParamsPixelsHigh = 6;
constexpr std::size_t kParamsMaxLuminanceFull = 21;
constexpr std::size_t kParamsMaxLuminance10 = 23;
constexpr std::size_t kParamsMinLuminance = 25;
constexpr std::size_t kParamsColourDepth = 27;
constexpr std::size_t kParamsGamma = 28;
constexpr std::size_t kDidTileSize = 22;
constexpr std::size_t kDidDisplayParamsSize = 29;

// Bits per primary by the 3-bit code of EDID 1.4 and DisplayID 2.0 (0: undefined).
constexpr unsigned kBitDepths[8] = {0, 6, 8, 10, 12, 14, 16, 0};

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::string hexTag(unsigned tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", tag & 0xFFu);
    return text;
}

std::string extensionKind(std::uint8_t tag) {
    switch (tag) {
    case 0x02: return "CTA-861";
    case 0x10: return "Video Timing";
    case 0x20: return "EDID 2.0";
    case 0x30: return "Colour Information";
    case 0x40: return "Display Information";
    case 0x50: return "Localized String";
    case 0x60: return "Microdisplay Interface";
    case 0x70: return "DisplayID";
    case 0xA7: case 0xAF: case 0xBF: return "Display Transfer Characteristics";
    case 0xF0: return "Block Map";
    case 0xFF: return "Manufacturer-Specific";
    default: return "unknown " + hexTag(tag);
    }
}

// A descriptor's text: up to the line feed that ends it, trailing padding removed.
std::string descriptorText(const std::uint8_t* d) {
    std::string text;
    for (std::size_t i = 0; i < kDescriptorTextSize; ++i) {
        std::uint8_t c = d[kDescriptorTextOffset + i];
        if (c == 0x0A) break;
        text += static_cast<char>(c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// An 18-byte detailed timing; nullopt for filler: a clock below any display
// mode's, one byte repeated over the slot (01 or space fills), an active
// area with a zero side.
std::optional<Timing> detailedTiming(const std::uint8_t* d, TimingSource source, int block) {
    const double clockKHz = le16(d) * 10.0;
    if (clockKHz < kMinPixelClockKHz) return std::nullopt;
    bool uniform = true;
    for (std::size_t i = 1; i < kDescriptorSize; ++i) uniform = uniform && d[i] == d[0];
    if (uniform) return std::nullopt;
    Timing t;
    t.source = source;
    t.block = block;
    t.pixelClockKHz = clockKHz;
    const unsigned hActive = d[kDtdHActiveLow] | (d[kDtdHHigh] & 0xF0u) << 4;
    const unsigned hBlank = d[kDtdHBlankLow] | (d[kDtdHHigh] & 0x0Fu) << 8;
    const unsigned vActive = d[kDtdVActiveLow] | (d[kDtdVHigh] & 0xF0u) << 4;
    const unsigned vBlank = d[kDtdVBlankLow] | (d[kDtdVHigh] & 0x0Fu) << 8;
    t.interlaced = (d[kDtdFlags] & kDtdInterlaced) != 0;
    t.width = hActive;
    // An interlaced timing stores the lines of one field; a frame has twice as many.
    t.height = t.interlaced ? 2 * vActive : vActive;
    t.imageWidthMm = d[kDtdImageWidthLow] | (d[kDtdImageHigh] & 0xF0u) << 4;
    t.imageHeightMm = d[kDtdImageHeightLow] | (d[kDtdImageHigh] & 0x0Fu) << 8;
    const double hTotal = hActive + hBlank;
    // Fields of an interlaced timing alternate between vActive + vBlank and
    // one line more: a frame is 2 (vActive + vBlank) + 1 lines.
    const double vTotal = t.interlaced ? (2.0 * (vActive + vBlank) + 1) / 2.0 : vActive + vBlank;
    if (hTotal > 0 && vTotal > 0) t.refreshHz = clockKHz * 1000.0 / (hTotal * vTotal);
    if (t.width == 0 || t.height == 0) return std::nullopt;
    return t;
}

// A DisplayID Type I (10 kHz clock) or Type VII (1 kHz clock) timing.
Timing displayIdTiming(const std::uint8_t* d, TimingSource source, int block) {
    Timing t;
    t.source = source;
    t.block = block;
    const unsigned clock = (d[0] | d[1] << 8 | d[2] << 16) + 1u;
    t.pixelClockKHz = source == TimingSource::DisplayIdType7 ? clock : clock * 10.0;
    t.preferred = (d[kDidTimingOptions] & 0x80) != 0;
    t.interlaced = (d[kDidTimingOptions] & 0x10) != 0;
    const unsigned hActive = le16(d + kDidHActive) + 1u;
    const unsigned hBlank = le16(d + kDidHBlank) + 1u;
    const unsigned vActive = le16(d + kDidVActive) + 1u;
    const unsigned vBlank = le16(d + kDidVBlank) + 1u;
    t.width = hActive;
    t.height = vActive;
    const double total = static_cast<double>(hActive + hBlank) * (vActive + vBlank);
    t.refreshHz = t.pixelClockKHz * 1000.0 / total;
    return t;
}

// A DisplayID luminance: a half-precision float in cd/m². Zero means not
// given; a negative or infinite value is no luminance either.
std::optional<double> luminance(std::uint16_t bits) {
    const double value = halfFloat(bits);
    if (bits == 0 || (bits & 0x8000) || !std::isfinite(value)) return std::nullopt;
    return value;
}

void decodeBase(const std::uint8_t* b, Decode& out) {
    out.version = b[kVersionOffset];
    out.revision = b[kRevisionOffset];
    const bool v14 = out.version == 1 && out.revision >= 4;

    const std::uint8_t input = b[kVideoInputOffset];
    out.digital = (input & kDigitalInput) != 0;
    if (out.digital && v14) {
        if (unsigned depth = kBitDepths[(input >> 4) & 7]) out.bitDepth = depth;
        static const char* const interfaces[16] = {"undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
        const char* name = interfaces[input & 0x0F];
        out.interface = name ? name : "reserved";
    }

    // One side 0 encodes an aspect ratio from EDID 1.4 on; before, it
    // means the size is undefined (a projector).
    const std::uint8_t h = b[kHorizontalSizeOffset], v = b[kVerticalSizeOffset];
    if (h && v) {
        out.screenSize.kind = ScreenSize::Kind::Size;
        out.screenSize.widthCm = h;
        out.screenSize.heightCm = v;
    } else if (v14 && h) {
        out.screenSize.kind = ScreenSize::Kind::LandscapeRatio;
        out.screenSize.aspectRatio = (h + 99) / 100.0;
    } else if (v14 && v) {
        out.screenSize.kind = ScreenSize::Kind::PortraitRatio;
        out.screenSize.aspectRatio = 100.0 / (v + 99);
    }

    if (b[kGammaOffset] != kGammaInExtension) out.gamma = (b[kGammaOffset] + 100) / 100.0;

    const std::uint8_t features = b[kFeaturesOffset];
    const unsigned colour = (features >> 3) & 3;
    if (out.digital && v14) {
        static const char* const formats[4][3] = {{"RGB 4:4:4"},
                                                  {"RGB 4:4:4", "YCrCb 4:4:4"},
                                                  {"RGB 4:4:4", "YCrCb 4:2:2"},
                                                  {"RGB 4:4:4", "YCrCb 4:4:4", "YCrCb 4:2:2"}};
        for (const char* f : formats[colour])
            if (f) out.colourFormats.push_back(f);
    } else {
        static const char* const types[4] = {"monochrome or grayscale", "RGB colour", "non-RGB colour", "undefined"};
        out.displayColourType = types[colour];
    }
    out.srgbDefault = (features & kFeatureSrgbDefault) != 0;
    out.preferredTimingNative = v14 && (features & kFeaturePreferredNative) != 0;
    out.continuousFrequency = v14 && (features & kFeatureContinuous) != 0;

    for (std::size_t slot = 0; slot < kDescriptorSlots; ++slot) {
        const std::uint8_t* d = b + kFirstDescriptorOffset + slot * kDescriptorSize;
        if (le16(d) == 0) {
            const std::uint8_t tag = d[kDescriptorTagOffset];
            if (tag == kTagProductName) out.productNames.push_back(descriptorText(d));
            else if (tag == kTagSerialText) out.serialTexts.push_back(descriptorText(d));
            else if (tag == kTagAlphanumericText) out.alphanumericTexts.push_back(descriptorText(d));
            continue;
        }
        if (std::optional<Timing> t = detailedTiming(d, TimingSource::BaseDetailed, 0)) {
            // The first detailed timing of the base block is the preferred one.
            t->preferred = out.timings.empty() && slot == 0;
            out.timings.push_back(*t);
        } else {
            ++out.fillerSlots;
        }
    }
}

// A collection of CTA-861 data blocks, in a CTA-861 extension or a DisplayID
// CTA data block: blocks start before size; the last may run on up to
// bound (a CTA-861 block whose timing offset is a few bytes short), never
// past it.
void ctaDataBlocks(const std::uint8_t* data, std::size_t size, std::size_t bound, int block, Decode& out) {
    for (std::size_t at = 0; at < size;) {
        const unsigned tag = data[at] >> 5;
        const std::size_t length = data[at] & 0x1F;
        const std::uint8_t* p = data + at + 1;
        if (at + 1 + length > bound) break;
        at += 1 + length;
        if (tag != kCtaTagExtended || length < 1) continue;
        if (p[kExtendedTag] == kCtaExtColorimetry && length > kColorimetryMore) {
            static const char* const names[8] = {"xvYCC601", "xvYCC709", "sYCC601", "opYCC601",
                                                 "opRGB", "BT2020cYCC", "BT2020YCC", "BT2020RGB"};
            Colorimetry c;
            c.block = block;
            for (int bit = 0; bit < 8; ++bit)
                if (p[kColorimetryFormats] & (1u << bit)) c.formats.push_back(names[bit]);
            // P3 primaries as SMPTE ST 2113 defines them (CTA-861-G: "DCI-P3").
            if (p[kColorimetryMore] & 0x80) c.formats.push_back("ST2113RGB");
            if (p[kColorimetryMore] & 0x40) c.formats.push_back("ICtCp");
            c.metadataProfiles = p[kColorimetryMore] & 0x0F;
            out.colorimetry.push_back(c);
        } else if (p[kExtendedTag] == kCtaExtHdrStatic && length > kHdrDescriptors) {
            HdrStaticMetadata h;
            h.block = block;
            h.sdrGamma = (p[kHdrEotfs] & 0x01) != 0;
            h.hdrGamma = (p[kHdrEotfs] & 0x02) != 0;
            h.pq = (p[kHdrEotfs] & 0x04) != 0;
            h.hlg = (p[kHdrEotfs] & 0x08) != 0;
            h.staticMetadataType1 = (p[kHdrDescriptors] & 0x01) != 0;
            // Code values: 50 * 2^(cv/32) cd/m²; the minimum is a fraction of the maximum.
            if (length > kHdrMaxLuminance) h.maxLuminance = 50.0 * std::pow(2.0, p[kHdrMaxLuminance] / 32.0);
            if (length > kHdrMaxFrameAverage)
                h.maxFrameAverageLuminance = 50.0 * std::pow(2.0, p[kHdrMaxFrameAverage] / 32.0);
            if (length > kHdrMinLuminance && h.maxLuminance) {
                const double cv = p[kHdrMinLuminance] / 255.0;
                h.minLuminance = *h.maxLuminance * cv * cv / 100.0;
            }
            out.hdr.push_back(h);
        }
    }
}

void decodeCta(const std::uint8_t* b, int block, Decode& out, Block& info) {
    info.version = std::to_string(b[kCtaRevisionOffset]);
    const std::size_t dtdStart = b[kCtaDtdOffset];
    // Data blocks lie between byte 4 and the first detailed timing (revision 3 and on).
    if (b[kCtaRevisionOffset] >= 3 && dtdStart > kCtaDataBlocksOffset && dtdStart <= kChecksumOffset)
        ctaDataBlocks(b + kCtaDataBlocksOffset, dtdStart - kCtaDataBlocksOffset, kChecksumOffset - kCtaDataBlocksOffset,
                      block, out);
    if (dtdStart < kCtaDataBlocksOffset || dtdStart >= kChecksumOffset) return;
    for (std::size_t at = dtdStart; at + kDescriptorSize <= kChecksumOffset; at += kDescriptorSize) {
        if (le16(b + at) == 0) {
            bool padding = true;
            for (std::size_t i = 0; i < kDescriptorSize; ++i) padding = padding && b[at + i] == 0;
            if (padding) break;  // the timings end here
            continue;            // a display descriptor
        }
        if (std::optional<Timing> t = detailedTiming(b + at, TimingSource::CtaDetailed, block)) out.timings.push_back(*t);
    }
}

void decodeDisplayId(const std::uint8_t* b, int block, Decode& out, Block& info) {
    const std::uint8_t* section = b + kDidSectionOffset;
    const unsigned version = section[0];
    const int major = static_cast<int>(version >> 4);
    info.version = std::to_string(major) + "." + std::to_string(version & 0x0F);
    // The section's payload, bounded by the block (its own checksum byte follows it).
    std::size_t end = kDidSectionOffset + kDidSectionHeader + section[1];
    if (end > kChecksumOffset - 1) end = kChecksumOffset - 1;
    for (std::size_t at = kDidSectionOffset + kDidSectionHeader; at + kDidDataBlockHeader <= end;) {
        const std::uint8_t tag = b[at];
        const std::uint8_t revision = b[at + 1];
        const std::size_t length = b[at + 2];
        const std::uint8_t* p = b + at + kDidDataBlockHeader;
        if (tag == 0 && length == 0) break;  // padding
        if (at + kDidDataBlockHeader + length > end) break;
        at += kDidDataBlockHeader + length;
        if (tag == kDidType1Timing || tag == kDidType7Timing) {
            const TimingSource source = tag == kDidType1Timing ? TimingSource::DisplayIdType1 : TimingSource::DisplayIdType7;
            for (std::size_t k = 0; k + kDidTimingSize <= length; k += kDidTimingSize)
                out.timings.push_back(displayIdTiming(p + k, source, block));
        } else if ((tag == kDidTiled1 || tag == kDidTiled2) && length >= kDidTileSize) {
            TileTopology t;
            t.block = block;
            t.displayIdMajor = tag == kDidTiled1 ? 1 : 2;
            const unsigned high = p[kTileHighBits];
            t.singleEnclosure = (p[kTileCapabilities] & 0x80) != 0;
            t.horizontalTiles = ((p[kTileCounts] >> 4) | ((high >> 6) & 3u) << 4) + 1u;
            t.verticalTiles = ((p[kTileCounts] & 0x0Fu) | ((high >> 4) & 3u) << 4) + 1u;
            t.horizontalLocation = (p[kTileLocation] >> 4) | ((high >> 2) & 3u) << 4;
            t.verticalLocation = (p[kTileLocation] & 0x0Fu) | (high & 3u) << 4;
            t.tileWidth = le16(p + kTileWidth) + 1u;
            t.tileHeight = le16(p + kTileHeight) + 1u;
            out.tiles.push_back(t);
        } else if (tag == kDidCtaDataBlocks) {
            ctaDataBlocks(p, length, length, block, out);
        } else if (tag == kDidDisplayParams2 && length >= kDidDisplayParamsSize) {
            DisplayParameters d;
            d.block = block;
            // Bit 7 of the block's revision byte: sizes in millimetres, else tenths.
            const double unit = (revision & 0x80) ? 1.0 : 0.1;
            d.imageWidthMm = le16(p + kParamsImageWidth) * unit;
            d.imageHeightMm = le16(p + kParamsImageHeight) * unit;
            d.widthPixels = le16(p + kParamsPixelsWide);
            d.heightPixels = le16(p + kParamsPixelsHigh);
            d.maxLuminanceFull = luminance(le16(p + kParamsMaxLuminanceFull));
            d.maxLuminance10Percent = luminance(le16(p + kParamsMaxLuminance10));
            d.minLuminance = luminance(le16(p + kParamsMinLuminance));
            if (unsigned depth = kBitDepths[p[kParamsColourDepth] & 7]) d.bitDepth = depth;
            if (p[kParamsGamma] != 0xFF) d.gamma = (p[kParamsGamma] + 100) / 100.0;
            out.displayParameters.push_back(d);
        }
    }
}

}  // namespace

const char* sourceName(TimingSource source) {
    switch (source) {
    case TimingSource::BaseDetailed: return "base block detailed timing";
    case TimingSource::CtaDetailed: return "CTA-861 detailed timing";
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

double halfFloat(std::uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    double value;
    if (exponent == 0) value = std::ldexp(mantissa, -24);
    else if (exponent == 31) value = mantissa ? NAN : INFINITY;
    else value = std::ldexp(mantissa + 1024, exponent - 25);
    return (bits & 0x8000) ? -value : value;
}

Decode decode(const std::uint8_t* bytes, std::size_t size) {
    Decode out;
    if (!bytes) size = 0;
    static const std::uint8_t header[kHeaderSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    out.headerOk = size >= kHeaderSize;
    for (std::size_t i = 0; out.headerOk && i < kHeaderSize; ++i) out.headerOk = bytes[i] == header[i];
    out.complete = size >= kBlockSize;
    if (!out.complete) return out;

    std::size_t blocks = size / kBlockSize;
    if (blocks > kMaxBlocks) blocks = kMaxBlocks;
    out.extensionsAnnounced = bytes[kExtensionCountOffset];
    out.extensionsPresent = static_cast<unsigned>(blocks - 1);
    out.trailingBytes = size - blocks * kBlockSize;
    decodeBase(bytes, out);

    for (std::size_t n = 0; n < blocks; ++n) {
        const std::uint8_t* b = bytes + n * kBlockSize;
        Block info;
        info.index = static_cast<int>(n);
        info.tag = n == 0 ? 0 : b[0];
        info.kind = n == 0 ? "base" : extensionKind(b[0]);
        unsigned sum = 0;
        for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += b[i];
        info.checksum = b[kChecksumOffset];
        info.checksumExpected = static_cast<std::uint8_t>((256 - sum % 256) % 256);
        info.checksumOk = info.checksum == info.checksumExpected;
        if (n > 0 && b[0] == kTagCta) decodeCta(b, info.index, out, info);
        else if (n > 0 && b[0] == kTagDisplayId) decodeDisplayId(b, info.index, out, info);
        out.blocks.push_back(info);
    }

    // The native timing: the base block's first detailed timing; without
    // one, DisplayID's preferred timing, else its first.
    for (const Timing& t : out.timings)
        if (t.source == TimingSource::BaseDetailed) {
            out.nativeTiming = t;
            break;
        }
    if (!out.nativeTiming) {
        for (const Timing& t : out.timings) {
            const bool displayId = t.source == TimingSource::DisplayIdType1 || t.source == TimingSource::DisplayIdType7;
            if (displayId && (t.preferred || !out.nativeTiming)) {
                out.nativeTiming = t;
                if (t.preferred) break;
            }
        }
    }
    return out;
}

}  // namespace ov::edid_decode
