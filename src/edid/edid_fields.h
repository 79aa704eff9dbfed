// The layout of the EDID bytes that the parser and ovinfo's decode read,
// named after the fields of the VESA E-EDID standard (release A, revision 2,
// for EDID 1.4, with its Video Timing Block extension), of CTA-861 for its
// extension, and, for the extension that carries a DisplayID section, of
// VESA DisplayID 1.3 and 2.0. Offsets are in bytes from the start of their
// structure; the comments carry the standards' names of the fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::edid {

// ---- E-EDID base block and extension blocks ---------------------------------

inline constexpr std::size_t kBlockLength = 128;

// Header: 00 FF FF FF FF FF FF 00.
inline constexpr std::size_t kHeader = 0x00;
inline constexpr std::size_t kHeaderLength = 8;
inline constexpr std::uint8_t kHeaderPattern[kHeaderLength] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// ID Manufacturer Name: three 5-bit letters, "00001" is A, big-endian
// (byte 08h holds the first letter and the high bits of the second).
inline constexpr std::size_t kIdManufacturerName = 0x08;
inline constexpr unsigned kManufacturerLetterBits = 5;
inline constexpr unsigned kManufacturerLetterMask = 0x1F;
inline constexpr char kManufacturerLetterBase = 0x40;  // letter code 1 is 'A'

// ID Product Code, little-endian.
inline constexpr std::size_t kIdProductCode = 0x0A;

// ID Serial Number, 32 bits little-endian; 01 01 01 01 means "not
// used" in the convention the library follows.
inline constexpr std::size_t kIdSerialNumber = 0x0C;
inline constexpr std::uint32_t kIdSerialNumberUnused = 0x01010101;

// Week and Year of Manufacture or Model Year.
inline constexpr std::size_t kWeekOfManufacture = 0x10;
inline constexpr std::size_t kYearOfManufacture = 0x11;
inline constexpr std::uint8_t kLastWeekOfManufacture = 54;  // 0 is "week not given"
inline constexpr std::uint8_t kModelYearFlag = 0xFF;        // the year is a model year
inline constexpr int kYearOfManufactureBase = 1990;

// EDID Structure Version and Revision.
inline constexpr std::size_t kEdidVersion = 0x12;
inline constexpr std::size_t kEdidRevision = 0x13;

// Video Input Definition: bit 7 digital; for a digital input of EDID 1.4,
// bits 6 to 4 the colour bit depth and bits 3 to 0 the interface.
inline constexpr std::size_t kVideoInputDefinition = 0x14;
inline constexpr std::uint8_t kVideoInputDigital = 0x80;
inline constexpr unsigned kVideoInputBitDepthShift = 4;
inline constexpr unsigned kVideoInputBitDepthMask = 0x7;
inline constexpr unsigned kVideoInputInterfaceMask = 0xF;

// Horizontal and Vertical Screen Size or Aspect Ratio, in centimetres.
inline constexpr std::size_t kHorizontalScreenSize = 0x15;
inline constexpr std::size_t kVerticalScreenSize = 0x16;
inline constexpr double kMillimetresPerCentimetre = 10.0;

// Display Transfer Characteristic (gamma): (gamma x 100) - 100; FFh means
// the gamma is given in an extension.
inline constexpr std::size_t kDisplayTransferCharacteristic = 0x17;
inline constexpr std::uint8_t kGammaInExtension = 0xFF;

// Feature Support: bits 4 and 3 the colour type or encodings, bit 2 the
// sRGB default, bit 1 the preferred timing mode (EDID 1.4: native), bit 0
// continuous frequency (EDID 1.4).
inline constexpr std::size_t kFeatureSupport = 0x18;
inline constexpr unsigned kFeatureColourShift = 3;
inline constexpr unsigned kFeatureColourMask = 0x3;
inline constexpr std::uint8_t kFeatureSrgbDefault = 0x04;
inline constexpr std::uint8_t kFeaturePreferredTimingNative = 0x02;
inline constexpr std::uint8_t kFeatureContinuousFrequency = 0x01;

