// The EDID record and its parser.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "edid/edid.h"
#include "edid_bytes.h"
#include "edid_text_printer.h"

using edid_bytes::DisplayId;
using edid_bytes::Edid;

namespace {

// Parses from a heap block of exactly the given size, so that a read past
// the end is a read past the allocation (caught by sanitizer builds).
std::unique_ptr<OvEdid> parseExact(const Bytes& bytes) {
    auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes. The block from make_unique is non-null even at size 0, so the empty case tests the
    // length and not the pointer.
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    // The returned unique_ptr takes over the raw pointer from parseEdid, and the input block is
    // freed on return. A record that kept a pointer into its input would therefore dangle in the
    // tests that go on to read it.
    return std::unique_ptr<OvEdid>(parseEdid(exact.get(), bytes.size()));
}

}  // namespace

TEST(EdidParser, RejectsShortInputAWrongHeaderAndAWrongChecksum) {
    const Bytes valid = Edid().seal();
    // The unchanged block has to parse first; otherwise the rejections below could come from a
    // fault in the builder and would prove nothing.
    ASSERT_NE(parseExact(valid), nullptr);

    // The length given here would be enough for a base block, so the null pointer alone has to
    // cause the refusal.
    EXPECT_EQ(parseEdid(nullptr, 128), nullptr);
    EXPECT_EQ(parseExact(Bytes{}), nullptr);
    EXPECT_EQ(parseExact(Bytes(valid.begin(), valid.end() - 1)), nullptr) << "127 bytes";
    for (std::size_t i = 0; i < 8; ++i) {
        Bytes b = valid;
        b[i] ^= 0x01;
        // Changing a header byte also upsets the block sum. Repairing the checksum leaves the
        // header as the one reason to refuse the block.
        edid_bytes::fixChecksum(b);
        EXPECT_EQ(parseExact(b), nullptr) << "header byte " << i << " changed";
    }
    for (int delta : {1, -1}) {
        Bytes b = valid;
        // The cast wraps modulo 256, so a checksum of 0 minus 1 becomes 255 and is still exactly
        // one off.
        b[127] = static_cast<std::uint8_t>(b[127] + delta);
        EXPECT_EQ(parseExact(b), nullptr) << "checksum off by " << delta;
    }
    // Extension checksums play no part in accepting the EDID.
    Bytes withBadExtension = valid;
    // The added 128 bytes of 0x55 sum to 10880, which is 128 modulo 256, so this extension cannot
    // pass a zero-sum check.
    withBadExtension.resize(256, 0x55);
    EXPECT_NE(parseExact(withBadExtension), nullptr);
}

TEST(EdidParser, KeepsEveryByteItWasGivenAndAcceptsAnyVersion) {
    const Bytes base = Edid().set(18, 0).set(19, 0).seal();
    auto plain = parseExact(base);
    ASSERT_NE(plain, nullptr) << "version 0.0 is accepted";
    EXPECT_EQ(plain->bytes, base);

    Bytes trailing = base;
    // Five extra bytes make a length that is no multiple of 128. The record must still hold them,
    // although they form no complete extension.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    auto longer = parseExact(trailing);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->bytes, trailing) << "all 133 bytes";
}

