// Every exported function given what a careless caller passes: null
// handles, null buffers and length pointers, indices at and past the end,
// lengths of zero and below, texts with bytes above 0x7F, values outside
// the usual ranges. Each call must return its documented zero value (or a
// value the contract allows), fault nowhere and leave nothing open.
//
// A stale handle (one kept across OvFindScreens or OvReleaseScreens, or an
// EDID record released twice) is outside the contract and not tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "edid_bytes.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "screen/screen_manager.h"
#include "screen_fixture.h"

using namespace screen_fixture;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// One row of a null-handle table: the text printed on failure and a callable that makes the call
// and judges its result. Some rows capture buffers of their test by reference, so a table must not
// outlive those locals.
struct Case {
    const char* call;
    std::function<bool()> givesZero;
};

bool zeroRect(OvRect r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }
bool zeroSize(OvSize s) { return s.width == 0 && s.height == 0; }
bool zeroScale(OvScale s) { return s.x == 0.0 && s.y == 0.0; }

// Compares the raw bytes of the whole struct, so a field added later is covered without naming it
// here. This is stricter than comparing with 0.0: a field holding -0.0 has its sign bit set and
// fails, and padding, if T has any, counts too.
template <typename T>
bool allZeroBytes(const T& value) {
    unsigned char zero[sizeof(T)] = {};
    return std::memcmp(&value, zero, sizeof(T)) == 0;
}

// The builder fills the simulated machine and makes no library call. The screens come into the
// list when a test calls OvFindScreens, so a test can also check what happens before that.
struct BadInput : MachineTest {
    // One adapter with two active monitors that mirror each other and share
    // an EDID's serial number and product name, so that every lookup has two
    // matches; texts hold bytes above 0x7F.
    void buildMirroredPair() {
        // The literals are split because a hex escape swallows every hex digit that follows it:
        // "\xA9CRAN" would take the C into the escape, and "\xB042" would be one oversized value.
        // Joining the pieces changes or breaks the text.
        const std::vector<std::uint8_t> edid = makeEdid("\xC3\xA9" "CRAN-\xFF", "N\xB0" "42");
        // Both instance names get the same EDID bytes and differ in the UID, which matches the UID
        // given to the two monitors below.
        m.wmi.addMonitor("DISPLAY\\AAA0001\\1&1&0&UID1_0", ov::sim::SimWmi::blocksOf(edid));
        m.wmi.addMonitor("DISPLAY\\AAA0001\\1&1&0&UID2_0", ov::sim::SimWmi::blocksOf(edid));
        auto a = adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5);
        // Two monitors on one adapter give two screens with the same bounds. That makes
        // OvFindScreens return 2 and lets one point lie on both screens.
        a.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0001", "1&1&0&UID2", "0001")};
        m.display.adapters = {a};
    }
};

// Returned by value, so each test can spoil or extend its own copy. Byte 127, the last of the base
// block, is the checksum.
std::vector<std::uint8_t> validEdid() { return makeEdid("PROD", "SER"); }

}  // namespace