// Display x, y Chromaticity Coordinates: ten bits each, the two low bits
// packed into 19h and 1Ah, the eight high bits in 1Bh to 22h.
inline constexpr std::size_t kRedGreenLowBits = 0x19;  // Rx1 Rx0 Ry1 Ry0 Gx1 Gx0 Gy1 Gy0
inline constexpr std::size_t kBlueWhiteLowBits = 0x1A;  // Bx1 Bx0 By1 By0 Wx1 Wx0 Wy1 Wy0
inline constexpr std::size_t kRedX = 0x1B;
inline constexpr std::size_t kRedY = 0x1C;
inline constexpr std::size_t kGreenX = 0x1D;
inline constexpr std::size_t kGreenY = 0x1E;
inline constexpr std::size_t kBlueX = 0x1F;
inline constexpr std::size_t kBlueY = 0x20;
inline constexpr std::size_t kWhiteX = 0x21;
inline constexpr std::size_t kWhiteY = 0x22;
// Where a coordinate's two low bits sit in its low-bits byte (x of the first
// colour of the byte in bits 7 and 6, ..., y of the second in bits 1 and 0).
inline constexpr unsigned kLowBitsShiftFirstX = 6;
inline constexpr unsigned kLowBitsShiftFirstY = 4;
inline constexpr unsigned kLowBitsShiftSecondX = 2;
inline constexpr unsigned kLowBitsShiftSecondY = 0;
inline constexpr unsigned kLowBits = 2;  // a coordinate: eight high bits, then these
inline constexpr unsigned kLowBitsMask = 0x3;
inline constexpr double kChromaticityScale = 1.0 / 1024.0;  // 2^-10

// Established Timings I and II: three bytes of bits, bit 7 of 23h first;
// bits 6 to 0 of 25h are the manufacturer's own.
inline constexpr std::size_t kEstablishedTimings = 0x23;
inline constexpr std::size_t kEstablishedTimingsLength = 3;

// Standard Timings: eight of two bytes from 26h.
inline constexpr std::size_t kStandardTimings = 0x26;
inline constexpr std::size_t kStandardTimingCount = 8;

// 18 Byte Descriptors: four, at 36h, 48h, 5Ah and 6Ch.
inline constexpr std::size_t kDescriptorLength = 18;
inline constexpr std::size_t kDescriptorCount = 4;
inline constexpr std::size_t kDescriptors[kDescriptorCount] = {0x36, 0x48, 0x5A, 0x6C};

// Checksum: the block's 128 bytes sum to 0 modulo 256. Every extension
// block ends with one of its own.
inline constexpr std::size_t kChecksum = 0x7F;

// Extension Block Count N (at most 255: an E-EDID has at most 256 blocks).
inline constexpr std::size_t kExtensionBlockCount = 0x7E;
inline constexpr std::size_t kMaxBlockCount = 256;

// ---- Standard timings (two bytes, in the base block, a descriptor or a
// Video Timing Block) ---------------------------------------------------------

// Byte 0: horizontal addressable pixels / 8 - 31; byte 1: bits 7 and 6 the
// image aspect ratio, bits 5 to 0 the field refresh rate - 60. 01 01 is
// an unused slot.
inline constexpr std::size_t kStandardTimingLength = 2;
inline constexpr std::uint8_t kStandardTimingUnused = 0x01;
inline constexpr unsigned kStandardTimingWidthBase = 31;
inline constexpr unsigned kStandardTimingWidthUnit = 8;
inline constexpr unsigned kStandardTimingAspectShift = 6;
inline constexpr unsigned kStandardTimingRefreshMask = 0x3F;
inline constexpr unsigned kStandardTimingRefreshBase = 60;

// ---- 18-byte descriptors (offsets within a descriptor) ----------------------

// Detailed Timing Descriptor: a pixel clock (00h, 01h) that is not
// zero, in units of 10 kHz. The active and blanking sizes are twelve bits: a
// low byte and a nibble of a shared byte (the active size's the upper one).
inline constexpr std::size_t kPixelClock = 0x00;  // two bytes, little-endian
inline constexpr double kPixelClockUnitKHz = 10.0;
inline constexpr std::size_t kHorizontalAddressableLow = 0x02;
inline constexpr std::size_t kHorizontalBlankingLow = 0x03;
inline constexpr std::size_t kHorizontalAddressableHigh = 0x04;  // bits 7 to 4
inline constexpr std::size_t kHorizontalBlankingHigh = 0x04;     // bits 3 to 0
inline constexpr std::size_t kVerticalAddressableLow = 0x05;
inline constexpr std::size_t kVerticalBlankingLow = 0x06;
inline constexpr std::size_t kVerticalAddressableHigh = 0x07;  // bits 7 to 4
inline constexpr std::size_t kVerticalBlankingHigh = 0x07;     // bits 3 to 0
inline constexpr unsigned kAddressableHighShift = 4;
inline constexpr unsigned kAddressableLowBits = 8;  // the low byte's share of the twelve bits
// Image size in millimetres: low bytes, then the upper nibble (horizontal)
// and the lower nibble (vertical) of a shared byte.
inline constexpr std::size_t kHorizontalImageSizeLow = 0x0C;
inline constexpr std::size_t kVerticalImageSizeLow = 0x0D;
inline constexpr std::size_t kImageSizeHigh = 0x0E;
// Flags: bit 7 interlaced.
inline constexpr std::size_t kDetailedTimingFlags = 0x11;
inline constexpr std::uint8_t kDetailedTimingInterlaced = 0x80;