TEST(EdidParser, DecodesIdsAndManufacturerLetters) {
    auto e = parseExact(Edid().set(10, 0x34).set(11, 0x12).set(12, 0x78).set(13, 0x56).set(14, 0x34).set(15, 0x12).seal());
    ASSERT_NE(e, nullptr);
    // The letters come from bytes 8 and 9 read high byte first, while the id below reads them low
    // byte first. Bytes 0x04 0x43 give 0x0443, whose five-bit groups under the top bit are 1, 2
    // and 3, so "ABC", and the id is 0x4304.
    EXPECT_EQ(e->manufacturer, "ABC");
    EXPECT_EQ(e->manufacturerId, 0x4304) << "byte 8 low, byte 9 high";
    EXPECT_EQ(e->productId, 0x1234);
    EXPECT_EQ(e->serialId, 0x12345678u);

    // Letter codes are not validated: 0 is '@', 27 to 31 are '[' to '_'.
    struct Case {
        // Worked example for the last row: 0x5D 0xA1 is 0 10111 01101 00001 in binary, giving the
        // codes 23, 13 and 1. Adding 64 to each code yields 'W', 'M' and 'A'.
        std::uint8_t b8, b9;
        const char* letters;
    } cases[] = {
        {0x00, 0x00, "@@@"},
        {0x6F, 0x7F, "[[_"},   // codes 27, 27, 31
        {0x7F, 0xFF, "___"},   // all bits set, the top bit ignored
        {0xFF, 0xFF, "___"},
        {0x5D, 0xA1, "WMA"},
    };
    for (const Case& c : cases) {
        auto r = parseExact(Edid().set(8, c.b8).set(9, c.b9).seal());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->manufacturer, c.letters) << std::hex << int(c.b8) << " " << int(c.b9);
        // Unlike the letters, the id keeps the top bit: 0x7F 0xFF gives 0xFF7F and 0xFF 0xFF gives
        // 0xFFFF, though both read "___".
        EXPECT_EQ(r->manufacturerId, c.b8 | (c.b9 << 8));
    }
}

TEST(EdidParser, SerialNumberTextOrDecimalSerialId) {
    struct Case {
        const char* name;
        // Bytes 12 to 15 of the block, lowest first: {0x39, 0x30, 0, 0} is 0x3039, or 12345. Four
        // bytes of 01 are the exception and give id 0 instead of 16843009; with 01 01 01 00 the
        // ordinary reading applies again.
        std::uint8_t serial[4];
        // A std::string can carry a zero byte when built with an explicit length. From the plain
        // literal, "ABC\0EF" would stop after "ABC" and the terminator would not be tested against
        // the bytes behind it.
        std::optional<std::string> text;  // raw 0xFF descriptor text
        std::uint32_t serialId;
        const char* serialNumber;
    } cases[] = {
        {"all bytes 01 mean no serial", {1, 1, 1, 1}, std::nullopt, 0, "00000000"},
        {"padded to eight digits", {0x39, 0x30, 0, 0}, std::nullopt, 12345, "00012345"},
        {"zero", {0, 0, 0, 0}, std::nullopt, 0, "00000000"},
        {"ten digits", {0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt, 4294967295u, "4294967295"},
        {"eight digits exactly", {0xFF, 0xE0, 0xF5, 0x05}, std::nullopt, 99999999, "99999999"},
        {"nine digits", {0x00, 0xE1, 0xF5, 0x05}, std::nullopt, 100000000, "100000000"},
        {"ten digits, the low eight zero", {0x00, 0xCA, 0x9A, 0x3B}, std::nullopt, 1000000000, "1000000000"},
        {"every digit in its place", {0xD2, 0x02, 0x96, 0x49}, std::nullopt, 1234567890, "1234567890"},
        {"nine digits, every low one different", {0x15, 0xCD, 0x5B, 0x07}, std::nullopt, 123456789, "123456789"},
        {"01 01 01 00 is a number", {1, 1, 1, 0}, std::nullopt, 0x010101, "00065793"},
        {"text wins over the id", {0x39, 0x30, 0, 0}, "X1Y2\n        ", 12345, "X1Y2"},
        {"empty text falls back", {0x39, 0x30, 0, 0}, "\nABC", 12345, "00012345"},
        {"spaces are kept", {0, 0, 0, 0}, " A B  \n", 0, " A B  "},
        {"13 bytes, no line feed", {0, 0, 0, 0}, "ABCDEFGHIJKLM", 0, "ABCDEFGHIJKLM"},
        {"ends at a zero byte", {0, 0, 0, 0}, std::string("ABC\0EF", 6), 0, "ABC"},
    };
    for (const Case& c : cases) {
        Edid edid;
        for (int i = 0; i < 4; ++i) edid.set(12 + i, c.serial[i]);
        // The descriptor is written for a present text even if it is empty up to its line feed.
        // This keeps "no descriptor" and "descriptor with empty text" apart as two ways to reach
        // the decimal fallback.
        if (c.text) edid.descriptor(1, 0xFF, *c.text);
        auto e = parseExact(edid.seal());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->serialId, c.serialId) << c.name;
        EXPECT_EQ(e->serialNumber, c.serialNumber) << c.name;
    }
}

