// The EDID parser. A record is one allocation: the fields, then a copy of
// the bytes. Only the base block's checksum decides whether the bytes are an
// EDID; an extension block is summed only when its tag makes it one that
// could give the preferred resolution.
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "edid/edid.h"
#include "edid/edid_fields.h"

using namespace ov::edid;

bool operator==(const EdidBytes& a, const Bytes& b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

OvEdid::Chromaticity::operator OvChromaticity() const noexcept {
    OvChromaticity c;
    // The C library's fill, chosen for the processor when it is loaded, is
    // several times faster for these 720 bytes than the string instruction
    // the compiler writes for a fill of a size it knows; so the size is
    // hidden from it.
    std::size_t size = sizeof c;
    asm("" : "+r"(size));
    std::memset(&c, 0, size);
    c.red.x = red.x;
    c.red.y = red.y;
    c.green.x = green.x;
    c.green.y = green.y;
    c.blue.x = blue.x;
    c.blue.y = blue.y;
    c.white.x = white.x;
    c.white.y = white.y;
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

// Both made part of parseEdid, where the sizes and the fields are known.
[[gnu::always_inline]] inline OvEdid::OvEdid(const Fields& f, const std::uint8_t* data, std::size_t length)
    : manufacturerId(f.manufacturerId),
      productId(f.productId),
      serialId(f.serialId),
      manufacturer(f.manufacturer.data, f.manufacturer.size),
      productName(f.productName.data, f.productName.size),
      serialNumber(f.serialNumber.data, f.serialNumber.size),
      preferredResolution(f.preferredResolution),
      chromaticity(f.chromaticity),
      screenSize(f.screenSize),
      manufactureYear(f.manufactureYear) {
    auto* behind = reinterpret_cast<std::uint8_t*>(this) + sizeof(OvEdid);
    if (length) std::memcpy(behind, data, length);
    bytes.data_ = behind;
    bytes.size_ = length;
}

OvEdid::~OvEdid() = default;

[[gnu::always_inline]] inline OvEdid* OvEdid::make(const Fields& fields, const std::uint8_t* data, std::size_t length) {
    if (length > static_cast<std::size_t>(-1) - sizeof(OvEdid)) throw std::bad_alloc();
    void* memory = ::operator new(sizeof(OvEdid) + length);
    try {
        return ::new (memory) OvEdid(fields, data, length);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
}

OvEdid* OvEdid::clone() const {
    const Fields fields{manufacturerId,
                        productId,
                        serialId,
                        {manufacturer.data(), manufacturer.size()},
                        {productName.data(), productName.size()},
                        {serialNumber.data(), serialNumber.size()},
                        preferredResolution,
                        chromaticity,
                        screenSize,
                        manufactureYear};
    return make(fields, bytes.data(), bytes.size());
}

namespace {

// The sum of n bytes modulo 256, sixteen lanes at a time. Byte arithmetic
// wraps exactly as the checksum does, which lets the compiler add whole
// vectors.
std::uint8_t byteSum(const std::uint8_t* data, std::size_t n) {
    constexpr std::size_t kLanes = 16;
    std::uint8_t lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = static_cast<std::uint8_t>(lanes[k] + data[i + k]);
    std::uint8_t sum = 0;
    for (std::size_t k = 0; k < kLanes; ++k) sum = static_cast<std::uint8_t>(sum + lanes[k]);
    for (; i < n; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

// The base block's sum, over a length known to the compiler.
bool baseBlockSumsToZero(const std::uint8_t* data) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlockLength; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum == 0;
}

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

// Bit 7 of each byte of v that is zero (and, above the first such byte,
// possibly of others: only the lowest set bit is exact).
std::uint64_t zeroBytes(std::uint64_t v) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    return (v - kOnes) & ~v & kHighs;
}

// The bytes of a descriptor's text before the first line feed or zero byte,
// at most 13: two overlapping words of eight bytes, bytes 0 to 7 and 5 to 12,
// each searched at once for either byte.
std::size_t textLength(const std::uint8_t* text) {
    constexpr std::uint64_t kLineFeeds = 0x0101010101010101u * kDisplayDescriptorTextEnd;
    constexpr std::size_t kSecond = kDisplayDescriptorDataLength - sizeof(std::uint64_t);
    static_assert(kSecond < sizeof(std::uint64_t));
    std::uint64_t w;
    std::memcpy(&w, text, sizeof w);
    w = littleEndianWord(w);
    if (const std::uint64_t ends = zeroBytes(w) | zeroBytes(w ^ kLineFeeds))
        return static_cast<std::size_t>(std::countr_zero(ends)) / 8;
    std::memcpy(&w, text + kSecond, sizeof w);
    w = littleEndianWord(w);
    if (const std::uint64_t ends = zeroBytes(w) | zeroBytes(w ^ kLineFeeds))
        return kSecond + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
    return kDisplayDescriptorDataLength;
}

// DisplayID sizes reach 65536 x 65536, so areas are compared in 64 bits.
std::int64_t area(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
}

// One walk over the four 18-byte descriptors. Display descriptors: the texts
// of the first with the serial-number tag and of the first with the
// product-name tag (a second one of a tag is never read), up to 13 bytes
// each, ending before a line feed or a zero byte. Detailed timings: the
// first of the largest active area.
void readDescriptors(const std::uint8_t* base, OvEdid::Text& serialNumber, OvEdid::Text& productName,
                     OvSize& largest) {
    serialNumber = {nullptr, 0};
    productName = {nullptr, 0};
    largest = {0, 0};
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
        OvEdid::Text* text = tag == kTagDisplayProductSerialNumber ? &serialNumber
                             : tag == kTagDisplayProductName      ? &productName
                                                                  : nullptr;
        if (!text || text->data) continue;
        const std::uint8_t* first = d + kDisplayDescriptorData;
        *text = {reinterpret_cast<const char*>(first), textLength(first)};
    }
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

double coordinate(std::uint8_t high, std::uint8_t lowBits, unsigned shift) {
    return static_cast<double>((high << kLowBits) + ((lowBits >> shift) & kLowBitsMask)) * kChromaticityScale;
}

void setChromaticity(OvEdid::Chromaticity& c, const std::uint8_t* b) {
    const std::uint8_t rg = b[kRedGreenLowBits];
    const std::uint8_t bw = b[kBlueWhiteLowBits];
    c.red = {coordinate(b[kRedX], rg, kLowBitsShiftFirstX), coordinate(b[kRedY], rg, kLowBitsShiftFirstY)};
    c.green = {coordinate(b[kGreenX], rg, kLowBitsShiftSecondX), coordinate(b[kGreenY], rg, kLowBitsShiftSecondY)};
    c.blue = {coordinate(b[kBlueX], bw, kLowBitsShiftFirstX), coordinate(b[kBlueY], bw, kLowBitsShiftFirstY)};
    c.white = {coordinate(b[kWhiteX], bw, kLowBitsShiftSecondX), coordinate(b[kWhiteY], bw, kLowBitsShiftSecondY)};
}

OvManufactureYear manufactureYear(std::uint8_t week, std::uint8_t year) {
    if (week <= kLastWeekOfManufacture) return {OV_MANUFACTURE_YEAR_WEEK, year + kYearOfManufactureBase, week};
    if (week == kModelYearFlag) return {OV_MANUFACTURE_YEAR_MODEL, year + kYearOfManufactureBase, 0};
    return {OV_MANUFACTURE_YEAR_NONE, 0, 0};
}

// At least eight digits, zero-filled on the left, written from the end of
// the buffer; written by hand, since formatted output costs more than the
// rest of the parse.
constexpr std::size_t kSerialDigits = 10;  // 4294967295
constexpr std::size_t kSerialMinimumDigits = 8;

// The low eight digits come from two independent halves of four, so the
// divisions do not wait for each other; the top two only for serials of
// 100000000 and more.
void fourDigits(char* out, std::uint32_t v) {
    out[0] = static_cast<char>('0' + v / 1000);
    out[1] = static_cast<char>('0' + v / 100 % 10);
    out[2] = static_cast<char>('0' + v / 10 % 10);
    out[3] = static_cast<char>('0' + v % 10);
}

OvEdid::Text decimalSerial(char (&digits)[kSerialDigits], std::uint32_t serial) {
    const std::uint32_t top = serial / 100000000, low = serial % 100000000;
    fourDigits(digits + 2, low / 10000);
    fourDigits(digits + 6, low % 10000);
    if (top == 0) return {digits + 2, kSerialMinimumDigits};
    digits[0] = static_cast<char>('0' + top / 10);
    digits[1] = static_cast<char>('0' + top % 10);
    const std::size_t first = top < 10 ? 1 : 0;
    return {digits + first, kSerialDigits - first};
}

}  // namespace

OvEdid* parseEdid(const Bytes& bytes) { return parseEdid(bytes.data(), bytes.size()); }

OvEdid* parseEdid(const std::uint8_t* data, std::size_t length) {
    if (!data || length < kBlockLength) return nullptr;
    if (!hasHeader(data)) return nullptr;
    if (!baseBlockSumsToZero(data)) return nullptr;

    // Every field is decoded first; the record is made whole from them.
    const std::uint8_t* b = data;
    OvEdid::Fields f;
    f.manufacturerId = little16(b + kIdManufacturerName);
    f.productId = little16(b + kIdProductCode);
    const std::uint32_t serial = little32(b + kIdSerialNumber);
    f.serialId = serial == kIdSerialNumberUnused ? 0u : serial;

    const unsigned letters = (static_cast<unsigned>(b[kIdManufacturerName]) << 8) | b[kIdManufacturerName + 1];
    const char manufacturer[3] = {
        static_cast<char>(((letters >> (2 * kManufacturerLetterBits)) & kManufacturerLetterMask) + kManufacturerLetterBase),
        static_cast<char>(((letters >> kManufacturerLetterBits) & kManufacturerLetterMask) + kManufacturerLetterBase),
        static_cast<char>((letters & kManufacturerLetterMask) + kManufacturerLetterBase)};
    f.manufacturer = {manufacturer, sizeof manufacturer};

    OvSize largestTiming;
    readDescriptors(b, f.serialNumber, f.productName, largestTiming);
    char digits[kSerialDigits];
    if (f.serialNumber.size == 0) f.serialNumber = decimalSerial(digits, f.serialId);
    f.preferredResolution = preferredResolution(largestTiming, b, length);
    setChromaticity(f.chromaticity, b);
    f.screenSize = OvScreenSize{b[kHorizontalScreenSize] * kMillimetresPerCentimetre,
                                b[kVerticalScreenSize] * kMillimetresPerCentimetre};
    f.manufactureYear = manufactureYear(b[kWeekOfManufacture], b[kYearOfManufacture]);
    return OvEdid::make(f, data, length);
}