TEST_F(BadInput, NullScreenHandleGivesTheZeroValueOfEveryReader) {
    buildMirroredPair();
    // Real arrays go into the gamma calls so that the null screen is the one reason for a zero
    // result; a null array is refused too and would hide a missing check of the handle.
    double ramp[3][256] = {};
    // 77 and the text "abcdefg" are markers. They are compared after each round, so a call that
    // stored a zero length or an empty string before refusing would show up.
    unsigned int length = 77;
    char buffer[8] = "abcdefg";
    const std::vector<Case> cases = {
        {"OvGetWindowsScreenDeviceName", [] { return OvGetWindowsScreenDeviceName(nullptr) == nullptr; }},
        {"OvGetWindowsScreenDeviceId", [] { return OvGetWindowsScreenDeviceId(nullptr) == nullptr; }},
        {"OvGetMacScreenDisplayId", [] { return OvGetMacScreenDisplayId(nullptr) == 0; }},
        {"OvGetMacScreenDisplayLocation", [] { return OvGetMacScreenDisplayLocation(nullptr) == 0; }},
        {"OvGetX11ScreenDisplayName", [] { return OvGetX11ScreenDisplayName(nullptr) == nullptr; }},
        {"OvGetScreenBounds", [] { return zeroRect(OvGetScreenBounds(nullptr)); }},
        {"OvGetScreenColorDepth", [] { return OvGetScreenColorDepth(nullptr) == 0; }},
        {"OvGetScreenRefreshRate", [] { return OvGetScreenRefreshRate(nullptr) == 0.0; }},
        {"OvIsScreenPrimary", [] { return OvIsScreenPrimary(nullptr) == 0; }},
        {"OvIsScreenMirroring", [] { return OvIsScreenMirroring(nullptr) == 0; }},
        {"OvGetScreenRotation", [] { return OvGetScreenRotation(nullptr) == 0; }},
        {"OvGetScreenScale", [] { return zeroScale(OvGetScreenScale(nullptr)); }},
        {"OvGetScreenRenderingSize", [] { return zeroSize(OvGetScreenRenderingSize(nullptr)); }},
        {"OvGetScreenEdid", [] { return OvGetScreenEdid(nullptr) == nullptr; }},
        {"OvGetScreenPixelRatio", [] { return zeroScale(OvGetScreenPixelRatio(nullptr)); }},
        {"OvSupportsScreenProfile", [] { return OvSupportsScreenProfile(nullptr) == 0; }},
        {"OvGetScreenProfile(null, buffer, &length)",
         [&] { return OvGetScreenProfile(nullptr, buffer, &length) == 0; }},
        {"OvGetScreenProfile(null, null, &length)", [&] { return OvGetScreenProfile(nullptr, nullptr, &length) == 0; }},
        {"OvGetScreenProfile(null, null, null)", [] { return OvGetScreenProfile(nullptr, nullptr, nullptr) == 0; }},
        {"OvSetScreenProfile(null, path)", [] { return OvSetScreenProfile(nullptr, "C:\\x.icc") == 0; }},
        {"OvSetScreenProfile(null, null)", [] { return OvSetScreenProfile(nullptr, nullptr) == 0; }},
        {"OvSupportsScreenGraphicsCardGamma", [] { return OvSupportsScreenGraphicsCardGamma(nullptr) == 0; }},
        {"OvGetScreenGraphicsCardGamma",
         [&] { return OvGetScreenGraphicsCardGamma(nullptr, ramp[0], ramp[1], ramp[2]) == 0; }},
        {"OvSetScreenGraphicsCardGamma",
         [&] { return OvSetScreenGraphicsCardGamma(nullptr, ramp[0], ramp[1], ramp[2]) == 0; }},
    };
    // Before any enumeration and with a full list alike.
    for (bool enumerated : {false, true}) {
        // The second round has two real screens in the list, so a null handle that was quietly
        // taken for the first or the primary screen would now give a nonzero answer.
        if (enumerated) {
            ASSERT_EQ(OvFindScreens(), 2);
        }
        // Cleared after the enumeration, so that the check below sees the platform calls of the
        // table's rows and none of OvFindScreens.
        m.core.clearJournal();
        for (const Case& c : cases) {
            EXPECT_TRUE(c.givesZero()) << c.call << " with a null screen, enumerated: " << enumerated;
        }
        // Checked once per round and not per row: a failure here tells which round it was, and the
        // offending row has to be found by narrowing the table.
        EXPECT_TRUE(m.core.journal().empty()) << "a null screen reaches no platform call";
        EXPECT_EQ(length, 77u) << "the length is not touched";
        EXPECT_STREQ(buffer, "abcdefg") << "the buffer is not touched";
    }
}