TEST(EdidParser, ProductNameIsTheFirstNameDescriptor) {
    // No descriptor: empty.
    auto none = parseExact(Edid().seal());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->productName, "");

    auto two = parseExact(Edid().descriptor(1, 0xFC, "FIRST\n").descriptor(2, 0xFC, "SECOND\n").seal());
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->productName, "FIRST");

    // Thirteen characters fill the text field with no terminator. Slot 3 is the last one and ends
    // at byte 125, so reading a fourteenth character would pick up the extension count at byte
    // 126.
    auto thirteen = parseExact(Edid().descriptor(3, 0xFC, "ABCDEFGHIJKLM").seal());
    ASSERT_NE(thirteen, nullptr);
    EXPECT_EQ(thirteen->productName, "ABCDEFGHIJKLM");

    auto zero = parseExact(Edid().descriptor(0, 0xFC, std::string("ABC\0DEF", 7)).seal());
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->productName, "ABC");

    // Bytes 2 and 4 of a display descriptor are not looked at; a detailed
    // timing whose byte 3 happens to be 0xFC is no descriptor.
    Edid odd;
    // Slot 0 starts at byte 54. The two set calls come after descriptor() so that their values are
    // the ones left in the block.
    odd.descriptor(0, 0xFC, "NAME\n").set(54 + 2, 0x11).set(54 + 4, 0x22);
    auto loose = parseExact(odd.seal());
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->productName, "NAME");
    Edid timing;
    timing.timing(0, 1920, 1080).set(54 + 3, 0xFC);
    auto notText = parseExact(timing.seal());
    ASSERT_NE(notText, nullptr);
    EXPECT_EQ(notText->productName, "");

    // The text ends at the first line feed or zero byte wherever it lies, in
    // the first eight bytes or the last five.
    for (std::size_t end = 0; end < 13; ++end) {
        for (char terminator : {'\n', '\0'}) {
            std::string text(13, 'B');
            // The text keeps its length of 13. For end = 8 it becomes eight 'A', the terminator
            // and four 'B'; a 'B' in the result would show that the parser read past the
            // terminator, and end = 0 must give an empty name.
            text.replace(0, end, end, 'A');
            text[end] = terminator;
            auto e = parseExact(Edid().descriptor(1, 0xFC, text).seal());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->productName, std::string(end, 'A')) << "ends at " << end << " with " << int(terminator);
        }
    }
    // 0x8A is a line feed, 0x0A, with the top bit set. A scan that ignored that bit would stop at
    // the first byte and return an empty name.
    auto high = parseExact(Edid().descriptor(1, 0xFC, std::string(13, '\x8A')).seal());
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->productName, std::string(13, '\x8A')) << "0x8A is neither a line feed nor a zero";

    // Texts are not converted: bytes above 0x7F stay as they are.
    auto raw = parseExact(Edid().descriptor(2, 0xFC, "\xE9t\xFF\n").seal());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->productName, "\xE9t\xFF");
}

TEST(EdidParser, ManufactureDateKinds) {
    struct Case {
        std::uint8_t week, year;
        // Kind, year and week. The year is 1990 plus the year byte, so 30 gives 2020 and 255 gives
        // 2245. Weeks 0 to 54 are kept with kind 1, 255 gives kind 2 with week 0, and a week from
        // 55 to 254 clears the year as well. The rows test both edges of that gap.
        OvManufactureYear expected;
    } cases[] = {
        {0, 30, {1, 2020, 0}},   {1, 0, {1, 1990, 1}},     {54, 255, {1, 2245, 54}},
        {255, 31, {2, 2021, 0}}, {55, 30, {0, 0, 0}},      {60, 30, {0, 0, 0}},
        {254, 30, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto e = parseExact(Edid().set(16, c.week).set(17, c.year).seal());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->manufactureYear.kind, c.expected.kind) << "week " << int(c.week);
        EXPECT_EQ(e->manufactureYear.year, c.expected.year) << "week " << int(c.week);
        EXPECT_EQ(e->manufactureYear.week, c.expected.week) << "week " << int(c.week);
    }
}

