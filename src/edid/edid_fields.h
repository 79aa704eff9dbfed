// The layout of the EDID bytes the parser reads, named after the fields of
// the VESA E-EDID standard (release A, revision 2, for EDID 1.4) and, for the
// extension that carries a DisplayID section, of VESA DisplayID 1.3. Offsets
// are in bytes from the start of their structure; the comments carry the
// standards' names of the fields.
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

// Horizontal and Vertical Screen Size or Aspect Ratio, in centimetres.
inline constexpr std::size_t kHorizontalScreenSize = 0x15;
inline constexpr std::size_t kVerticalScreenSize = 0x16;
inline constexpr double kMillimetresPerCentimetre = 10.0;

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

// 18 Byte Descriptors: four, at 36h, 48h, 5Ah and 6Ch.
inline constexpr std::size_t kDescriptorLength = 18;
inline constexpr std::size_t kDescriptorCount = 4;
inline constexpr std::size_t kDescriptors[kDescriptorCount] = {0x36, 0x48, 0x5A, 0x6C};

// Checksum: the block's 128 bytes sum to 0 modulo 256. Every extension
// block ends with one of its own.
inline constexpr std::size_t kChecksum = 0x7F;

// ---- 18-byte descriptors (offsets within a descriptor) ----------------------

// Detailed Timing Descriptor: a pixel clock (00h, 01h) that is not
// zero. The active sizes are twelve bits: a low byte and the upper nibble of
// a shared byte.
inline constexpr std::size_t kPixelClock = 0x00;  // two bytes, little-endian
inline constexpr std::size_t kHorizontalAddressableLow = 0x02;
inline constexpr std::size_t kHorizontalAddressableHigh = 0x04;  // bits 7 to 4
inline constexpr std::size_t kVerticalAddressableLow = 0x05;
inline constexpr std::size_t kVerticalAddressableHigh = 0x07;  // bits 7 to 4
inline constexpr unsigned kAddressableHighShift = 4;
inline constexpr unsigned kAddressableLowBits = 8;  // the low byte's share of the twelve bits

// Display Descriptor: pixel clock 00 00, a tag at 03h and thirteen
// bytes of data from 05h; a text ends early with a line feed.
inline constexpr std::size_t kDisplayDescriptorTag = 0x03;
inline constexpr std::size_t kDisplayDescriptorData = 0x05;
inline constexpr std::size_t kDisplayDescriptorDataLength = 13;
inline constexpr std::uint8_t kDisplayDescriptorTextEnd = 0x0A;
inline constexpr std::uint8_t kTagDisplayProductSerialNumber = 0xFF;
inline constexpr std::uint8_t kTagDisplayProductName = 0xFC;        

// ---- DisplayID extension block (offsets within the 128-byte block) ---------

// The E-EDID extension tag of a block that carries a DisplayID section.
inline constexpr std::size_t kExtensionTag = 0x00;
inline constexpr std::uint8_t kExtensionTagDisplayId = 0x70;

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
inline constexpr std::uint8_t kDataBlockTagTypeIDetailedTiming = 0x03;

// DisplayID 1.3 Type I Detailed Timing Descriptor: 20 bytes; the
// timing options hold the preferred-timing bit; the active sizes are stored
// minus one, little-endian.
inline constexpr std::size_t kTypeIDescriptorLength = 20;
inline constexpr std::size_t kTypeITimingOptions = 0x03;
inline constexpr std::uint8_t kTypeIPreferredTiming = 0x80;
inline constexpr std::size_t kTypeIHorizontalActive = 0x04;
inline constexpr std::size_t kTypeIVerticalActive = 0x0C;
inline constexpr std::int32_t kTypeIActiveStoredLess = 1;  // the stored value is the size minus this

}  // namespace ov::edid
