// A decode of an EDID's bytes for calibration work: what the display says of
// its input, its tone response, its native timing, the refresh rates it
// accepts, the modes it lists, its size, its HDR and colour capabilities and
// each block's soundness. It reads the bytes only (E-EDID 1.4 with its Video
// Timing Block, CTA-861, DisplayID 1.3 and 2.0) through the parser's table
// of offsets (edid/edid_fields.h) and keeps to the standard library; it is
// not part of the DLL, whose EDID record answers as before.
//
// Every reader is bounded by the bytes given: any length, any content, is
// decoded as far as it goes, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::edid_decode {

// Where a timing was found.
enum class TimingSource {
    BaseDetailed,       // an 18-byte detailed timing of the base block
    CtaDetailed,        // an 18-byte detailed timing of a CTA-861 block
    VtbDetailed,        // an 18-byte detailed timing of a Video Timing Block
    DisplayIdType1,     // DisplayID 1.x Type I detailed timing
    DisplayIdType7,     // DisplayID 2.0 Type VII detailed timing
};
const char* sourceName(TimingSource source);

struct Timing {
    TimingSource source = TimingSource::BaseDetailed;
    int block = 0;               // the EDID block it is in
    unsigned width = 0;          // active pixels
    unsigned height = 0;         // active lines of a frame (both fields when interlaced)
    bool interlaced = false;
    bool preferred = false;      // DisplayID's preferred flag; the first base timing
    double pixelClockKHz = 0;
    double refreshHz = 0;        // frames (progressive) or fields (interlaced) per second
    unsigned imageWidthMm = 0;   // 18-byte timings only; 0 when not given
    unsigned imageHeightMm = 0;
};

// Bytes 21 and 22 of the base block: a size, an aspect ratio, or neither.
struct ScreenSize {
    enum class Kind { Size, LandscapeRatio, PortraitRatio, Undefined } kind = Kind::Undefined;
    unsigned widthCm = 0;
    unsigned heightCm = 0;
    double aspectRatio = 0;  // width / height, for the two ratio kinds
};
const char* kindName(ScreenSize::Kind kind);

struct HdrStaticMetadata {
    int block = 0;
    bool sdrGamma = false;     // traditional gamma, SDR luminance range
    bool hdrGamma = false;     // traditional gamma, HDR luminance range
    bool pq = false;           // SMPTE ST 2084
    bool hlg = false;          // hybrid log-gamma
    bool staticMetadataType1 = false;
    // Desired content luminances in cd/m², when the block gives them.
    std::optional<double> maxLuminance;
    std::optional<double> maxFrameAverageLuminance;
    std::optional<double> minLuminance;
};

struct Colorimetry {
    int block = 0;
    std::vector<std::string> formats;  // "BT2020RGB", "DCI-P3", ... in bit order
    unsigned metadataProfiles = 0;     // gamut metadata profiles MD0..MD3, bits 0..3
};

// DisplayID 2.0 Display Parameters.
struct DisplayParameters {
    int block = 0;
    double imageWidthMm = 0;
    double imageHeightMm = 0;
    unsigned widthPixels = 0;
    unsigned heightPixels = 0;
    std::optional<double> maxLuminanceFull;       // cd/m², full-screen coverage
    std::optional<double> maxLuminance10Percent;  // cd/m², 10 % coverage
    std::optional<double> minLuminance;           // cd/m²
    std::optional<unsigned> bitDepth;             // bits per primary
    std::optional<double> gamma;
};

// Tiled Display Topology (DisplayID 1.3 and 2.0).
struct TileTopology {
    int block = 0;
    int displayIdMajor = 1;
    unsigned horizontalTiles = 0;
    unsigned verticalTiles = 0;
    unsigned horizontalLocation = 0;  // from 0, left to right
    unsigned verticalLocation = 0;    // from 0, top to bottom
    unsigned tileWidth = 0;           // pixels
    unsigned tileHeight = 0;
    bool singleEnclosure = false;
};

// A mode named by a table of the standards (established timings, video
// identification codes) or by a standard timing: its nominal refresh rate
// (60 for the 59.94 Hz form), not the exact one of a detailed timing.
struct Mode {
    unsigned width = 0;
    unsigned height = 0;      // a frame's lines, both fields when interlaced
    bool interlaced = false;
    unsigned refreshHz = 0;   // frames (progressive) or fields (interlaced) per second
};