TEST(EdidParser, ScreenSizeInMillimetres) {
    auto e = parseExact(Edid().set(21, 47).set(22, 27).seal());
    ASSERT_NE(e, nullptr);
    // The bytes count centimetres, so 47 becomes 470 mm. These whole numbers are exact in a
    // double, which permits comparing with EXPECT_EQ.
    EXPECT_EQ(e->screenSize.width, 470.0);
    EXPECT_EQ(e->screenSize.height, 270.0);
    // The two sides are converted independently: a zero width does not clear the height, and 255
    // becomes 2550, which no longer fits in a byte.
    auto unknown = parseExact(Edid().set(21, 0).set(22, 255).seal());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->screenSize.width, 0.0);
    EXPECT_EQ(unknown->screenSize.height, 2550.0);
}

TEST(EdidParser, ChromaticityTakesTenBitsPerCoordinate) {
    Edid edid;
    // High bytes 27..34 distinct; low bits 25 = 11 10 01 00, 26 = 00 01 10 11.
    const std::uint8_t high[8] = {0xA3, 0x52, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    for (int i = 0; i < 8; ++i) edid.set(27 + i, high[i]);
    // From the top bits down, byte 25 serves red x, red y, green x and green y, and byte 26 serves
    // blue and white likewise. The pairs are 3, 2, 1, 0 and then 0, 1, 2, 3, so a wrong shift
    // within a byte or a swap of the two bytes changes a result.
    edid.set(25, 0xE4).set(26, 0x1B);
    auto e = parseExact(edid.seal());
    ASSERT_NE(e, nullptr);
    const OvChromaticity& c = e->chromaticity;
    // 0xA3 << 2 is 652, and the low bits add 3. Dividing by 1024, a power of two, is exact in a
    // double, so no tolerance is needed.
    EXPECT_EQ(c.red.x, 655 / 1024.0) << "0xA3 << 2 with low bits 11";
    EXPECT_EQ(c.red.y, ((0x52 << 2) + 2) / 1024.0);
    EXPECT_EQ(c.green.x, ((0x4C << 2) + 1) / 1024.0);
    EXPECT_EQ(c.green.y, ((0x99 << 2) + 0) / 1024.0);
    EXPECT_EQ(c.blue.x, ((0x26 << 2) + 0) / 1024.0);
    EXPECT_EQ(c.blue.y, ((0x0F << 2) + 1) / 1024.0);
    EXPECT_EQ(c.white.x, ((0x50 << 2) + 2) / 1024.0);
    EXPECT_EQ(c.white.y, ((0x54 << 2) + 3) / 1024.0);

    // Every other double, and the whole reserved entry, is zero.
    const OvChromaticityEntry* entries[] = {&c.red, &c.green, &c.blue, &c.white, &c.reserved};
    for (const OvChromaticityEntry* entry : entries) {
        for (double d : entry->unused0) EXPECT_EQ(d, 0.0);
        for (double d : entry->unused1) EXPECT_EQ(d, 0.0);
    }
    EXPECT_EQ(c.reserved.x, 0.0);
    EXPECT_EQ(c.reserved.y, 0.0);

    // The largest ten-bit value is (0xFF << 2) + 3 = 1023, so a coordinate stays just below 1.0.
    auto top = parseExact(Edid().set(27, 0xFF).set(25, 0xC0).seal());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(OvChromaticity(top->chromaticity).red.x, 1023 / 1024.0);
}

TEST(EdidParser, PreferredResolutionFromDetailedTimings) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> timings;  // slots 0.. in order
        // The search starts from {0, 0} and replaces its choice for a strictly larger area. 1920 x
        // 1200 and 2400 x 960 both cover 2304000 pixels, so the earlier stays. A 0 x 1080 timing
        // has area 0 and leaves the height at 0 too.
        OvSize expected;
    } cases[] = {
        {"none", {}, {0, 0}},
        {"one", {{1920, 1080}}, {1920, 1080}},
        {"a later larger timing wins", {{1920, 1080}, {2560, 1440}}, {2560, 1440}},
        {"equal areas: the first wins", {{1920, 1200}, {2400, 960}}, {1920, 1200}},
        {"the largest of four", {{640, 480}, {4095, 4095}, {3840, 2160}, {800, 600}}, {4095, 4095}},
        {"zero size never replaces {0, 0}", {{0, 1080}}, {0, 0}},
    };
    for (const Case& c : cases) {
        Edid edid;
        for (std::size_t i = 0; i < c.timings.size(); ++i)
            edid.timing(static_cast<int>(i), c.timings[i].first, c.timings[i].second);
        auto e = parseExact(edid.seal());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->preferredResolution.width, c.expected.width) << c.name;
        EXPECT_EQ(e->preferredResolution.height, c.expected.height) << c.name;
    }

    // Display descriptors between timings are skipped.
    Edid mixed;
    // A search that stopped at the descriptor in slot 1 would answer 1280 x 1024 and miss the
    // larger timing in slot 2.
    mixed.timing(0, 1280, 1024).descriptor(1, 0xFC, "NAME\n").timing(2, 1600, 1200);
    auto e = parseExact(mixed.seal());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->preferredResolution.width, 1600);
    EXPECT_EQ(e->preferredResolution.height, 1200);
}