TEST_F(BadInput, NullEdidHandleGivesTheZeroValueOfEveryReader) {
    unsigned char buffer[16];
    // A filler other than zero, so that zeroing the buffer on failure would count as touching it.
    std::memset(buffer, 0xAB, sizeof buffer);
    const std::vector<Case> cases = {
        {"OvIsEdidQuellinMonitor", [] { return OvIsEdidQuellinMonitor(nullptr) == 0; }},
        {"OvGetEdidManufacturerId", [] { return OvGetEdidManufacturerId(nullptr) == 0; }},
        {"OvGetEdidProductId", [] { return OvGetEdidProductId(nullptr) == 0; }},
        {"OvGetEdidSerialId", [] { return OvGetEdidSerialId(nullptr) == 0; }},
        {"OvGetEdidManufacturer", [] { return OvGetEdidManufacturer(nullptr) == nullptr; }},
        {"OvGetEdidProductName", [] { return OvGetEdidProductName(nullptr) == nullptr; }},
        {"OvGetEdidSerialNumber", [] { return OvGetEdidSerialNumber(nullptr) == nullptr; }},
        {"OvGetEdidPreferredResolution", [] { return zeroSize(OvGetEdidPreferredResolution(nullptr)); }},
        {"OvGetEdidChromaticity", [] { return allZeroBytes(OvGetEdidChromaticity(nullptr)); }},
        {"OvGetEdidScreenSize", [] { return allZeroBytes(OvGetEdidScreenSize(nullptr)); }},
        {"OvGetEdidManufactureYear", [] { return allZeroBytes(OvGetEdidManufactureYear(nullptr)); }},
        {"OvGetEdidByteSize", [] { return OvGetEdidByteSize(nullptr) == 0; }},
        {"OvGetEdidByteData(null, buffer, 16)", [&] { return OvGetEdidByteData(nullptr, buffer, 16) == 0; }},
        {"OvGetEdidByteData(null, buffer, 4294967295)",
         [&] { return OvGetEdidByteData(nullptr, buffer, 4294967295u) == 0; }},
        {"OvReleaseEdid(null)", [] { OvReleaseEdid(nullptr); return true; }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.givesZero()) << c.call << " with a null record";
    }
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xAB) << "the buffer is not touched";
    // This holds as long as the test calls EDID functions alone. A row or a set-up step that
    // enumerates screens would need a test of its own.
    EXPECT_EQ(screenManagerPointer(), nullptr) << "no reader and no OvReleaseEdid(null) creates the manager";
    EXPECT_TRUE(m.core.journal().empty());
    EXPECT_TRUE(m.loader.logMessages().empty()) << "the EDID functions log nothing";
}

TEST_F(BadInput, CreateEdidFromBytesRefusesNullDataLengthsThatCannotHoldAnEdidAndNoEdid) {
    std::vector<std::uint8_t> bytes = validEdid();
    bytes.resize(300, 0x5A);  // room behind the base block for the lengths that reach past it
    // 127 bytes in an allocation of exactly that size: nothing past it is read.
    auto exact = std::make_unique<std::uint8_t[]>(127);
    // The missing 128th byte is the checksum. A function that summed the block before looking at
    // the length would read one byte past this allocation, which a memory checker reports; the
    // larger vector above would hide it.
    std::memcpy(exact.get(), bytes.data(), 127);
    std::vector<std::uint8_t> badHeader = validEdid();
    // A valid header is 00, six times FF, 00, so this spoils its last byte. The checksum is then
    // made right again, which leaves the header as the one reason to refuse the block.
    badHeader[7] = 0xFF;
    edid_bytes::fixChecksum(badHeader);
    std::vector<std::uint8_t> badChecksum = validEdid();
    // Flipping the lowest bit moves the checksum by exactly one, so the block's sum is wrong
    // whatever the byte was, while the header stays valid.
    badChecksum[127] ^= 1;
    // The field record tells whether a handle is expected; what and length name the row when it
    // fails.
    struct Lengths {
        const char* what;
        const void* data;
        int length;
        bool record;
    };
    // The negative rows use valid data on purpose: taken as unsigned, -1 would be 4294967295 and
    // pass a test for at least 128 bytes. The last three rows show that 128 is enough and that a
    // longer length need not be a multiple of 128, nor the bytes behind the base block be well
    // formed.
    const Lengths cases[] = {
        {"null", nullptr, 128, false},
        {"null", nullptr, 0, false},
        {"null", nullptr, -1, false},
        {"an EDID", bytes.data(), 0, false},
        {"an EDID", bytes.data(), -1, false},
        {"an EDID", bytes.data(), -128, false},
        {"an EDID", bytes.data(), INT_MIN, false},
        {"an EDID", bytes.data(), 1, false},
        {"an EDID", bytes.data(), 127, false},
        {"127 bytes", exact.get(), 127, false},
        {"a wrong header", badHeader.data(), 128, false},
        {"a wrong checksum", badChecksum.data(), 128, false},
        {"an EDID", bytes.data(), 128, true},
        {"an EDID", bytes.data(), 129, true},
        {"an EDID", bytes.data(), 300, true},
    };
    for (const Lengths& c : cases) {
        OvEdidRef edid = OvCreateEdidFromBytes(c.data, c.length);
        EXPECT_EQ(edid != nullptr, c.record) << "data " << c.what << ", length " << c.length;
        if (edid) {
            // The record keeps the length it was given, so 300 bytes stay 300 and are not cut to
            // 256 or 128.
            EXPECT_EQ(OvGetEdidByteSize(edid), c.length);
        }
        // Runs for refused rows as well, where the handle is null and the release has to do
        // nothing.
        OvReleaseEdid(edid);
    }
    EXPECT_EQ(screenManagerPointer(), nullptr) << "making and releasing records creates no manager";
    EXPECT_TRUE(m.loader.logMessages().empty()) << "the EDID functions log nothing";
}

