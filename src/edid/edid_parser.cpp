// The EDID parser. A record is one allocation: the fields, then a copy of
// the bytes. Only the base block's checksum decides whether the bytes are an
// EDID; an extension block is summed only when its tag makes it one that
// could give the preferred resolution.
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "edid/edid.h"
#include "edid/edid_checksum.h"
#include "edid/edid_fields.h"

using namespace ov::edid;

bool operator==(const EdidBytes& a, const Bytes& b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

EdidText& EdidText::operator=(std::string_view text) {
    if (text.size() > kCapacity) throw std::length_error("an EDID text of more than 15 bytes");
    if (!text.empty()) std::memcpy(data_, text.data(), text.size());
    data_[text.size()] = '\0';
    size_ = static_cast<std::uint8_t>(text.size());
    return *this;
}

namespace {

double coordinate(std::uint8_t high, std::uint8_t lowBits, unsigned shift) {
    return static_cast<double>((high << kLowBits) | ((lowBits >> shift) & kLowBitsMask)) * kChromaticityScale;
}

}  // namespace

OvEdid::Chromaticity::operator OvChromaticity() const noexcept {
    static_assert(sizeof bits == kWhiteY + 1 - kRedGreenLowBits);
    const auto at = [this](std::size_t offset) { return bits[offset - kRedGreenLowBits]; };
    OvChromaticity c;
    // The C library's fill, chosen for the processor when it is loaded, is
    // several times faster for these 720 bytes than the string instruction
    // the compiler writes for a fill of a size it knows; so the size is
    // hidden from it.
    std::size_t size = sizeof c;
    asm("" : "+r"(size));
    std::memset(&c, 0, size);
    const std::uint8_t rg = at(kRedGreenLowBits), bw = at(kBlueWhiteLowBits);
    c.red.x = coordinate(at(kRedX), rg, kLowBitsShiftFirstX);
    c.red.y = coordinate(at(kRedY), rg, kLowBitsShiftFirstY);
    c.green.x = coordinate(at(kGreenX), rg, kLowBitsShiftSecondX);
    c.green.y = coordinate(at(kGreenY), rg, kLowBitsShiftSecondY);
    c.blue.x = coordinate(at(kBlueX), bw, kLowBitsShiftFirstX);
    c.blue.y = coordinate(at(kBlueY), bw, kLowBitsShiftFirstY);
    c.white.x = coordinate(at(kWhiteX), bw, kLowBitsShiftSecondX);
    c.white.y = coordinate(at(kWhiteY), bw, kLowBitsShiftSecondY);
    return c;
}

OvEdid::OvEdid(const Bytes& data) {
    if (!data.empty()) {
        ownBytes_.reset(new std::uint8_t[data.size()]);
        std::memcpy(ownBytes_.get(), data.data(), data.size());
    }
    bytes.data_ = ownBytes_.get();
    bytes.size_ = data.size();
}

// Made part of parseEdid and clone, which set every field.
[[gnu::always_inline]] inline OvEdid::OvEdid(std::size_t length) noexcept {
    bytes.data_ = behind();
    bytes.size_ = length;
}

OvEdid::~OvEdid() = default;

[[gnu::always_inline]] inline OvEdid* OvEdid::allocate(std::size_t length) {
    if (length > static_cast<std::size_t>(-1) - sizeof(OvEdid)) throw std::bad_alloc();
    return ::new (::operator new(sizeof(OvEdid) + length)) OvEdid(length);
}

OvEdid* OvEdid::clone() const {
    OvEdid* copy = allocate(bytes.size());
    copy->manufacturerId = manufacturerId;
    copy->productId = productId;
    copy->serialId = serialId;
    copy->manufacturer = manufacturer;
    copy->productName = productName;
    copy->serialNumber = serialNumber;
    copy->preferredResolution = preferredResolution;
    copy->chromaticity = chromaticity;
    copy->screenSize = screenSize;
    copy->manufactureYear = manufactureYear;
    if (!bytes.empty()) std::memcpy(copy->behind(), bytes.data(), bytes.size());
    return copy;
}

namespace {

// A word loaded from memory with its first byte in the low bits.
std::uint64_t littleEndianWord(std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The eight header bytes, compared as one word.
bool hasHeader(const std::uint8_t* data) {
    static_assert(kHeaderLength == sizeof(std::uint64_t));
    std::uint64_t found, expected;
    std::memcpy(&found, data + kHeader, sizeof found);
    std::memcpy(&expected, kHeaderPattern, sizeof expected);
    return found == expected;
}

std::uint16_t little16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t little32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool isDetailedTiming(const std::uint8_t* descriptor) {
    return descriptor[kPixelClock] != 0 || descriptor[kPixelClock + 1] != 0;
}

// DisplayID sizes reach 65536 x 65536, so areas are compared in 64 bits.
std::int64_t area(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
}

struct Candidate {
    std::int32_t width;
    std::int32_t height;
    bool preferred;
};

// The first Type I timing of the first DisplayID extension that passes both
// of its checksums, if that extension starts with a Type I data block. A
// block of another tag cannot be that extension, so it is not summed.
bool displayIdCandidate(const std::uint8_t* data, std::size_t length, Candidate& out) {
    for (std::size_t r = kBlockLength; r < length; r += kBlockLength) {
        if (length - r < kBlockLength) return false;
        const std::uint8_t* block = data + r;
        if (block[kExtensionTag] != kExtensionTagDisplayId) continue;
        // The section checksum may lie past its block, never past the sequence.
        const std::size_t sectionEnd = r + kDisplayIdPayload + block[kDisplayIdBytesInSection];
        if (sectionEnd >= length) continue;
        if (byteSum(block, kBlockLength) != 0) continue;
        if (byteSum(data + r + kDisplayIdSection, sectionEnd - r) != 0) continue;
        if (block[kDataBlockTag] != kDataBlockTagTypeIDetailedTiming ||
            block[kDataBlockPayloadLength] < kTypeIDescriptorLength)
            return false;
        const std::uint8_t* timing = block + kDataBlockPayload;
        out.width = little16(timing + kTypeIHorizontalActive) + kTypeIActiveStoredLess;
        out.height = little16(timing + kTypeIVerticalActive) + kTypeIActiveStoredLess;
        out.preferred = (timing[kTypeITimingOptions] & kTypeIPreferredTiming) != 0;
        return true;
    }
    return false;
}

// The largest detailed timing of the base block, unless the DisplayID
// timing is preferred or larger still.
OvSize preferredResolution(OvSize largest, const std::uint8_t* data, std::size_t length) {
    Candidate c;
    if (length > kBlockLength && displayIdCandidate(data, length, c) &&
        (c.preferred || area(c.width, c.height) > area(largest.width, largest.height)))
        return {c.width, c.height};
    return largest;
}

OvManufactureYear manufactureYear(std::uint8_t week, std::uint8_t year) {
    if (week <= kLastWeekOfManufacture) return {OV_MANUFACTURE_YEAR_WEEK, year + kYearOfManufactureBase, week};
    if (week == kModelYearFlag) return {OV_MANUFACTURE_YEAR_MODEL, year + kYearOfManufactureBase, 0};
    return {OV_MANUFACTURE_YEAR_NONE, 0, 0};
}

}  // namespace

// The parser's writing of a record's texts, straight from the bytes.
struct EdidTextWriter {
    // A descriptor's text: the bytes of its 13 before the first line feed
    // or zero byte. Copied as two overlapping words of eight bytes, bytes 0
    // to 7 and 5 to 12, which are also searched for the end, each at once
    // for either byte.
    static void descriptorText(EdidText& text, const std::uint8_t* field) {
        constexpr std::size_t kSecond = kDisplayDescriptorDataLength - sizeof(std::uint64_t);
        static_assert(kSecond < sizeof(std::uint64_t) && kDisplayDescriptorDataLength <= EdidText::kCapacity);
        std::uint64_t first, second;
        std::memcpy(&first, field, sizeof first);
        std::memcpy(&second, field + kSecond, sizeof second);
        std::memcpy(text.data_, &first, sizeof first);
        std::memcpy(text.data_ + kSecond, &second, sizeof second);
        std::size_t length = kDisplayDescriptorDataLength;
        if (const std::uint64_t ends = textEnds(::littleEndianWord(first)))
            length = static_cast<std::size_t>(std::countr_zero(ends)) / 8;
        else if (const std::uint64_t later = textEnds(::littleEndianWord(second)))
            length = kSecond + static_cast<std::size_t>(std::countr_zero(later)) / 8;
        text.data_[length] = '\0';
        text.size_ = static_cast<std::uint8_t>(length);
    }

    // The ID serial number in decimal, zero-filled on the left to at least
    // eight digits (4294967295 has ten).
    static void decimalSerial(EdidText& text, std::uint32_t serial) {
        static_assert(10 <= EdidText::kCapacity);
        const std::uint32_t top = serial / 100000000;
        std::size_t length = 0;
        if (top >= 10) text.data_[length++] = static_cast<char>('0' + top / 10);
        if (top > 0) text.data_[length++] = static_cast<char>('0' + top % 10);
        const std::uint64_t low = eightDigits(serial % 100000000);
        std::memcpy(text.data_ + length, &low, sizeof low);
        length += sizeof low;
        text.data_[length] = '\0';
        text.size_ = static_cast<std::uint8_t>(length);
    }

    // Three letters of five bits, big-endian, "00001" for A.
    static void manufacturer(EdidText& text, const std::uint8_t* name) {
        const unsigned letters = (static_cast<unsigned>(name[0]) << 8) | name[1];
        const auto letter = [letters](unsigned shift) {
            return static_cast<char>(((letters >> shift) & kManufacturerLetterMask) + kManufacturerLetterBase);
        };
        const char code[4] = {letter(2 * kManufacturerLetterBits), letter(kManufacturerLetterBits), letter(0), '\0'};
        std::memcpy(text.data_, code, sizeof code);
        text.size_ = 3;
    }

private:
    // Bit 7 of each byte of v that is zero (and, above the first such byte,
    // possibly of others: only the lowest set bit is exact).
    static std::uint64_t zeroBytes(std::uint64_t v) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
        return (v - kOnes) & ~v & kHighs;
    }

    // The bytes of w that end a text, as zeroBytes marks them.
    static std::uint64_t textEnds(std::uint64_t w) {
        constexpr std::uint64_t kLineFeeds = 0x0101010101010101u * kDisplayDescriptorTextEnd;
        return zeroBytes(w) | zeroBytes(w ^ kLineFeeds);
    }

    // The eight decimal digits of v < 100000000, the first in the lowest
    // byte. Its two halves of four digits sit in the two 32-bit lanes of a
    // word, each lane is split into two 16-bit lanes of two digits, and each
    // of those into two bytes of one digit; each division by 100 or 10 is
    // done on every lane at once as a multiplication and a shift that are
    // exact in these ranges (x * 5243 >> 19 is x / 100 below 10000, x * 103
    // >> 10 is x / 10 below 100), and no lane's product reaches the next.
    static std::uint64_t eightDigits(std::uint32_t v) {
        std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
        std::uint64_t q = ((x * 5243) >> 19) & 0x0000007F0000007Fu;
        x = q | ((x - q * 100) << 16);
        q = ((x * 103) >> 10) & 0x000F000F000F000Fu;
        x = q | ((x - q * 10) << 8);
        return ::littleEndianWord(x + 0x3030303030303030u);
    }
};

namespace {

// One walk over the four 18-byte descriptors. Display descriptors: the texts
// of the first with the serial-number tag and of the first with the
// product-name tag (a second one of a tag is never read). Detailed timings:
// the first of the largest active area, which is returned. An empty serial
// number becomes the ID serial number in decimal.
OvSize readDescriptors(const std::uint8_t* base, OvEdid& e) {
    OvSize largest{0, 0};
    bool serialNumber = false, productName = false;
    for (std::size_t offset : kDescriptors) {
        const std::uint8_t* d = base + offset;
        if (isDetailedTiming(d)) {
            const std::int32_t width =
                d[kHorizontalAddressableLow] | ((d[kHorizontalAddressableHigh] >> kAddressableHighShift) << kAddressableLowBits);
            const std::int32_t height =
                d[kVerticalAddressableLow] | ((d[kVerticalAddressableHigh] >> kAddressableHighShift) << kAddressableLowBits);
            if (area(width, height) > area(largest.width, largest.height)) largest = {width, height};
            continue;
        }
        const std::uint8_t tag = d[kDisplayDescriptorTag];
        if (tag == kTagDisplayProductSerialNumber && !serialNumber) {
            serialNumber = true;
            EdidTextWriter::descriptorText(e.serialNumber, d + kDisplayDescriptorData);
        } else if (tag == kTagDisplayProductName && !productName) {
            productName = true;
            EdidTextWriter::descriptorText(e.productName, d + kDisplayDescriptorData);
        }
    }
    if (e.serialNumber.empty()) EdidTextWriter::decimalSerial(e.serialNumber, e.serialId);
    return largest;
}

}  // namespace

OvEdid* parseEdid(const Bytes& bytes) { return parseEdid(bytes.data(), bytes.size()); }

OvEdid* parseEdid(const std::uint8_t* data, std::size_t length) {
    if (!data || length < kBlockLength) return nullptr;
    if (!hasHeader(data)) return nullptr;
    if (!blockSumsToZero(data)) return nullptr;

    // The record is made in its memory, field by field, from the caller's
    // bytes; nothing after the allocation can fail.
    OvEdid* e = OvEdid::allocate(length);
    std::memcpy(e->behind(), data, length);
    const std::uint8_t* b = data;
    e->manufacturerId = little16(b + kIdManufacturerName);
    e->productId = little16(b + kIdProductCode);
    const std::uint32_t serial = little32(b + kIdSerialNumber);
    e->serialId = serial == kIdSerialNumberUnused ? 0u : serial;
    EdidTextWriter::manufacturer(e->manufacturer, b + kIdManufacturerName);
    const OvSize largestTiming = readDescriptors(b, *e);
    e->preferredResolution = preferredResolution(largestTiming, b, length);
    std::memcpy(e->chromaticity.bits, b + kRedGreenLowBits, sizeof e->chromaticity.bits);
    e->screenSize = OvScreenSize{b[kHorizontalScreenSize] * kMillimetresPerCentimetre,
                                 b[kVerticalScreenSize] * kMillimetresPerCentimetre};
    e->manufactureYear = manufactureYear(b[kWeekOfManufacture], b[kYearOfManufacture]);
    return e;
}