TEST(EdidParser, PreferredResolutionFromADisplayIdExtension) {
    using edid_bytes::Bytes;
    const Bytes notDisplayId = [] {
        Bytes b(128, 0);
        b[0] = 0x02;  // a CTA block
        // With a valid checksum, the tag byte is what makes the parser pass over this block.
        edid_bytes::fixChecksum(b);
        return b;
    }();
    const Bytes badBlockChecksum = [] {
        Bytes b = DisplayId(800, 600, true).seal();
        // The flip comes after seal(), so the block sum stays wrong while the section inside still
        // adds up.
        b[127] ^= 1;
        return b;
    }();
    const Bytes badSectionChecksum = [] {
        DisplayId d(800, 600, true);
        Bytes b = d.seal();
        // The section starts at block offset 1 with four header bytes, so its payload begins at 5
        // and its checksum follows at 5 + payload. The block checksum is then repaired, leaving
        // the section sum as the one error.
        b[5 + d.payload] ^= 1;
        edid_bytes::fixChecksum(b);
        return b;
    }();
    const Bytes incomplete = DisplayId(1024, 768, true).seal();
    const Bytes shortDataBlock = [] {
        DisplayId d(800, 600, true);
        d.b[7] = 19;
        return d.seal();
    }();

    struct Case {
        const char* name;
        std::vector<Bytes> extensions;
        // The detailed timing covers 3686400 pixels, more than 1920 x 1080 with 2073600 and less
        // than 3840 x 2160 with 8294400. In the rows with two extensions, 1024 x 768 shows that
        // the walk went on to the second block, and 2560 x 1440 shows that it ended at the first,
        // since the second one is valid and preferred.
        OvSize expected;  // with a 2560 x 1440 detailed timing in the base block
    } cases[] = {
        {"preferred Type I timing wins over a larger detailed one", {DisplayId(1920, 1080, true).seal()}, {1920, 1080}},
        {"without the flag the larger area wins", {DisplayId(1920, 1080, false).seal()}, {2560, 1440}},
        {"a larger unflagged Type I timing wins by area", {DisplayId(3840, 2160, false).seal()}, {3840, 2160}},
        {"a block that is no DisplayID is skipped", {notDisplayId, DisplayId(1024, 768, true).seal()}, {1024, 768}},
        {"a wrong block checksum is skipped", {badBlockChecksum, DisplayId(1024, 768, true).seal()}, {1024, 768}},
        {"a wrong section checksum is skipped", {badSectionChecksum, DisplayId(1024, 768, true).seal()}, {1024, 768}},
        {"a first data block of another tag ends the search",
         {DisplayId(800, 600, true, 0x22).seal(), DisplayId(1024, 768, true).seal()},
         {2560, 1440}},
        {"a data block shorter than one timing ends the search",
         {shortDataBlock, DisplayId(1024, 768, true).seal()},
         {2560, 1440}},
        {"an incomplete block stops the walk",
         {Bytes(incomplete.begin(), incomplete.begin() + 100)},
         {2560, 1440}},
    };
    for (const Case& c : cases) {
        Edid edid;
        edid.timing(0, 2560, 1440);
        for (const Bytes& x : c.extensions) edid.append(x);
        auto e = parseExact(edid.seal());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->preferredResolution.width, c.expected.width) << c.name;
        EXPECT_EQ(e->preferredResolution.height, c.expected.height) << c.name;
    }
}