TEST_F(BadInput, ByteDataNeverWritesPastTheSizeGivenNorPastTheRecord) {
    // A base block alone, and one with 128 more bytes behind it.
    std::vector<std::uint8_t> bytes = validEdid();
    // The cast keeps the low 8 bits: i = 37 gives 260, stored as 4. As 7 is odd, the 128 values
    // all differ, so bytes copied from a wrong offset do not compare equal.
    for (int i = 0; i < 128; ++i) bytes.push_back(std::uint8_t(i * 7 + 1));
    struct Sizes {
        unsigned int size;
        int copied128;
        int copied256;
    };
    // 4294967295 and 2147483648 are not negative counts: they are large
    // buffers, and only the record's bytes are copied into them.
    const Sizes cases[] = {{0, 0, 0},         {1, 1, 1},        {100, 100, 100},
                           {127, 127, 127},   {128, 128, 128},  {129, 128, 129},
                           {256, 128, 256},   {1000, 128, 256}, {2147483648u, 128, 256},
                           {4294967295u, 128, 256}};
    for (const int recordSize : {128, 256}) {
        OvEdidRef edid = OvCreateEdidFromBytes(bytes.data(), recordSize);
        ASSERT_NE(edid, nullptr);
        for (const Sizes& c : cases) {
            const int copied = recordSize == 128 ? c.copied128 : c.copied256;
            const std::string what = "record of " + std::to_string(recordSize) + ", size " + std::to_string(c.size);
            // A fresh buffer per row, so that no byte of an earlier copy passes for a new one. For
            // the last two rows the size passed is far larger than these 1000 bytes, which works
            // because at most 256 are written; clearing the rest of the stated size would overrun
            // the buffer.
            std::vector<std::uint8_t> buffer(1000, 0xEE);
            EXPECT_EQ(OvGetEdidByteData(edid, buffer.data(), c.size), copied) << what;
            EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), std::size_t(copied)), 0) << what;
            // Starts at the first byte that must not be written and runs to the buffer's end, so
            // one byte too many is found as well as a longer overrun.
            for (std::size_t i = std::size_t(copied); i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " written, " << what;
            // A null buffer is no size query: it gives 0 for every size. A caller learns the size
            // from OvGetEdidByteSize.
            EXPECT_EQ(OvGetEdidByteData(edid, nullptr, c.size), 0) << "a null buffer, " << what;
        }
        OvReleaseEdid(edid);
    }
}

