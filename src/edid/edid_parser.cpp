#include <array>
#include <memory>

#include "edid/edid.h"

OvEdid::OvEdid(const Bytes& data) : bytes(data) {}

OvEdid::~OvEdid() = default;

OvEdid* OvEdid::clone() const { return new OvEdid(*this); }

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::array<std::size_t, 4> kDescriptors = {54, 72, 90, 108};
constexpr std::size_t kDescriptorTextLength = 13;

struct Candidate {
    std::int32_t width;
    std::int32_t height;
    bool preferred;
};

bool sumsToZero(const std::uint8_t* data, std::size_t first, std::size_t last) {
    unsigned sum = 0;
    for (std::size_t i = first; i <= last; ++i) sum += data[i];
    return (sum & 0xFF) == 0;
}

bool isDetailedTiming(const std::uint8_t* d) { return d[0] != 0 || d[1] != 0; }

std::string descriptorText(const std::uint8_t* base, std::uint8_t tag) {
    for (std::size_t offset : kDescriptors) {
        const std::uint8_t* d = base + offset;
        if (isDetailedTiming(d) || d[3] != tag) continue;
        std::size_t n = 0;
        while (n < kDescriptorTextLength && d[5 + n] != 0x0A && d[5 + n] != 0x00) ++n;
        // A second descriptor with the same tag is never read.
        return std::string(reinterpret_cast<const char*>(d + 5), n);
    }
    return {};
}

// The first Type I timing of the first DisplayID extension that passes both
// of its checksums, if that extension starts with a Type I data block.
bool displayIdCandidate(const std::uint8_t* data, std::size_t length, Candidate& out) {
    if (length <= kBlockSize) return false;
    for (std::size_t r = kBlockSize; r < length; r += kBlockSize) {
        if (length - r < kBlockSize) return false;
        const std::uint8_t* block = data + r;
        if (!sumsToZero(block, 0, kBlockSize - 1) || block[0] != 0x70) continue;
        // The section may run past its block, never past the sequence.
        const std::size_t sectionEnd = r + 5 + block[2];
        if (sectionEnd >= length || !sumsToZero(data, r + 1, sectionEnd)) continue;
        if (block[5] != 0x03 || block[7] < 20) return false;
        out.width = (block[13] * 256 + block[12]) + 1;
        out.height = (block[21] * 256 + block[20]) + 1;
        out.preferred = (block[11] & 0x80) != 0;
        return true;
    }
    return false;
}

// DisplayID sizes reach 65536 x 65536, so areas are compared in 64 bits.
std::int64_t area(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
}

OvSize preferredResolution(const std::uint8_t* data, std::size_t length) {
    Candidate list[kDescriptors.size() + 1];
    std::size_t count = 0;
    for (std::size_t offset : kDescriptors) {
        const std::uint8_t* d = data + offset;
        if (!isDetailedTiming(d)) continue;
        list[count++] = {d[2] | ((d[4] >> 4) << 8), d[5] | ((d[7] >> 4) << 8), false};
    }
    if (displayIdCandidate(data, length, list[count])) ++count;

    OvSize result{0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const Candidate& c = list[i];
        if (c.preferred) return {c.width, c.height};
        if (area(c.width, c.height) > area(result.width, result.height)) result = {c.width, c.height};
    }
    return result;
}

double coordinate(std::uint8_t high, std::uint8_t lowBits, int shift) {
    return static_cast<double>((high << 2) + ((lowBits >> shift) & 3)) / 1024.0;
}

void setEntry(OvChromaticityEntry& entry, double x, double y) {
    entry.x = x;
    entry.y = y;
}

void setChromaticity(OvChromaticity& c, const std::uint8_t* b) {
    setEntry(c.red, coordinate(b[27], b[25], 6), coordinate(b[28], b[25], 4));
    setEntry(c.green, coordinate(b[29], b[25], 2), coordinate(b[30], b[25], 0));
    setEntry(c.blue, coordinate(b[31], b[26], 6), coordinate(b[32], b[26], 4));
    setEntry(c.white, coordinate(b[33], b[26], 2), coordinate(b[34], b[26], 0));
}

OvManufactureYear manufactureYear(std::uint8_t week, std::uint8_t year) {
    if (week <= 54) return {OV_MANUFACTURE_YEAR_WEEK, year + 1990, week};
    if (week == 255) return {OV_MANUFACTURE_YEAR_MODEL, year + 1990, 0};
    return {OV_MANUFACTURE_YEAR_NONE, 0, 0};
}

// At least eight digits, zero-filled on the left; written by hand, since
// the formatted form costs more than the rest of the parse.
std::string decimalSerial(std::uint32_t serial) {
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + serial % 10);
        serial /= 10;
    } while (serial != 0);
    std::string text(n < 8 ? 8 - n : 0, '0');
    while (n > 0) text += digits[--n];
    return text;
}

}  // namespace

OvEdid* parseEdid(const Bytes& bytes) { return parseEdid(bytes.data(), bytes.size()); }

OvEdid* parseEdid(const std::uint8_t* data, std::size_t length) {
    if (!data || length < kBlockSize) return nullptr;
    for (std::size_t i = 0; i < kHeader.size(); ++i)
        if (data[i] != kHeader[i]) return nullptr;
    if (!sumsToZero(data, 0, kBlockSize - 1)) return nullptr;

    // Built aside and handed out only when complete.
    auto edid = std::make_unique<OvEdid>(Bytes());
    edid->bytes.assign(data, data + length);  // one copy, made in place
    edid->manufacturerId = static_cast<std::uint16_t>(data[8] | (data[9] << 8));
    edid->productId = static_cast<std::uint16_t>(data[10] | (data[11] << 8));
    const bool serialUnset = data[12] == 1 && data[13] == 1 && data[14] == 1 && data[15] == 1;
    edid->serialId = serialUnset ? 0u
                                 : static_cast<std::uint32_t>(data[12]) | (static_cast<std::uint32_t>(data[13]) << 8) |
                                       (static_cast<std::uint32_t>(data[14]) << 16) |
                                       (static_cast<std::uint32_t>(data[15]) << 24);

    const unsigned letters = (static_cast<unsigned>(data[8]) << 8) | data[9];
    edid->manufacturer = {static_cast<char>(((letters >> 10) & 0x1F) + 0x40),
                          static_cast<char>(((letters >> 5) & 0x1F) + 0x40),
                          static_cast<char>((letters & 0x1F) + 0x40)};

    edid->serialNumber = descriptorText(data, 0xFF);
    if (edid->serialNumber.empty()) edid->serialNumber = decimalSerial(edid->serialId);
    edid->productName = descriptorText(data, 0xFC);
    edid->preferredResolution = preferredResolution(data, length);
    setChromaticity(edid->chromaticity, data);  // the rest of the record is zero already
    edid->screenSize = OvScreenSize{data[21] * 10.0, data[22] * 10.0};
    edid->manufactureYear = manufactureYear(data[16], data[17]);
    return edid.release();
}