// Display Descriptor: pixel clock 00 00, a tag at 03h and thirteen
// bytes of data from 05h; a text ends early with a line feed.
inline constexpr std::size_t kDisplayDescriptorTag = 0x03;
inline constexpr std::size_t kDisplayDescriptorData = 0x05;
inline constexpr std::size_t kDisplayDescriptorDataLength = 13;
inline constexpr std::uint8_t kDisplayDescriptorTextEnd = 0x0A;
inline constexpr std::uint8_t kTagDisplayProductSerialNumber = 0xFF;
inline constexpr std::uint8_t kTagAlphanumericDataString = 0xFE;
inline constexpr std::uint8_t kTagDisplayRangeLimits = 0xFD;
inline constexpr std::uint8_t kTagDisplayProductName = 0xFC;
inline constexpr std::uint8_t kTagStandardTimingIdentifiers = 0xFA;
inline constexpr std::uint8_t kTagEstablishedTimingsIII = 0xF7;

// Display Range Limits: the offset flags at 04h (EDID 1.4; bits 1 and 0 for
// the vertical rates, 3 and 2 for the horizontal: 10 adds 255 to the
// maximum, 11 to both), then the minimum and maximum vertical rates in Hz,
// the horizontal rates in kHz, the maximum pixel clock in 10 MHz and the
// video timing support.
inline constexpr std::size_t kRangeLimitsOffsets = 0x04;
inline constexpr std::size_t kRangeLimitsMinVertical = 0x05;
inline constexpr std::size_t kRangeLimitsMaxVertical = 0x06;
inline constexpr std::size_t kRangeLimitsMinHorizontal = 0x07;
inline constexpr std::size_t kRangeLimitsMaxHorizontal = 0x08;
inline constexpr std::size_t kRangeLimitsMaxPixelClock = 0x09;
inline constexpr std::size_t kRangeLimitsTimingSupport = 0x0A;
inline constexpr unsigned kRangeLimitsOffset = 255;
inline constexpr unsigned kRangeLimitsPixelClockUnitMHz = 10;
inline constexpr unsigned kRangeLimitsVerticalShift = 0;
inline constexpr unsigned kRangeLimitsHorizontalShift = 2;
inline constexpr unsigned kRangeLimitsOffsetMaximum = 0x2;  // within the two bits
inline constexpr unsigned kRangeLimitsOffsetBoth = 0x3;
inline constexpr std::uint8_t kRangeLimitsDefaultGtf = 0x00;
inline constexpr std::uint8_t kRangeLimitsOnly = 0x01;
inline constexpr std::uint8_t kRangeLimitsSecondaryGtf = 0x02;
inline constexpr std::uint8_t kRangeLimitsCvt = 0x04;

// Standard Timing Identifiers: six standard timings from 05h.
inline constexpr std::size_t kDescriptorStandardTimings = 0x05;
inline constexpr std::size_t kDescriptorStandardTimingCount = 6;

// Established Timings III: a revision at 05h and six bytes of bits from 06h,
// bit 7 of 06h first; the last four bits are reserved.
inline constexpr std::size_t kEstablishedTimingsIII = 0x06;
inline constexpr std::size_t kEstablishedTimingsIIILength = 6;

// ---- Extension blocks ------------------------------------------------------