TEST_F(BadInput, IndicesAtAndPastTheEndGiveNull) {
    buildMirroredPair();
    const char* serial = "N\xB0" "42";
    const char* product = "\xC3\xA9" "CRAN";
    const OvPoint inside{100, 100};
    // Pairs an indexed lookup with the function that counts its matches, so that one loop can hold
    // all three lookups to the same rule: indices 0 to count - 1 give a screen, all others null.
    struct AtIndex {
        const char* call;
        std::function<int()> count;
        std::function<OvScreenRef(unsigned)> at;
    };
    const AtIndex cases[] = {
        {"OvGetScreenAtIndex", [] { return OvGetScreenCount(); }, [](unsigned i) { return OvGetScreenAtIndex(i); }},
        {"OvGetScreenForMonitorAtIndex", [&] { return OvGetScreenCountForMonitor(serial, product); },
         [&](unsigned i) { return OvGetScreenForMonitorAtIndex(serial, product, i); }},
        {"OvGetScreenForPointAtIndex", [&] { return OvGetScreenCountForPoint(inside); },
         [&](unsigned i) { return OvGetScreenForPointAtIndex(inside, i); }},
    };
    for (const AtIndex& c : cases) {
        EXPECT_EQ(c.count(), 0) << c.call << " before any enumeration";
        // Index 0 is null here as well, since the count is 0 and no index is valid yet.
        for (unsigned i : {0u, 1u, 4294967295u}) EXPECT_EQ(c.at(i), nullptr) << c.call << "(" << i << ") before";
    }
    ASSERT_EQ(OvFindScreens(), 2);
    for (const AtIndex& c : cases) {
        const int n = c.count();
        // An ASSERT, because the lines below rest on it: with n = 0 the index n - 1 would turn
        // into 4294967295.
        ASSERT_EQ(n, 2) << c.call;
        // Compares handles and not contents: a lookup hands out the same screen objects as the
        // list, in the list's order.
        EXPECT_EQ(c.at(0), OvGetScreenAtIndex(0)) << c.call;
        EXPECT_EQ(c.at(unsigned(n - 1)), OvGetScreenAtIndex(1)) << c.call;
        // With n = 2 these are 2, 3, 2147483648 and 4294967295. Turned into a signed int, the last
        // two become INT_MIN and -1, which would pass a plain "less than n" test and read in front
        // of the list.
        for (unsigned i : {unsigned(n), unsigned(n) + 1, 2147483648u, 4294967295u})
            EXPECT_EQ(c.at(i), nullptr) << c.call << "(" << i << ")";
    }
}

TEST_F(BadInput, MonitorTextsMayBeNullOrHoldBytesAboveAscii) {
    buildMirroredPair();
    ASSERT_EQ(OvFindScreens(), 2);
    struct Texts {
        const char* serial;
        const char* product;
        int matches;
    };
    // Both texts have to match: a null or an empty one is no wildcard, even when the other one is
    // right. The hyphen cut applies to the caller's product as well, so "-anything" is dropped
    // before the comparison.
    const Texts cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, "\xC3\xA9" "CRAN", 0},
        {"N\xB0" "42", nullptr, 0},
        {"N\xB0" "42", "\xC3\xA9" "CRAN", 2},            // the EDID's name is cut at its hyphen
        {"N\xB0" "42", "\xC3\xA9" "CRAN-\xFF", 2},
        {"N\xB0" "42", "\xC3\xA9" "CRAN-anything", 2},
        {"N\xB0" "42", "\xC3\x89" "CRAN", 0},            // a different byte above 0x7F
        {"n\xB0" "42", "\xC3\xA9" "CRAN", 0},            // serial numbers match in full, case counting
        {"N\xB0", "\xC3\xA9" "CRAN", 0},
        {"\xFF\xFE\xFD", "\x80", 0},
        {"", "", 0},
    };
    for (const Texts& c : cases) {
        // The null texts are replaced first, because building a std::string from a null pointer is
        // undefined.
        const std::string what = std::string("serial ") + (c.serial ? c.serial : "(null)") + ", product " +
                                 (c.product ? c.product : "(null)");
        // The count, the plain lookup and the indexed lookup must agree on every row. With two
        // matches the plain lookup gives the first, and index 1 gives the second.
        EXPECT_EQ(OvGetScreenCountForMonitor(c.serial, c.product), c.matches) << what;
        EXPECT_EQ(OvGetScreenForMonitor(c.serial, c.product), c.matches ? OvGetScreenAtIndex(0) : nullptr) << what;
        EXPECT_EQ(OvGetScreenForMonitorAtIndex(c.serial, c.product, 0), c.matches ? OvGetScreenAtIndex(0) : nullptr)
            << what;
        EXPECT_EQ(OvGetScreenForMonitorAtIndex(c.serial, c.product, 1), c.matches ? OvGetScreenAtIndex(1) : nullptr)
            << what;
    }
    // The texts arrive unconverted.
    OvEdidRef edid = OvGetScreenEdid(OvGetScreenAtIndex(0));
    ASSERT_NE(edid, nullptr);
    // The reader returns the name in full, with the hyphen and the byte behind it. The cut belongs
    // to the matching and does not alter the record.
    EXPECT_STREQ(OvGetEdidSerialNumber(edid), "N\xB0" "42");
    EXPECT_STREQ(OvGetEdidProductName(edid), "\xC3\xA9" "CRAN-\xFF");
}

