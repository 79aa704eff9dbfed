// EDID bytes through OvCreateEdidFromBytes and every reader, with
// OvGetEdidByteData into buffers of exactly the size given, so that any
// write past the size is caught by AddressSanitizer. A record must exist
// exactly when the bytes pass the parser's three checks, and every field
// must stay within the range that the decoding rules allow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvel2.h"

namespace {

// Aborting is what makes the fuzzer keep the input as a crash.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// States the acceptance rule apart from the library: length, header, checksum. The length is
// tested first, so that memcmp never reads past a short input. Extension blocks are not looked at,
// so a wrong checksum there must not cost the record.
bool validEdid(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (size < 128 || std::memcmp(data, header, 8) != 0) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum += data[i];
    return sum % 256 == 0;
}

bool isZero(const double* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (d[i] != 0.0) return false;
    return true;
}

// The coordinates are ten-bit fractions, so 1023/1024 is the largest and 1.0 is already an error.
void checkEntry(const OvChromaticityEntry& e) {
    check(isZero(e.unused0, 10) && isZero(e.unused1, 6), "unused chromaticity doubles are zero");
    check(e.x >= 0.0 && e.x <= 1023.0 / 1024.0, "chromaticity x in range");
    check(e.y >= 0.0 && e.y <= 1023.0 / 1024.0, "chromaticity y in range");
}

// The null test must come first, as strlen would crash without naming the broken rule.
void checkText(const char* text, std::size_t maxLength, const char* what) {
    check(text != nullptr, what);
    check(std::strlen(text) <= maxLength, what);
}

// The vector has exactly the requested size, so one byte too many lands outside it. A request of 0
// also tries a null buffer.
void checkByteData(OvEdidRef edid, const std::uint8_t* data, std::size_t size, unsigned request) {
    std::vector<std::uint8_t> buffer(request);
    int copied = OvGetEdidByteData(edid, buffer.empty() ? nullptr : buffer.data(), request);
    // For 128 bytes of input, a request of 300 expects 128 and a request of 1 expects 1.
    std::size_t expected = request < size ? request : size;
    check(copied >= 0 && std::size_t(copied) == expected, "OvGetEdidByteData copies min(size, length)");
    check(expected == 0 || std::memcmp(buffer.data(), data, expected) == 0, "OvGetEdidByteData copies the parsed bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The limit is 1 << 20, or 1048576 bytes, well within int, so the casts of size below keep its
    // value.
    if (size > 1 << 20) return 0;
    OvEdidRef edid = OvCreateEdidFromBytes(data, int(size));
    check((edid != nullptr) == validEdid(data, size), "a record exactly for valid bytes");
    // From here on the input is known to have at least 128 bytes, which the direct reads of data
    // below rely on.
    if (!edid) return 0;

    check(OvIsEdidQuellinMonitor(edid) == 0 || OvIsEdidQuellinMonitor(edid) == 1, "boolean result");
    int manufacturerId = OvGetEdidManufacturerId(edid);
    // The low byte comes first: 0x04 and 0x43 give 4 + 256 * 67 = 17156.
    check(manufacturerId == data[8] + 256 * data[9], "manufacturer id");
    int productId = OvGetEdidProductId(edid);
    check(productId >= 0 && productId <= 65535, "product id range");
    (void)OvGetEdidSerialId(edid);

    const char* manufacturer = OvGetEdidManufacturer(edid);
    check(manufacturer && std::strlen(manufacturer) == 3, "three manufacturer letters");
    // Each letter is a five-bit value added to 0x40, so values outside A to Z are possible and
    // allowed.
    for (int i = 0; i < 3; ++i)
        check(manufacturer[i] >= 0x40 && manufacturer[i] <= 0x5F, "manufacturer letter range");
    checkText(OvGetEdidProductName(edid), 13, "product name");
    const char* serial = OvGetEdidSerialNumber(edid);
    check(serial && std::strlen(serial) >= 1, "serial number never empty");

    OvSize resolution = OvGetEdidPreferredResolution(edid);
    check(resolution.width >= 0 && resolution.height >= 0, "resolution non-negative");
    OvChromaticity c = OvGetEdidChromaticity(edid);
    checkEntry(c.red);
    checkEntry(c.green);
    checkEntry(c.blue);
    checkEntry(c.white);
    // An entry is 18 doubles: 10 unused, x and y, then 6 unused; here all of them must be zero.
    check(isZero(reinterpret_cast<const double*>(&c.reserved), 18), "reserved entry is zero");
    OvScreenSize screenSize = OvGetEdidScreenSize(edid);
    // The bytes hold centimetres and the result millimetres: 60 gives 600. Such products are exact
    // in a double, so == is right.
    check(screenSize.width == data[21] * 10.0 && screenSize.height == data[22] * 10.0, "screen size");
    OvManufactureYear year = OvGetEdidManufactureYear(edid);
    check(year.kind >= 0 && year.kind <= 2, "manufacture year kind");
    // The year is one byte counted from 1990, so 2245 is the last. Kind 0 makes no promise about
    // the year.
    check(year.kind == 0 || (year.year >= 1990 && year.year <= 1990 + 255), "manufacture year");

    check(OvGetEdidByteSize(edid) == int(size), "byte size is the input's size");
    // Sizes on both sides of each edge: empty, the base block, the whole input. The last varies
    // with the input, from 1 for a final byte of 0 to 766 for 255.
    const unsigned requests[] = {0u, 1u, 127u, 128u, unsigned(size - 1), unsigned(size), unsigned(size + 1),
                                 unsigned(data[size - 1]) * 3u + 1u};
    for (unsigned request : requests) checkByteData(edid, data, size, request);

    OvReleaseEdid(edid);
    return 0;
}