TEST(EdidParser, DisplayIdSectionMayRunPastItsBlockButNotPastTheBytes) {
    // N = 130: the section checksum lies at block offset 135, in the bytes
    // that follow the block.
    DisplayId d(1920, 1080, true);
    d.b[2] = 130;
    edid_bytes::Bytes block = d.b;
    // The block checksum must be set before the section is summed, because byte 127 lies inside
    // this long section and counts towards its sum.
    edid_bytes::fixChecksum(block);
    unsigned sum = 0;
    // Byte 0 is the extension tag and belongs to the block but not to the section, so the sum
    // starts at 1.
    for (int i = 1; i < 128; ++i) sum += block[i];
    // Trailing bytes 128..134 zero, byte 135 completes the section sum.
    edid_bytes::Bytes tail(8, 0);
    // For a remainder of 200 the byte is 56. The outer remainder turns 256 into 0 when the sum is
    // already a multiple of 256.
    tail[7] = static_cast<std::uint8_t>((256 - sum % 256) % 256);

    Edid within;
    // The result is 128 + 128 + 8 = 264 bytes. The tail is too short to be taken for an extension
    // block of its own.
    within.timing(0, 2560, 1440).append(block).append(tail);
    auto accepted = parseExact(within.seal());
    ASSERT_NE(accepted, nullptr);
    // 1920 x 1080 is smaller than the detailed timing, so it can win here only as a preferred
    // timing from an accepted section.
    EXPECT_EQ(accepted->preferredResolution.width, 1920) << "section checksum found behind the block";
    EXPECT_EQ(accepted->preferredResolution.height, 1080);

    // Without the byte at offset 135 the block is skipped, and nothing past
    // the sequence is read.
    Edid truncated;
    // One byte fewer puts block offset 135 just past the heap block made by parseExact, so reading
    // it without a length check would show up in a sanitizer build.
    truncated.timing(0, 2560, 1440).append(block).append(edid_bytes::Bytes(tail.begin(), tail.end() - 1));
    auto skipped = parseExact(truncated.seal());
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->preferredResolution.width, 2560);
    EXPECT_EQ(skipped->preferredResolution.height, 1440);
}

TEST(EdidParser, LargeDisplayIdAreasDoNotOverflow) {
    // 65536 x 65536 is 2^32: a 32-bit product would wrap to 0 and lose to
    // any detailed timing.
    struct Case {
        // The other two rows aim at signed 32-bit products: 65536 x 32768 is exactly 2^31, and
        // 46341 squared is 2147488281, the first square above 2147483647. Either would turn
        // negative and lose.
        int width, height;
    } cases[] = {{65536, 65536}, {65536, 32768}, {46341, 46341}};
    for (const Case& c : cases) {
        Edid edid;
        // The timings are unflagged so that area decides; a preferred one would win without any
        // product being compared. The rival covers 4095 x 4095 = 16769025 pixels.
        edid.timing(0, 4095, 4095).append(DisplayId(c.width, c.height, false).seal());
        auto e = parseExact(edid.seal());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->preferredResolution.width, c.width) << c.width << " x " << c.height;
        EXPECT_EQ(e->preferredResolution.height, c.height) << c.width << " x " << c.height;
    }
    // And a huge first candidate is not replaced by a smaller later one.
    Edid first;
    first.append(DisplayId(65536, 65536, false).seal());
    auto e = parseExact(first.seal());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->preferredResolution.width, 65536);
}