TEST_F(BadInput, PointsAndRectanglesAtTheEndsOfTheIntegerRange) {
    // A desktop far out to the right and bottom: x + width does not fit in 32 bits.
    auto far = adapter("\\\\.\\DISPLAY1", INT_MAX - 999, INT_MAX - 499, 1920, 1080, 5);
    far.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    auto left = adapter("\\\\.\\DISPLAY2", INT_MIN, INT_MIN, 1920, 1080);
    left.monitors = {monitor("BBB0001", "2&1&0&UID1", "0001")};
    m.display.adapters = {far, left};
    ASSERT_EQ(OvFindScreens(), 2);
    OvScreenRef farScreen = OvGetScreenAtIndex(0);
    OvScreenRef leftScreen = OvGetScreenAtIndex(1);
    struct Points {
        OvPoint point;
        OvScreenRef screen;
    };
    // The left and top edges belong to a screen, the right and bottom ones do not: INT_MIN + 1919
    // is the last column of the second screen and INT_MIN + 1920 is outside. INT_MAX lies 999
    // columns and 499 rows into the first screen, well within 1920 x 1080.
    const Points cases[] = {
        {{INT_MAX, INT_MAX}, farScreen},        {{INT_MAX - 999, INT_MAX - 499}, farScreen},
        {{INT_MAX - 1000, INT_MAX}, nullptr},   {{INT_MIN, INT_MIN}, leftScreen},
        {{INT_MIN + 1919, INT_MIN + 1079}, leftScreen}, {{INT_MIN + 1920, INT_MIN}, nullptr},
        {{0, 0}, nullptr},
    };
    for (const Points& c : cases) {
        EXPECT_EQ(OvGetScreenForPoint(c.point), c.screen) << "point " << c.point.x << ", " << c.point.y;
        EXPECT_EQ(OvGetScreenCountForPoint(c.point), c.screen ? 1 : 0) << "point " << c.point.x << ", " << c.point.y;
    }
    // The right edge is INT_MAX + INT_MAX = 4294967294, so the sum or the distance has to be
    // worked out in more than 32 bits.
    EXPECT_EQ(OvRectContainsPoint(OvRectMake(INT_MAX, 0, INT_MAX, 1), OvPointMake(INT_MAX, 0)), 1);
    EXPECT_EQ(OvRectContainsPoint(OvRectMake(0, 0, -5, 10), OvPointMake(0, 0)), 0) << "a negative width is empty";
    // A trap for wrapped sums: INT_MIN + INT_MIN is 0 in 32 bits, which lies right of INT_MIN and
    // would make this negative rectangle contain the point.
    EXPECT_EQ(OvRectContainsPoint(OvRectMake(INT_MIN, INT_MIN, INT_MIN, INT_MIN), OvPointMake(INT_MIN, INT_MIN)), 0);
}