// The E-EDID extension tags.
inline constexpr std::size_t kExtensionTag = 0x00;
inline constexpr std::uint8_t kExtensionTagCta = 0x02;
inline constexpr std::uint8_t kExtensionTagVideoTiming = 0x10;
inline constexpr std::uint8_t kExtensionTagEdid20 = 0x20;
inline constexpr std::uint8_t kExtensionTagColourInformation = 0x30;
inline constexpr std::uint8_t kExtensionTagDisplayInformation = 0x40;
inline constexpr std::uint8_t kExtensionTagLocalizedString = 0x50;
inline constexpr std::uint8_t kExtensionTagMicrodisplayInterface = 0x60;
inline constexpr std::uint8_t kExtensionTagDisplayId = 0x70;
inline constexpr std::uint8_t kExtensionTagTransferCharacteristics1 = 0xA7;
inline constexpr std::uint8_t kExtensionTagTransferCharacteristics2 = 0xAF;
inline constexpr std::uint8_t kExtensionTagTransferCharacteristics3 = 0xBF;
inline constexpr std::uint8_t kExtensionTagBlockMap = 0xF0;
inline constexpr std::uint8_t kExtensionTagManufacturer = 0xFF;

// ---- CTA-861 extension block (offsets within the 128-byte block) ----------

// The revision, the offset of the first detailed timing (from the block's
// start; 0: none, and no data blocks), the flags, then data blocks from 04h
// up to the detailed timings (revision 3 and later).
inline constexpr std::size_t kCtaRevision = 0x01;
inline constexpr std::size_t kCtaDetailedTimingOffset = 0x02;
inline constexpr std::size_t kCtaDataBlocks = 0x04;
inline constexpr std::uint8_t kCtaRevisionWithDataBlocks = 3;

// A data block: a header byte of a tag code (bits 7 to 5) and a payload
// length (bits 4 to 0); an extended tag code is the payload's first byte.
inline constexpr unsigned kCtaTagShift = 5;
inline constexpr unsigned kCtaLengthMask = 0x1F;
inline constexpr unsigned kCtaTagVideo = 2;
inline constexpr unsigned kCtaTagExtended = 7;
inline constexpr std::uint8_t kCtaExtendedTagColorimetry = 0x05;
inline constexpr std::uint8_t kCtaExtendedTagHdrStaticMetadata = 0x06;
inline constexpr std::uint8_t kCtaExtendedTagYcbcr420Video = 0x0E;
// Within an extended-tag block's payload:
inline constexpr std::size_t kCtaExtendedTag = 0;
inline constexpr std::size_t kCtaExtendedPayload = 1;
inline constexpr std::size_t kColorimetryFormats = 1;  // xvYCC601 .. BT2020RGB, bits 0..7
inline constexpr std::size_t kColorimetryMore = 2;     // ST2113RGB, ICtCp, metadata profiles
inline constexpr std::size_t kHdrEotfs = 1;
inline constexpr std::size_t kHdrDescriptors = 2;
inline constexpr std::size_t kHdrMaxLuminance = 3;
inline constexpr std::size_t kHdrMaxFrameAverage = 4;
inline constexpr std::size_t kHdrMinLuminance = 5;

// A Short Video Descriptor: a video identification code; codes 129 to 192
// are 1 to 64 marked native. 0, 128, 254 and 255 are reserved.
inline constexpr std::uint8_t kSvdNative = 0x80;
inline constexpr std::uint8_t kSvdLastNativeForm = 192;
inline constexpr std::uint8_t kSvdVicMask = 0x7F;

// ---- Video Timing Block extension (offsets within the 128-byte block) -----

// The version, then the numbers of detailed timings, of 3-byte CVT
// descriptors and of standard timings, which follow from 05h in this order.
inline constexpr std::size_t kVtbVersion = 0x01;
inline constexpr std::size_t kVtbDetailedTimingCount = 0x02;
inline constexpr std::size_t kVtbCvtCount = 0x03;
inline constexpr std::size_t kVtbStandardTimingCount = 0x04;
inline constexpr std::size_t kVtbData = 0x05;
inline constexpr std::size_t kVtbCvtLength = 3;

// ---- DisplayID extension block (offsets within the 128-byte block) ---------

// DisplayID 1.3 section structure: after the extension tag come the
// section's version, its number of payload bytes, its product type and its
// extension count; the payload follows, then the section checksum, which
// makes the bytes from the version to itself sum to 0 modulo 256.
inline constexpr std::size_t kDisplayIdSection = 0x01;
inline constexpr std::size_t kDisplayIdBytesInSection = 0x02;
inline constexpr std::size_t kDisplayIdSectionHeaderLength = 4;
inline constexpr std::size_t kDisplayIdPayload = kDisplayIdSection + kDisplayIdSectionHeaderLength;  // 05h