// Display Range Limits: the rates the display accepts, which a mode set for
// calibration must keep within.
struct RangeLimits {
    unsigned minVerticalHz = 0;
    unsigned maxVerticalHz = 0;
    unsigned minHorizontalKHz = 0;
    unsigned maxHorizontalKHz = 0;
    unsigned maxPixelClockMHz = 0;  // 0 when not given
    // "default GTF", "range limits only", "secondary GTF", "CVT", or "reserved 0xNN".
    std::string timingSupport;
};

struct EstablishedTiming {
    Mode mode;
    bool iii = false;  // from an Established Timings III descriptor
};

struct StandardTiming {
    int block = 0;     // the base block, or a Video Timing Block
    Mode mode;
    std::string aspectRatio;  // "16:10", "4:3", "5:4", "16:9" ("1:1" before EDID 1.3)
};

// A CTA-861 short video descriptor.
struct VideoCode {
    int block = 0;
    unsigned vic = 0;
    bool native = false;
    bool ycbcr420Only = false;  // from a YCbCr 4:2:0 Video Data Block
    bool known = false;         // the code is in the table; mode and aspectRatio are given
    Mode mode;
    std::string aspectRatio;    // the picture's: "4:3", "16:9", "64:27", "256:135"
};

struct Block {
    int index = 0;
    std::uint8_t tag = 0;          // byte 0 (the base block's is 0x00)
    std::string kind;              // "base", "CTA-861", "DisplayID", ...
    bool checksumOk = false;
    std::uint8_t checksum = 0;     // byte 127
    std::uint8_t checksumExpected = 0;  // what byte 127 must be for a sum of 0
    std::string version;           // "3" for CTA-861 revision 3, "1.3" / "2.0" for DisplayID
};

struct Decode {
    bool headerOk = false;
    bool complete = false;  // at least the 128 bytes of a base block
    unsigned version = 0;
    unsigned revision = 0;

    bool digital = false;
    std::optional<unsigned> bitDepth;  // EDID 1.4 digital inputs that give it
    std::string interface;             // EDID 1.4 digital: "HDMI-a", "DisplayPort", ...; "" otherwise
    std::optional<double> gamma;       // none when byte 23 is 0xFF

    // Colour formats (EDID 1.4 digital) or the display's colour type (others).
    std::vector<std::string> colourFormats;
    std::string displayColourType;
    bool srgbDefault = false;
    bool preferredTimingNative = false;  // 1.4: the preferred timing is the native format
    bool continuousFrequency = false;    // 1.4 only

    ScreenSize screenSize;
    std::optional<Timing> nativeTiming;
    std::vector<Timing> timings;  // every detailed timing, in block order
    std::vector<RangeLimits> rangeLimits;              // display range limits descriptors of the base block
    std::vector<EstablishedTiming> establishedTimings;  // I and II in bit order, then III's
    std::vector<StandardTiming> standardTimings;        // the base block's, its descriptors', then Video Timing Blocks'
    std::vector<VideoCode> videoCodes;                  // CTA-861 video data blocks, in block order
    unsigned fillerSlots = 0;     // base descriptor slots that are neither timing nor descriptor

    std::vector<std::string> productNames;          // 0xFC
    std::vector<std::string> serialTexts;           // 0xFF
    std::vector<std::string> alphanumericTexts;     // 0xFE

    std::vector<HdrStaticMetadata> hdr;
    std::vector<Colorimetry> colorimetry;
    std::vector<DisplayParameters> displayParameters;
    std::vector<TileTopology> tiles;

    std::vector<Block> blocks;
    unsigned extensionsAnnounced = 0;  // byte 126
    unsigned extensionsPresent = 0;    // whole 128-byte blocks after the base block
    std::size_t trailingBytes = 0;     // bytes after the last whole block
};

// Decodes the bytes; a buffer without an EDID header or shorter than a base
// block gives headerOk or complete false and what could be read.
Decode decode(const std::uint8_t* bytes, std::size_t size);
inline Decode decode(const std::vector<std::uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }

// An IEEE 754 half-precision value, as DisplayID stores luminances.
double halfFloat(std::uint16_t bits);

}  // namespace ov::edid_decode