TEST_F(BadInput, ProfileAndGammaArgumentsOfARealScreen) {
    buildMirroredPair();
    ASSERT_EQ(OvFindScreens(), 2);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_NE(s, nullptr);

    // A profile is there to be read: only the null length pointer refuses.
    m.color.associate(m.display.adapters[0].monitors[0].deviceId, "sRGB.icc");
    unsigned int length = 0;
    // A null buffer with a length pointer is a valid question and succeeds although the length
    // passed in is 0.
    EXPECT_EQ(OvGetScreenProfile(s, nullptr, &length), 1);
    EXPECT_EQ(OvGetScreenProfile(s, nullptr, nullptr), 0) << "a null length pointer";
    char buffer[4] = "xyz";
    EXPECT_EQ(OvGetScreenProfile(s, buffer, nullptr), 0) << "a null length pointer with a buffer";
    EXPECT_STREQ(buffer, "xyz");

    // Paths that are no valid UTF-8, or hold bytes above 0x7F, handed on as
    // they are: a path that names the caller's file is installed and
    // associated with both monitors under its own name; one that names no
    // file (bad bytes become U+FFFD, which names no file of the caller's)
    // fails and leaves every association as it was.
    const std::string first = m.display.adapters[0].monitors[0].deviceId;
    const std::string second = m.display.adapters[0].monitors[1].deviceId;
    m.color.addFile("C:\\Farb\xC3\xA4nderung.icc");
    m.color.addFile("profiles\\relative.icc");
    // One path handed to OvSetScreenProfile and the name it should be stored under, which is the
    // path's last component.
    struct PathCase {
        const char* path;
        const char* installedAs;  // null: the call fails
    };
    const PathCase paths[] = {
        {"C:\\\xFF\xFE\x80.icc", nullptr},
        {"C:\\Farb\xC3\xA4nderung.icc", "Farb\xC3\xA4nderung.icc"},
        {"", nullptr},
        {"\xC3", nullptr},
        {"profiles\\relative.icc", "relative.icc"},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        // Expectations start from the lists as they are just before the call, so the rows build on
        // each other. After the last row the first monitor has sRGB.icc, the one with the umlaut
        // and relative.icc, in that order.
        auto expectFirst = m.color.profilesOf(first);
        auto expectSecond = m.color.profilesOf(second);
        if (c.installedAs) {
            // A new profile goes to the end of the list, which is why sRGB.icc is still the one
            // read back after the loop.
            expectFirst.push_back(c.installedAs);
            expectSecond.push_back(c.installedAs);
        }
        EXPECT_EQ(OvSetScreenProfile(s, c.path), c.installedAs ? 1 : 0);
        EXPECT_EQ(m.color.profilesOf(first), expectFirst);
        EXPECT_EQ(m.color.profilesOf(second), expectSecond);
        if (c.installedAs) {
            EXPECT_TRUE(m.color.isInstalled(c.installedAs));
            EXPECT_TRUE(m.color.hasFile(c.path)) << "the caller's file stays";
        }
        EXPECT_EQ(m.core.totalOpen(), 0u);
    }
    // The first profile of the adapter is still the one it had.
    char name[128] = {};
    // Set anew because the length goes in as the buffer's size, and the call above was given a
    // length of 0.
    length = sizeof name;
    EXPECT_EQ(OvGetScreenProfile(s, name, &length), 1);
    EXPECT_EQ(std::string(name), m.color.installedPath("sRGB.icc"));
    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 1) << "the screen's first profile is cleared";
    // sRGB.icc was associated with the first monitor alone. Clearing still returns 1 although the
    // second monitor does not have it.
    EXPECT_EQ(m.color.profilesOf(first), (std::vector<std::string>{"Farb\xC3\xA4nderung.icc", "relative.icc"}))
        << "the screen's first profile is taken from each monitor";

    // The full scale 65535, as on current builds, so that words are exact.
    m.loader.setOsVersion(10, 0, 22631);
    // Follows the change of version, so that a full scale settled earlier is not carried into the
    // exact word checks below.
    ov::testing::resetGammaMaxValue();
    auto& adapterRamp = m.gdi.gamma(m.display.adapters[0].deviceName);
    // Rising, distinct words, so that a write to any part of the ramp shows. A ramp has 3 x 256
    // words, and the last, 767 x 85 = 65195, still fits 16 bits.
    for (std::size_t i = 0; i < adapterRamp.words.size(); ++i) adapterRamp.words[i] = std::uint16_t(i * 85);
    const auto before = adapterRamp.words;

    double ramp[3][256];
    for (auto& channel : ramp)
        for (double& v : channel) v = 0.5;
    m.core.clearJournal();
    // One null array is enough to refuse a write, in each of the three positions; reading treats
    // null arrays differently, as shown further down.
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, nullptr, ramp[1], ramp[2]), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp[0], nullptr, ramp[2]), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp[0], ramp[1], nullptr), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(m.core.journal().empty()) << "a null array reaches no platform call";
    EXPECT_EQ(adapterRamp.words, before);

    // Three null arrays still read the ramp: 1 when it can be read, 0 when
    // not; nothing is written either way.
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, nullptr, nullptr, nullptr), 1);
    // Counted since the journal was cleared above, so the one read comes from the line before and
    // none from the four refused writes.
    EXPECT_EQ(m.core.callCount("GetDeviceGammaRamp"), 1u);
    adapterRamp.readable = false;
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, nullptr, nullptr, nullptr), 0);
    // Made readable again before the writes below, so that they run against an adapter in its
    // normal state.
    adapterRamp.readable = true;
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), 0u);
    EXPECT_EQ(adapterRamp.words, before);

    // Values far outside 0..1, infinities and NaN are no valid ramp, but are
    // not refused: each word is 65535 x v + 0.5 cut toward zero, of which
    // the low 16 bits are kept; what fits no 32-bit integer gives 0.
    struct OddValue {
        double value;
        std::uint16_t word;
    };
    // Traced for -1.0: 65535 x -1 + 0.5 = -65534.5, cut to -65534, whose low 16 bits are 2. For
    // the last row: 40000 + 65535 + 0.5 is cut to 105535, and less 65536 that is 39999. The
    // smallest denormal adds nothing to 0.5, which is cut to 0.
    const OddValue odd[] = {
        {-1.0, 2},  // -65534 is 0xFFFF0002
        {2.0, 65534},  // 131070 is 0x1FFFE
        {1e300, 0},
        {-1e300, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::denorm_min(), 0},
        {40000.0 / 65535.0 + 1.0, 40000 - 1},  // 105535 is 0x19C3F
    };
    for (const OddValue& v : odd) {
        SCOPED_TRACE(v.value);
        // All three channels get the same value, so one expected word holds for the entire ramp.
        for (auto& channel : ramp)
            for (double& x : channel) x = v.value;
        EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp[0], ramp[1], ramp[2]), 1);
        const auto& words = adapterRamp.words;
        EXPECT_TRUE(std::all_of(words.begin(), words.end(), [&](std::uint16_t w) { return w == v.word; }))
            << "every word " << v.word << ", the first " << words[0];
    }
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Needs no fixture: the functions called here work on plain values and use no screen.
TEST(BadInputValues, ToleranceComparisonsRefuseValuesWithoutADistance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Pair {
        double a, b;
        int scaleEqual;       // tolerance 0.000001
        int screenSizeEqual;  // tolerance 0.01
    };
    // A NaN or an infinity has no finite difference to anything, itself
    // included, so it is never within a tolerance.
    const Pair cases[] = {
        {nan, nan, 0, 0},   {nan, 1.0, 0, 0}, {inf, inf, 0, 0}, {-inf, -inf, 0, 0}, {inf, 1e308, 0, 0},
        {1e308, 1e308, 1, 1}, {-1e308, 1e308, 0, 0}, {0.0, -0.0, 1, 1}, {1.0, 1.0000005, 1, 1}, {1.0, 1.005, 0, 1},
    };
    for (const Pair& c : cases) {
        // The pair is tried in the first field and then in the second, with 1.0 in the other, so a
        // comparison that skipped one field would fail.
        EXPECT_EQ(OvScaleEqual(OvScaleMake(c.a, 1.0), OvScaleMake(c.b, 1.0)), c.scaleEqual) << c.a << " vs " << c.b;
        EXPECT_EQ(OvScaleEqual(OvScaleMake(1.0, c.a), OvScaleMake(1.0, c.b)), c.scaleEqual) << c.a << " vs " << c.b;
        EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(c.a, 1.0), OvScreenSizeMake(c.b, 1.0)), c.screenSizeEqual)
            << c.a << " vs " << c.b;
    }
    // Integer values cross unchanged at the ends of their range.
    const OvRect r = OvRectMake(INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    EXPECT_TRUE(r.x == INT_MIN && r.y == INT_MAX && r.width == INT_MAX && r.height == INT_MIN);
    EXPECT_EQ(OvRectEqual(r, OvRectMake(INT_MIN, INT_MAX, INT_MAX, INT_MIN)), 1);
    EXPECT_EQ(OvPointEqual(OvPointMake(INT_MIN, INT_MAX), OvPointMake(INT_MIN, INT_MAX)), 1);
    // In 32 bits INT_MIN - INT_MAX wraps to 1, so a comparison by a small difference could take
    // these two widths for neighbours.
    EXPECT_EQ(OvSizeEqual(OvSizeMake(INT_MIN, 0), OvSizeMake(INT_MAX, 0)), 0);
}