// DisplayID 1.3 data block structure: a tag, a revision and the number of
// payload bytes, then the payload. The first data block of the section:
inline constexpr std::size_t kDataBlockTag = kDisplayIdPayload;              // 05h
inline constexpr std::size_t kDataBlockPayloadLength = kDisplayIdPayload + 2;  // 07h
inline constexpr std::size_t kDataBlockPayload = kDisplayIdPayload + 3;        // 08h
inline constexpr std::size_t kDataBlockHeaderLength = 3;
// Within a data block: the tag, the revision, the payload length.
inline constexpr std::size_t kDataBlockTagAt = 0;
inline constexpr std::size_t kDataBlockRevisionAt = 1;
inline constexpr std::size_t kDataBlockLengthAt = 2;
inline constexpr std::uint8_t kDataBlockTagTypeIDetailedTiming = 0x03;
inline constexpr std::uint8_t kDataBlockTagTiledDisplay = 0x12;       // DisplayID 1.3
inline constexpr std::uint8_t kDataBlockTagDisplayParameters2 = 0x21;  // DisplayID 2.0
inline constexpr std::uint8_t kDataBlockTagTypeVIIDetailedTiming = 0x22;
inline constexpr std::uint8_t kDataBlockTagTiledDisplay2 = 0x28;
inline constexpr std::uint8_t kDataBlockTagCtaDataBlocks = 0x81;

// DisplayID 1.3 Type I Detailed Timing Descriptor: 20 bytes; the
// timing options hold the preferred-timing bit; the active sizes are stored
// minus one, little-endian.
// Type VII (DisplayID 2.0) has the same layout, its pixel clock in kHz
// where Type I's is in 10 kHz; the clock, too, is stored minus one.
inline constexpr std::size_t kTypeIDescriptorLength = 20;
inline constexpr std::size_t kTypeIPixelClock = 0x00;  // three bytes, little-endian
inline constexpr std::size_t kTypeITimingOptions = 0x03;
inline constexpr std::uint8_t kTypeIPreferredTiming = 0x80;
inline constexpr std::uint8_t kTypeIInterlaced = 0x10;
inline constexpr std::size_t kTypeIHorizontalActive = 0x04;
inline constexpr std::size_t kTypeIHorizontalBlank = 0x06;
inline constexpr std::size_t kTypeIVerticalActive = 0x0C;
inline constexpr std::size_t kTypeIVerticalBlank = 0x0E;
inline constexpr std::int32_t kTypeIActiveStoredLess = 1;  // the stored value is the size minus this

// Tiled Display Topology (DisplayID 1.3 and 2.0): the capabilities (bit 7 a
// single enclosure), the tile counts and this tile's location (4 low bits
// each, stored minus one for the counts), two high bits of each in one byte,
// then the tile size, stored minus one.
inline constexpr std::size_t kTiledDisplayLength = 22;
inline constexpr std::size_t kTileCapabilities = 0;
inline constexpr std::uint8_t kTileSingleEnclosure = 0x80;
inline constexpr std::size_t kTileCounts = 1;
inline constexpr std::size_t kTileLocation = 2;
inline constexpr std::size_t kTileHighBits = 3;
inline constexpr std::size_t kTileWidth = 4;
inline constexpr std::size_t kTileHeight = 6;

// Display Parameters (DisplayID 2.0): image size (units by bit 7 of the
// block's revision: millimetres, else tenths), native pixels, luminances as
// half-precision floats, colour depth, gamma as EDID's byte 23.
inline constexpr std::size_t kDisplayParametersLength = 29;
inline constexpr std::uint8_t kDisplayParametersSizeInMm = 0x80;
inline constexpr std::size_t kParamsImageWidth = 0;
inline constexpr std::size_t kParamsImageHeight = 2;
inline constexpr std::size_t kParamsPixelsWide = 4;
inline constexpr std::size_t kParamsPixelsHigh = 6;
inline constexpr std::size_t kParamsMaxLuminanceFull = 21;
inline constexpr std::size_t kParamsMaxLuminance10 = 23;
inline constexpr std::size_t kParamsMinLuminance = 25;
inline constexpr std::size_t kParamsColourDepth = 27;
inline constexpr std::size_t kParamsGamma = 28;

}  // namespace ov::edid