TEST(EdidParser, RecordTextsHoldFifteenBytesAndRefuseMore) {
    OvEdid record(Bytes{});
    record.productName = "ABCDEFGHIJKLMNO";
    EXPECT_EQ(record.productName, "ABCDEFGHIJKLMNO");
    // A full fifteen-character text must still be followed by a zero byte, or c_str() would run on
    // into whatever comes next.
    EXPECT_STREQ(record.productName.c_str(), "ABCDEFGHIJKLMNO");
    EXPECT_THROW(record.productName = "ABCDEFGHIJKLMNOP", std::length_error);
    EXPECT_EQ(record.productName, "ABCDEFGHIJKLMNO") << "a refused text leaves the old one";
    // The length is stored with the text and not found by looking for a zero, so size() and
    // comparison see three bytes while a C string reader stops after "A".
    record.serialNumber = std::string("A\0B", 3);
    EXPECT_EQ(record.serialNumber.size(), 3u);
    EXPECT_EQ(record.serialNumber, std::string("A\0B", 3));
    EXPECT_STREQ(record.serialNumber.c_str(), "A");
}

TEST(EdidParser, ConstructorAndCloneMakeIndependentRecords) {
    const Bytes bytes = {1, 2, 3};
    // The constructor stores the bytes without decoding or checking them. parseEdid would refuse
    // these three, yet here they give a record whose checked fields are zero or empty.
    OvEdid empty(bytes);
    EXPECT_EQ(empty.bytes, bytes);
    EXPECT_EQ(empty.manufacturerId, 0);
    EXPECT_EQ(empty.serialId, 0u);
    EXPECT_EQ(empty.manufacturer, "");
    EXPECT_EQ(empty.preferredResolution.width, 0);
    EXPECT_EQ(empty.screenSize.width, 0.0);
    EXPECT_EQ(empty.manufactureYear.kind, 0);
    const OvChromaticity zero{}, emptyChromaticity = empty.chromaticity;
    // Comparing memory also covers the unused doubles and the reserved entry, and is stricter than
    // ==: a negative zero equals 0.0 but has different bytes.
    EXPECT_EQ(std::memcmp(&emptyChromaticity, &zero, sizeof zero), 0);

    Edid edid;
    edid.descriptor(0, 0xFC, "NAME\n").descriptor(1, 0xFF, "SERIAL\n").timing(2, 1920, 1080);
    edid.set(16, 12).set(17, 25).set(21, 60).set(22, 34).set(27, 0xA3);
    // The record is held by a raw pointer because the test itself has to choose when it is
    // destroyed.
    auto* original = parseEdid(edid.seal());
    ASSERT_NE(original, nullptr);
    OvEdid* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_NE(copy->bytes.data(), original->bytes.data());
    // These copies are taken before the delete, as the original can no longer be read afterwards.
    const std::string name = original->productName;
    const Bytes originalBytes = original->bytes;
    // Deleting the original before checking the copy means that a clone sharing its storage would
    // be caught reading freed memory.
    delete original;  // through the virtual destructor, as owners do
    EXPECT_EQ(copy->productName, name);
    EXPECT_EQ(copy->serialNumber, "SERIAL");
    EXPECT_EQ(copy->manufacturer, "ABC");
    EXPECT_EQ(copy->bytes, originalBytes);
    EXPECT_EQ(copy->preferredResolution.width, 1920);
    EXPECT_EQ(copy->manufactureYear.year, 2015);
    EXPECT_EQ(copy->screenSize.height, 340.0);
    // Byte 25 was not set for this record, and the expected value of 652 / 1024 has both low bits
    // of red x at zero.
    EXPECT_EQ(OvChromaticity(copy->chromaticity).red.x, (0xA3 << 2) / 1024.0);
    // The caller owns what clone() returns and has to delete it separately from the original.
    delete copy;
}
