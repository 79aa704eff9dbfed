// The calibration EDID decode, over the real EDIDs of the corpus: against the
// reference values an independent decoder printed (reference.jsonl), and
// against Debian's edid-decode, run here, for what the reference does not
// hold. Small made-up EDIDs show the cases the corpus lacks and the bounds.
//
// Where this decode and the reference decoder differ by design:
//
// | field                    | reference decoder                     | this decode                              |
// |--------------------------|---------------------------------------|------------------------------------------|
// | 0xFC / 0xFF / 0xFE text  | cut at the first non-printable byte,  | every byte up to the line feed, trailing |
// |                          | trailing spaces kept                  | spaces removed: the reference is a prefix|
// | timing with a zero side  | a timing ("0x316")                    | filler, never the native timing          |
// | slot of one byte repeated| a timing (all 20: "544x544")          | filler, never the native timing          |
// | CTA timing with borders  | total without twice the border        | active + blanking (kBorderedNoise)       |
// | SPWG panel descriptors   | read as SPWG fields (kSpwgPanels)     | 0xFE texts as the bytes give them        |
// | HDR minimum luminance    | printed to 3 decimals                 | compared to within 0.001 cd/m²           |
// | CTA-861 block with a     | its noise read as timings             | its noise read otherwise: not compared   |
// | wrong checksum           |                                       |                                          |
// | DisplayID 2.0 colour     | code 3 as 12 bpc (one step up)        | code 3 as 10 bpc, as the base blocks of  |
// | depth (edid-decode)      |                                       | the same panels say                      |
// | established, standard    | the exact rate of the mode it found   | the nominal rate the bytes name: the     |
// | timings, video codes     | (59.940476 Hz)                        | exact one within 1 Hz (60)               |
// | video code 0 or 128      | "Unknown (VIC 0)"                     | reserved: left out                       |
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "corpus.h"
#include "edid_bytes.h"
#include "edid_decode/edid_decode.h"

namespace {

namespace dec = ov::edid_decode;
using Bytes = std::vector<std::uint8_t>;

// A file of the corpus by its path in it ("bad/x.bin"); a missing file fails
// the test (corpus::bytes throws).
Bytes corpusBytes(const std::string& name) { return corpus::bytes(corpus::path(name)); }

std::vector<nlohmann::json> referenceRecords() {
    std::vector<nlohmann::json> records;
    std::ifstream in(corpus::path("reference.jsonl"));
    if (!in) throw std::runtime_error("test data missing: " + corpus::path("reference.jsonl"));
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

// The reference's block names as this decode names the kinds.
std::string referenceKind(const std::string& name) {
    static const std::map<std::string, std::string> kinds = {
        {"Base EDID", "base"},
        {"CTA-861 Extension Block", "CTA-861"},
        {"DisplayID Extension Block", "DisplayID"},
        {"Block Map Extension Block", "Block Map"},
        {"Display Information Extension Block", "Display Information"},
        {"Video Timing Extension Block", "Video Timing"},
        {"Manufacturer-Specific Extension Block", "Manufacturer-Specific"},
    };
    if (auto k = kinds.find(name); k != kinds.end()) return k->second;
    const std::string unknown = "Unknown EDID Extension Block ";
    if (name.rfind(unknown, 0) == 0) return "unknown " + name.substr(unknown.size());
    return name;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isTextIssue(const nlohmann::json& ref, const char* label) {
    for (const auto& issue : ref["text_issues"])
        if (issue.get<std::string>().find(label) != std::string::npos) return true;
    return false;
}

// One kind of text: the reference's strings are ours, or prefixes of ours
// where the reference decoder stopped at a byte it does not print.
void expectTexts(const nlohmann::json& ref, const char* field, const char* label,
                 const std::vector<std::string>& ours, const std::string& file) {
    const auto& theirs = ref[field];
    ASSERT_EQ(theirs.size(), ours.size()) << file << " " << field;
    const bool cut = isTextIssue(ref, label);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::string want = rtrim(theirs[i].get<std::string>());
        if (cut) EXPECT_EQ(ours[i].rfind(want, 0), 0u) << file << " " << field << ": \"" << ours[i] << "\"";
        else EXPECT_EQ(ours[i], want) << file << " " << field;
    }
}

void expectTiming(const nlohmann::json& ref, const dec::Timing& t, const std::string& what) {
    EXPECT_EQ(ref["width"], t.width) << what;
    EXPECT_EQ(ref["height"], t.height) << what;
    EXPECT_EQ(ref["interlaced"], t.interlaced) << what;
    EXPECT_NEAR(std::stod(ref["refresh_hz"].get<std::string>()), t.refreshHz, 5e-6) << what;
    if (ref.contains("block")) EXPECT_EQ(ref["block"], t.block) << what;
    if (ref.contains("preferred"))
        EXPECT_EQ(ref["preferred"], t.preferred) << what;
}

std::vector<dec::Timing> timingsFrom(const dec::Decode& d, dec::TimingSource source) {
    std::vector<dec::Timing> out;
    for (const dec::Timing& t : d.timings)
        if (t.source == source) out.push_back(t);
    return out;
}

// Laptop panels whose last two descriptors follow the SPWG layout: the
// reference decoder shows part numbers in place of their 0xFE texts.
const std::set<std::string> kSpwgPanels = {
    "bin/lhw-CMO1214-C87FD7BCCF31.bin", "bin/lhw-LGD4601-67CAD9D5B689.bin", "bin/lhw-LGD4601-741EBC8FC2A6.bin",
    "bin/lhw-LGPB946-4561CE66805D.bin", "bin/lhw-QDS0015-0812A6848FCD.bin",
};

// A CTA-861 block whose timings are noise with borders (142 x 4096i at
// 499 MHz): the reference decoder leaves twice the border out of the
// total, this decode takes active + blanking as stored.
const std::set<std::string> kBorderedNoise = {"bin/lhw-HUA0001-A0D231EFED81.bin"};

// The size a slot filled with one byte reads as.
bool uniformSlotOfSize(const Bytes& base, unsigned width, unsigned height) {
    for (std::size_t d = 54; d < 126; d += 18) {
        bool uniform = true;
        for (std::size_t i = 1; i < 18; ++i) uniform = uniform && base[d + i] == base[d];
        const unsigned x = base[d];
        if (uniform && width == (x | (x & 0xF0u) << 4) && height == width) return true;
    }
    return false;
}

TEST(EdidDecodeCorpus, AgreesWithTheReferenceDecoder) {
    const std::vector<nlohmann::json> records = referenceRecords();
    ASSERT_EQ(records.size(), 1465u) << "EDID corpus not found";
    int nativeFromDisplayId = 0, interlacedNative = 0, fillerSkipped = 0, ratios = 0, vtbTimings = 0;
    for (const nlohmann::json& ref : records) {
        const std::string file = ref["file"];
        const Bytes bytes = corpusBytes(file);
        const dec::Decode d = dec::decode(bytes);
        ASSERT_TRUE(d.headerOk && d.complete) << file;

        EXPECT_EQ(ref["edid_version"], std::to_string(d.version) + "." + std::to_string(d.revision)) << file;
        EXPECT_EQ(ref["input"], d.digital ? "digital" : "analog") << file;
        EXPECT_EQ(ref["extension_count"].is_null() ? 0u : ref["extension_count"].get<unsigned>(), d.extensionsAnnounced)
            << file;
        EXPECT_EQ(bytes.size() / 128 - 1, d.extensionsPresent) << file;

        // Blocks the reference decoder printed in full: kind and checksum.
        for (const auto& b : ref["blocks"]) {
            const int n = b["block"];
            if (b["checksum_ok"].is_null()) continue;  // the reference decoder crashed before it
            ASSERT_LT(n, static_cast<int>(d.blocks.size())) << file;
            const dec::Block& ours = d.blocks[static_cast<std::size_t>(n)];
            EXPECT_EQ(referenceKind(b["name"]), ours.kind) << file << " block " << n;
            EXPECT_EQ(b["checksum_ok"], ours.checksumOk) << file << " block " << n;
            char sum[8];
            std::snprintf(sum, sizeof sum, "0x%02x", ours.checksum);
            EXPECT_EQ(b["checksum"], sum) << file << " block " << n;
            if (b.contains("checksum_expected")) {
                std::snprintf(sum, sizeof sum, "0x%02x", ours.checksumExpected);
                EXPECT_EQ(b["checksum_expected"], sum) << file << " block " << n;
            }
        }
        for (const auto& did : ref["displayid"])
            EXPECT_EQ(did["version"], d.blocks[did["block"].get<std::size_t>()].version) << file;

        expectTexts(ref, "display_product_name", "Display Product Name", d.productNames, file);
        expectTexts(ref, "display_product_serial", "Display Product Serial Number", d.serialTexts, file);
        if (!kSpwgPanels.count(file))
            expectTexts(ref, "alphanumeric_data_string", "Alphanumeric Data String", d.alphanumericTexts, file);

        // Size, aspect ratio or neither: never a size with a zero side.
        if (!ref["max_image_size_cm"].is_null()) {
            ASSERT_EQ(d.screenSize.kind, dec::ScreenSize::Kind::Size) << file;
            EXPECT_EQ(ref["max_image_size_cm"][0], d.screenSize.widthCm) << file;
            EXPECT_EQ(ref["max_image_size_cm"][1], d.screenSize.heightCm) << file;
        } else if (!ref["aspect_ratio"].is_null()) {
            const std::string ratio = ref["aspect_ratio"];
            const bool landscape = ratio.find("landscape") != std::string::npos;
            EXPECT_EQ(d.screenSize.kind, landscape ? dec::ScreenSize::Kind::LandscapeRatio
                                                   : dec::ScreenSize::Kind::PortraitRatio) << file;
            // The reference prints width/height for landscape, height/width for portrait.
            const double printed = landscape ? d.screenSize.aspectRatio : 1.0 / d.screenSize.aspectRatio;
            EXPECT_NEAR(std::stod(ratio), printed, 0.005) << file;
            ++ratios;
        } else {
            EXPECT_EQ(d.screenSize.kind, dec::ScreenSize::Kind::Undefined) << file;
        }

        // Detailed timings: the base block's (filler left out), the CTA
        // blocks', DisplayID Type I and Type VII.
        std::vector<nlohmann::json> baseRefs, ctaRefs, vtbRefs;
        for (const auto& t : ref["base_dtds"]) {
            if (t["width"].is_null() || t["width"] == 0 || t["height"] == 0 ||
                uniformSlotOfSize(bytes, t["width"], t["height"]))
                ++fillerSkipped;
            else
                baseRefs.push_back(t);
        }
        // Blocks with a wrong checksum are noise that both decoders read differently.
        for (const auto& t : ref["ext_dtds"])
            if (d.blocks[t["block"].get<std::size_t>()].checksumOk && !kBorderedNoise.count(file) &&
                d.blocks[t["block"].get<std::size_t>()].kind == "CTA-861" && !t["width"].is_null() && t["width"] != 0 &&
                t["height"] != 0)
                ctaRefs.push_back(t);
        for (const auto& t : ref["ext_dtds"])
            if (d.blocks[t["block"].get<std::size_t>()].kind == "Video Timing") vtbRefs.push_back(t);
        vtbTimings += static_cast<int>(vtbRefs.size());
        const bool crashed = ref["decoder_status"] != "ok";
        const std::vector<std::pair<std::vector<nlohmann::json>, dec::TimingSource>> lists = {
            {baseRefs, dec::TimingSource::BaseDetailed},
            {ctaRefs, dec::TimingSource::CtaDetailed},
            {vtbRefs, dec::TimingSource::VtbDetailed},
            {ref["displayid_type1_timings"].get<std::vector<nlohmann::json>>(), dec::TimingSource::DisplayIdType1},
            {ref["displayid_type7_timings"].get<std::vector<nlohmann::json>>(), dec::TimingSource::DisplayIdType7},
        };
        for (const auto& [refs, source] : lists) {
            std::vector<dec::Timing> ours = timingsFrom(d, source);
            if (source == dec::TimingSource::CtaDetailed)
                std::erase_if(ours, [&](const dec::Timing& t) {
                    return !d.blocks[static_cast<std::size_t>(t.block)].checksumOk || kBorderedNoise.count(file);
                });
            if (crashed && source != dec::TimingSource::BaseDetailed) continue;  // only block 0 was printed
            EXPECT_EQ(refs.size(), ours.size()) << file << " " << dec::sourceName(source);
            if (refs.size() != ours.size()) continue;
            for (std::size_t i = 0; i < ours.size(); ++i)
                expectTiming(refs[i], ours[i], file + " " + dec::sourceName(source) + " " + std::to_string(i));
        }

        // The native timing: the base block's first, else DisplayID's preferred.
        if (!baseRefs.empty()) {
            ASSERT_TRUE(d.nativeTiming) << file;
            expectTiming(baseRefs[0], *d.nativeTiming, file + " native");
            interlacedNative += d.nativeTiming->interlaced;
        } else if (!crashed) {
            std::vector<nlohmann::json> displayId = ref["displayid_type1_timings"];
            for (const auto& t : ref["displayid_type7_timings"]) displayId.push_back(t);
            if (displayId.empty()) {
                EXPECT_FALSE(d.nativeTiming) << file;
                continue;
            }
            ASSERT_TRUE(d.nativeTiming) << file;
            EXPECT_NE(d.nativeTiming->source, dec::TimingSource::BaseDetailed) << file;
            EXPECT_EQ(d.nativeTiming->width, displayId[0]["width"]) << file;
            EXPECT_EQ(d.nativeTiming->height, displayId[0]["height"]) << file;
            ++nativeFromDisplayId;
        }
    }
    // The corpus holds each case the decode must get right.
    EXPECT_GE(nativeFromDisplayId, 10);
    EXPECT_GE(interlacedNative, 10);
    EXPECT_GE(fillerSkipped, 10);
    EXPECT_GE(ratios, 8);
    EXPECT_GE(vtbTimings, 30);
}

// ---- Made-up EDIDs: what the corpus lacks ------------------------------------------

// An extension block of the tag, its payload from byte 1 (CTA-861: revision,
// offset, flags, data blocks; DisplayID: the section), the checksum right.
Bytes extension(std::uint8_t tag, const Bytes& payload) {
    Bytes b(128, 0);
    b[0] = tag;
    std::copy(payload.begin(), payload.end(), b.begin() + 1);
    edid_bytes::fixChecksum(b);
    return b;
}

TEST(EdidDecode, BlocksTheCorpusLacks) {
    // DisplayID 2.0 tiles (a wall of 3 x 18, this one the third of row 17:
    // counts and places past 16 take the high bits), 1280 x 720 each; ICtCp
    // with metadata profile MD1 in a colorimetry block.
    Bytes tile = {0x20, 25, 0x00, 0x00, 0x28, 0x00, 22, 0x80, 0x21, 0x20, 0x11, 0xFF, 0x04, 0xCF, 0x02};
    tile.resize(1 + 5 + 22, 0);
    const Bytes cta = {0x03, 0x08, 0x00, 0xE3, 0x05, 0x00, 0x42};
    Bytes bytes = edid_bytes::Edid().set(126, 3).append(extension(0x70, tile)).append(extension(0x02, cta)).seal();
    bytes.insert(bytes.end(), 5, 0xAA);  // a partial block

    const dec::Decode d = dec::decode(bytes);
    ASSERT_EQ(d.tiles.size(), 1u);
    EXPECT_EQ(d.tiles[0].displayIdMajor, 2);
    EXPECT_EQ(d.tiles[0].horizontalTiles, 3u);
    EXPECT_EQ(d.tiles[0].verticalTiles, 18u);
    EXPECT_EQ(d.tiles[0].horizontalLocation, 2u);
    EXPECT_EQ(d.tiles[0].verticalLocation, 16u);
    EXPECT_EQ(d.tiles[0].tileWidth, 1280u);
    EXPECT_EQ(d.tiles[0].tileHeight, 720u);
    EXPECT_TRUE(d.tiles[0].singleEnclosure);
    ASSERT_EQ(d.colorimetry.size(), 1u);
    EXPECT_EQ(d.colorimetry[0].formats, std::vector<std::string>{"ICtCp"});
    EXPECT_EQ(d.colorimetry[0].metadataProfiles, 0x2u);
    EXPECT_EQ(d.extensionsAnnounced, 3u);
    EXPECT_EQ(d.extensionsPresent, 2u);
    EXPECT_EQ(d.trailingBytes, 5u);
    ASSERT_EQ(d.blocks.size(), 3u);
    EXPECT_EQ(d.blocks[1].version, "2.0");
    EXPECT_TRUE(d.blocks[2].checksumOk);
}

// A data block that claims more bytes than its block holds is not read:
// nothing of it is reported, and nothing past the block is touched (the
// sanitizer runs see to that).
TEST(EdidDecode, DataBlocksRunningPastTheirBlockAreNotRead) {
    struct Case {
        const char* name;
        std::uint8_t tag;
        Bytes payload;
    } cases[] = {
        // HDR static metadata of 6 bytes, starting at byte 124.
        {"CTA data block past the checksum", 0x02, [] {
             Bytes p(126, 0);
             p[0] = 3;
             p[1] = 127;  // timings would start at the checksum
             for (std::size_t i = 3; i < 123; ++i) p[i] = 0x40;  // empty tag-2 blocks
             p[123] = 0xE6;
             p[124] = 0x06;
             return p;
         }()},
        // A DisplayID section that claims 250 bytes, its display parameters past the block.
        {"DisplayID section past the block", 0x70, [] {
             Bytes p(126, 0);
             p[0] = 0x20;
             p[1] = 250;
             for (std::size_t i = 4; i + 3 <= 106; i += 3) p[i] = 0x7F;  // empty vendor blocks
             p[106] = 0x21;
             p[108] = 29;
             return p;
         }()},
        // A DisplayID CTA data block whose inner HDR block claims more than it holds.
        {"CTA blocks inside DisplayID", 0x70, {0x20, 10, 0, 0, 0x81, 0, 4, 0xE6, 0x06, 0x05, 0x01}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = edid_bytes::Edid().set(126, 1).append(extension(c.tag, c.payload)).seal();
        const dec::Decode d = dec::decode(bytes);
        EXPECT_TRUE(d.hdr.empty()) << c.name;
        EXPECT_TRUE(d.displayParameters.empty()) << c.name;
    }

    // A Video Timing Block whose counts claim more than its 122 bytes hold:
    // six detailed timings fit before the checksum, then seven standard timings.
    {
        Bytes payload(126);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(0x40 + i % 7);
        payload[0] = 1;
        payload[1] = 255;
        payload[2] = 0;
        payload[3] = 255;
        const dec::Decode d = dec::decode(edid_bytes::Edid().set(126, 1).append(extension(0x10, payload)).seal());
        EXPECT_EQ(timingsFrom(d, dec::TimingSource::VtbDetailed).size(), 6u);
        EXPECT_EQ(d.standardTimings.size(), 7u);
    }

    // Any length: each prefix of a rich EDID decodes what its whole blocks hold.
    const Bytes rich = corpusBytes("bin/lhw-EDO0142-0ACCD0846125.bin");
    for (std::size_t n = 0; n <= rich.size(); ++n) {
        const dec::Decode d = dec::decode(rich.data(), n);
        EXPECT_EQ(d.complete, n >= 128) << n;
        EXPECT_EQ(d.blocks.size(), n / 128) << n;
        EXPECT_EQ(d.displayParameters.size(), n == rich.size() ? 1u : 0u) << n;
    }
}

// ---- Against Debian's edid-decode -----------------------------------------------

#ifndef _WIN32
// edid-decode's text of one file: its blocks, each a list of data blocks
// ("  Name:" lines) with their lines.
struct DecoderText {
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<std::vector<Section>> blocks;  // by block number

    // Lines of every section of a block whose name starts with prefix.
    std::vector<const Section*> sections(std::size_t block, const std::string& prefix) const {
        std::vector<const Section*> out;
        if (block < blocks.size())
            for (const Section& s : blocks[block])
                if (s.name.rfind(prefix, 0) == 0) out.push_back(&s);
        return out;
    }
};

std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

DecoderText runDecoder(const std::string& file) {
    DecoderText text;
    // Line-buffered: edid-decode crashes on two files, after printing block 0.
    const std::string command = "stdbuf -oL edid-decode '" + file + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    const std::regex blockLine(R"(^Block (\d+), .*:$)");
    std::istringstream lines(out);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, blockLine)) {
            text.blocks.resize(std::stoul(m[1]) + 1);
            text.blocks.back().push_back({"", {}});
        } else if (text.blocks.empty() || line.empty() || line[0] != ' ') {
            continue;
        } else if (line.size() > 2 && line[2] != ' ' && line.back() == ':') {
            text.blocks.back().push_back({trimmed(line), {}});
        } else if (line.size() > 3 && line[2] != ' ') {
            text.blocks.back().push_back({trimmed(line), {trimmed(line)}});
        } else {
            text.blocks.back().back().lines.push_back(trimmed(line));
        }
    }
    return text;
}

bool hasLine(const DecoderText::Section& s, const std::string& line) {
    return std::find(s.lines.begin(), s.lines.end(), line) != s.lines.end();
}

// The number in "<prefix>N..." or "<prefix>CV (N cd/m^2)"; nullopt without
// such a line or with words in place of the number.
std::optional<double> numberAfter(const DecoderText::Section& s, const std::string& prefix, bool parenthesised = false) {
    for (const std::string& line : s.lines)
        if (line.rfind(prefix, 0) == 0) {
            std::string rest = line.substr(prefix.size());
            if (parenthesised) rest = rest.substr(rest.find('(') + 1);
            char* end = nullptr;
            const double value = std::strtod(rest.c_str(), &end);
            if (end == rest.c_str()) return std::nullopt;  // "do not use"
            return value;
        }
    return std::nullopt;
}

void expectNear(std::optional<double> theirs, std::optional<double> ours, double tolerance, const std::string& what) {
    EXPECT_EQ(theirs.has_value(), ours.has_value()) << what;
    if (theirs && ours) EXPECT_NEAR(*theirs, *ours, tolerance) << what;
}

// A mode as edid-decode prints it: "1920x1080i  60.000000 Hz  16:9 ...".
struct PrintedMode {
    unsigned width = 0, height = 0;
    bool interlaced = false;
    double refreshHz = 0;
    std::string aspect;
};

std::optional<PrintedMode> printedMode(const std::string& line) {
    static const std::regex mode(R"((\d+)x(\d+)(i?)\s+([0-9.]+) Hz\s+(\d+:\d+))");
    std::smatch m;
    if (!std::regex_search(line, m, mode)) return std::nullopt;
    return PrintedMode{static_cast<unsigned>(std::stoul(m[1])), static_cast<unsigned>(std::stoul(m[2])), m[3] == "i",
                       std::stod(m[4]), m[5]};
}

void expectMode(const PrintedMode& theirs, const dec::Mode& ours, const std::string& what) {
    EXPECT_EQ(theirs.width, ours.width) << what;
    EXPECT_EQ(theirs.height, ours.height) << what;
    EXPECT_EQ(theirs.interlaced, ours.interlaced) << what;
    // The exact rate of the mode edid-decode found lies within 1 Hz of the
    // nominal one (72.808802 Hz for the mode the standard calls 72 Hz).
    EXPECT_LT(std::fabs(theirs.refreshHz - ours.refreshHz), 1.0) << what << " " << theirs.refreshHz;
}

struct ModeCounts {
    int rangeLimits = 0, established = 0, establishedIII = 0, standard = 0, videoCodes = 0, ycbcr420 = 0;
};

// Range limits, established and standard timings and video codes against
// edid-decode's text of the same bytes; extensions only when it printed them all.
void expectModesAgree(const DecoderText& text, const dec::Decode& d, bool extensions, const std::string& file,
                      ModeCounts& seen) {
    static const std::regex ranges(
        R"(^Monitor ranges \((.*?)\): (\d+)-(\d+) Hz V, (\d+)-(\d+) kHz H(, max dotclock (\d+) MHz)?)");
    static const std::map<std::string, std::string> support = {
        {"GTF", "default GTF"}, {"Bare Limits", "range limits only"}, {"Secondary GTF", "secondary GTF"}, {"CVT", "CVT"}};
    std::vector<std::smatch> limits;
    std::vector<PrintedMode> established, establishedIII, standard;
    for (std::size_t n = 0; n < (extensions ? text.blocks.size() : 1); ++n)
        for (const DecoderText::Section& s : text.blocks[n]) {
            const bool etI = s.name.rfind("Established Timings I & II", 0) == 0;
            const bool st = s.name.rfind("Standard Timings", 0) == 0;
            bool inIII = false, inSti = false;
            for (const std::string& line : s.lines) {
                std::smatch m;
                if (std::regex_search(line, m, ranges)) limits.push_back(m);
                if (line.rfind("Established timings III", 0) == 0 || line.rfind("Standard Timing Identification", 0) == 0) {
                    inIII = line[0] == 'E';
                    inSti = !inIII;
                    continue;
                }
                // A standard timing both CVT and GTF could mean is printed twice:
                // for EDID 1.4 first, then for 1.3.
                if (line.find("(EDID 1.3 source)") != std::string::npos) continue;
                std::optional<PrintedMode> mode = printedMode(line);
                if (!mode || line.rfind("DTD", 0) == 0) {
                    inIII = inSti = false;
                    continue;
                }
                if (etI) established.push_back(*mode);
                else if (st || inSti) standard.push_back(*mode);
                else if (inIII) establishedIII.push_back(*mode);
            }
        }
    ASSERT_EQ(limits.size(), d.rangeLimits.size()) << file;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const dec::RangeLimits& r = d.rangeLimits[i];
        const std::smatch& m = limits[i];
        const std::string kind = m[1];
        const auto known = support.find(kind);
        EXPECT_EQ(known != support.end() ? known->second : "reserved " + kind.substr(kind.find('(') + 1, 4),
                  r.timingSupport) << file;
        EXPECT_EQ(std::stoul(m[2]), r.minVerticalHz) << file;
        EXPECT_EQ(std::stoul(m[3]), r.maxVerticalHz) << file;
        EXPECT_EQ(std::stoul(m[4]), r.minHorizontalKHz) << file;
        EXPECT_EQ(std::stoul(m[5]), r.maxHorizontalKHz) << file;
        EXPECT_EQ(m[7].matched ? std::stoul(m[7]) : 0ul, r.maxPixelClockMHz) << file;
        ++seen.rangeLimits;
    }
    std::vector<dec::Mode> ours[2];
    for (const dec::EstablishedTiming& t : d.establishedTimings) ours[t.iii].push_back(t.mode);
    ASSERT_EQ(established.size(), ours[0].size()) << file;
    for (std::size_t i = 0; i < established.size(); ++i) expectMode(established[i], ours[0][i], file + " ET " + std::to_string(i));
    ASSERT_EQ(establishedIII.size(), ours[1].size()) << file;
    for (std::size_t i = 0; i < establishedIII.size(); ++i)
        expectMode(establishedIII[i], ours[1][i], file + " ET III " + std::to_string(i));
    std::vector<dec::StandardTiming> standardOurs = d.standardTimings;
    if (!extensions) std::erase_if(standardOurs, [](const dec::StandardTiming& t) { return t.block != 0; });
    ASSERT_EQ(standard.size(), standardOurs.size()) << file;
    for (std::size_t i = 0; i < standard.size(); ++i) {
        expectMode(standard[i], standardOurs[i].mode, file + " ST " + std::to_string(i));
        EXPECT_EQ(standard[i].aspect, standardOurs[i].aspectRatio) << file << " ST " << i;
    }
    seen.established += static_cast<int>(ours[0].size());
    seen.establishedIII += static_cast<int>(ours[1].size());
    seen.standard += static_cast<int>(standard.size());
    if (!extensions) return;

    // Video codes, in the order of their blocks.
    static const std::regex vic(R"(^VIC\s+(\d+):)"), unknown(R"(^Unknown \(VIC\s+(\d+)\))");
    std::size_t k = 0;
    for (std::size_t n = 1; n < text.blocks.size(); ++n)
        for (const DecoderText::Section& s : text.blocks[n]) {
            const bool ycbcr420 = s.name.rfind("YCbCr 4:2:0 Video Data Block", 0) == 0;
            if (!ycbcr420 && s.name.rfind("Video Data Block", 0) != 0) continue;
            for (const std::string& line : s.lines) {
                std::smatch m;
                const bool known = std::regex_search(line, m, vic);
                if (!known && !std::regex_search(line, m, unknown)) continue;
                ASSERT_LT(k, d.videoCodes.size()) << file << ": " << line;
                const dec::VideoCode& c = d.videoCodes[k++];
                const std::string what = file + " VIC " + std::string(m[1]);
                EXPECT_EQ(std::stoul(m[1]), c.vic) << what;
                EXPECT_EQ(static_cast<int>(n), c.block) << what;
                EXPECT_EQ(known, c.known) << what;
                EXPECT_EQ(line.find("(native)") != std::string::npos, c.native) << what;
                EXPECT_EQ(ycbcr420, c.ycbcr420Only) << what;
                if (known && c.known) {
                    const PrintedMode mode = *printedMode(line);
                    expectMode(mode, c.mode, what);
                    EXPECT_EQ(mode.aspect, c.aspectRatio) << what;
                }
                ++(ycbcr420 ? seen.ycbcr420 : seen.videoCodes);
            }
        }
    EXPECT_EQ(k, d.videoCodes.size()) << file;
}

TEST(EdidDecodeCorpus, AgreesWithEdidDecode) {
    ASSERT_EQ(std::system("edid-decode --help >/dev/null 2>&1 || test $? -ne 127"), 0)
        << "edid-decode is not installed (scripts/install-deps.sh installs it)";
    const std::vector<nlohmann::json> records = referenceRecords();
    ASSERT_EQ(records.size(), 1465u) << "EDID corpus not found";
    int hdrSeen = 0, colorimetrySeen = 0, luminanceSeen = 0, tilesSeen = 0, depthSeen = 0;
    ModeCounts modes;
    for (const nlohmann::json& ref : records) {
        const std::string file = ref["file"];
        const dec::Decode d = dec::decode(corpusBytes(file));
        const DecoderText text = runDecoder(corpus::path(file));
        ASSERT_FALSE(text.blocks.empty()) << file;

        // The base block's basic parameters.
        std::vector<const DecoderText::Section*> basic = text.sections(0, "Basic Display Parameters");
        ASSERT_EQ(basic.size(), 1u) << file;
        const DecoderText::Section& b = *basic[0];
        std::optional<double> depth = numberAfter(b, "Bits per primary color channel: ");
        EXPECT_EQ(depth.has_value(), d.bitDepth.has_value()) << file;
        if (depth && d.bitDepth) {
            EXPECT_EQ(*depth, *d.bitDepth) << file;
            ++depthSeen;
        }
        if (!d.interface.empty()) {
            const bool undefined = d.interface == "undefined";
            EXPECT_TRUE(hasLine(b, undefined ? "Digital interface is not defined" : d.interface + " interface"))
                << file << " " << d.interface;
        }
        expectNear(numberAfter(b, "Gamma: "), d.gamma, 0.005, file + " gamma");
        EXPECT_EQ(hasLine(b, "Gamma is defined in an extension block"), !d.gamma) << file;
        if (!d.colourFormats.empty()) {
            std::string formats;
            for (const std::string& f : d.colourFormats) formats += (formats.empty() ? "" : ", ") + f;
            EXPECT_TRUE(hasLine(b, "Supported color formats: " + formats)) << file << " " << formats;
        } else {
            static const std::map<std::string, std::string> types = {
                {"monochrome or grayscale", "Monochrome or grayscale display"},
                {"RGB colour", "RGB color display"},
                {"non-RGB colour", "Non-RGB color display"},
                {"undefined", "Undefined display color type"}};
            EXPECT_TRUE(hasLine(b, types.at(d.displayColourType))) << file << " " << d.displayColourType;
        }
        EXPECT_EQ(hasLine(b, "Default (sRGB) color space is primary color space"), d.srgbDefault) << file;

        expectModesAgree(text, d, ref["decoder_status"] == "ok", file, modes);

        // Extension blocks: only those edid-decode printed in full.
        if (ref["decoder_status"] != "ok") continue;
        std::vector<const DecoderText::Section*> hdr, colorimetry, parameters, tiles;
        for (std::size_t n = 1; n < text.blocks.size(); ++n) {
            for (auto* s : text.sections(n, "HDR Static Metadata Data Block")) hdr.push_back(s);
            for (auto* s : text.sections(n, "Colorimetry Data Block")) colorimetry.push_back(s);
            for (auto* s : text.sections(n, "Display Parameters Data Block (0x21)")) parameters.push_back(s);
            for (auto* s : text.sections(n, "Tiled Display Topology Data Block")) tiles.push_back(s);
        }
        ASSERT_EQ(hdr.size(), d.hdr.size()) << file;
        for (std::size_t i = 0; i < hdr.size(); ++i) {
            const dec::HdrStaticMetadata& h = d.hdr[i];
            const std::string what = file + " HDR " + std::to_string(i);
            EXPECT_EQ(hasLine(*hdr[i], "Traditional gamma - SDR luminance range"), h.sdrGamma) << what;
            EXPECT_EQ(hasLine(*hdr[i], "Traditional gamma - HDR luminance range"), h.hdrGamma) << what;
            EXPECT_EQ(hasLine(*hdr[i], "SMPTE ST2084"), h.pq) << what;
            EXPECT_EQ(hasLine(*hdr[i], "Hybrid Log-Gamma"), h.hlg) << what;
            EXPECT_EQ(hasLine(*hdr[i], "Static metadata type 1"), h.staticMetadataType1) << what;
            expectNear(numberAfter(*hdr[i], "Desired content max luminance: ", true), h.maxLuminance, 0.001, what);
            expectNear(numberAfter(*hdr[i], "Desired content max frame-average luminance: ", true),
                       h.maxFrameAverageLuminance, 0.001, what);
            expectNear(numberAfter(*hdr[i], "Desired content min luminance: ", true), h.minLuminance, 0.001, what);
            ++hdrSeen;
        }
        ASSERT_EQ(colorimetry.size(), d.colorimetry.size()) << file;
        for (std::size_t i = 0; i < colorimetry.size(); ++i) {
            std::vector<std::string> names;
            unsigned profiles = 0;
            for (const std::string& line : colorimetry[i]->lines) {
                if (line.size() >= 3 && line.compare(line.size() - 3, 2, "MD") == 0)
                    profiles |= 1u << (line.back() - '0');
                else
                    names.push_back(line);
            }
            EXPECT_EQ(names, d.colorimetry[i].formats) << file;
            EXPECT_EQ(profiles, d.colorimetry[i].metadataProfiles) << file;
            ++colorimetrySeen;
        }
        ASSERT_EQ(parameters.size(), d.displayParameters.size()) << file;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const dec::DisplayParameters& p = d.displayParameters[i];
            const DecoderText::Section& s = *parameters[i];
            expectNear(numberAfter(s, "Native Maximum Luminance (Full Coverage): "), p.maxLuminanceFull, 1e-6, file);
            expectNear(numberAfter(s, "Native Maximum Luminance (10% Rectangular Coverage): "),
                       p.maxLuminance10Percent, 1e-6, file);
            expectNear(numberAfter(s, "Native Minimum Luminance: "), p.minLuminance, 1e-6, file);
            std::optional<double> bits = numberAfter(s, "Native Color Depth: ");
            EXPECT_EQ(bits.has_value(), p.bitDepth.has_value()) << file;
            // edid-decode reads the depth code one step up (code 3 as 12 bpc); the
            // corpus's own base blocks say 10 bpc for code 3 in 21 of 21 panels.
            if (bits && p.bitDepth) EXPECT_EQ(*bits, *p.bitDepth + 2) << file;
            expectNear(numberAfter(s, "Native Gamma EOTF: "), p.gamma, 0.005, file);
            luminanceSeen += p.maxLuminanceFull.has_value();
        }
        ASSERT_EQ(tiles.size(), d.tiles.size()) << file;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const dec::TileTopology& t = d.tiles[i];
            char expected[3][96];
            std::snprintf(expected[0], sizeof expected[0], "Num horizontal tiles: %u Num vertical tiles: %u",
                          t.horizontalTiles, t.verticalTiles);
            std::snprintf(expected[1], sizeof expected[1], "Tile location: %u, %u", t.horizontalLocation,
                          t.verticalLocation);
            std::snprintf(expected[2], sizeof expected[2], "Tile resolution: %ux%u", t.tileWidth, t.tileHeight);
            for (const char* line : expected) EXPECT_TRUE(hasLine(*tiles[i], line)) << file << ": " << line;
            EXPECT_EQ(hasLine(*tiles[i], "Tiled display consists of a single physical display enclosure"),
                      t.singleEnclosure) << file;
            ++tilesSeen;
        }
    }
    // The corpus holds each kind of data the comparison is for.
    EXPECT_GE(depthSeen, 400);
    EXPECT_GE(hdrSeen, 400);
    EXPECT_GE(colorimetrySeen, 400);
    EXPECT_GE(luminanceSeen, 20);
    EXPECT_GE(tilesSeen, 40);
    EXPECT_GE(modes.rangeLimits, 1000);
    EXPECT_GE(modes.established, 10000);
    EXPECT_GE(modes.establishedIII, 5);
    EXPECT_GE(modes.standard, 4000);
    EXPECT_GE(modes.videoCodes, 5000);
    EXPECT_GE(modes.ycbcr420, 30);
}
// What the corpus lacks, in one made-up EDID decoded by edid-decode too:
// every video code of CTA-861's table (two blocks of video data blocks and a
// YCbCr 4:2:0 one), every Established Timings III bit, standard timing
// identifiers, range limits past 255 (EDID 1.4 offsets) and a Video Timing
// Block with a detailed timing and standard timings.
TEST(EdidDecode, ModesTheCorpusLacksAgreeWithEdidDecode) {
    ASSERT_EQ(std::system("edid-decode --help >/dev/null 2>&1 || test $? -ne 127"), 0)
        << "edid-decode is not installed (scripts/install-deps.sh installs it)";
    edid_bytes::Edid base;
    base.set(0x23, 0xFF).set(0x24, 0xFF).set(0x25, 0x80);
    const std::uint8_t standard[16] = {0xD1, 0xC0, 0x81, 0x80, 0x61, 0x4C, 0xA9, 0x40,
                                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    for (std::size_t i = 0; i < 16; ++i) base.set(0x26 + i, standard[i]);
    base.timing(0, 1920, 1080).set(0x36 + 3, 0x18).set(0x36 + 6, 0x2D);  // some blanking
    // Range limits: the vertical maximum and both horizontal rates 255 up.
    const std::uint8_t limits[18] = {0, 0, 0, 0xFD, 0x0E, 24, 45, 10, 50, 110, 0x01, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    const std::uint8_t iii[18] = {0, 0, 0, 0xF7, 0, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0};
    const std::uint8_t sti[18] = {0, 0, 0, 0xFA, 0, 0x45, 0x40, 0x31, 0x59, 0xD1, 0xFC, 0xB3, 0x00, 0x01, 0x01, 0x01, 0x01, 0x0A};
    for (std::size_t i = 0; i < 18; ++i) base.set(0x48 + i, limits[i]).set(0x5A + i, iii[i]).set(0x6C + i, sti[i]);
    base.set(126, 3);

    // Video data blocks of at most 31 codes; VIC 4 and 16 marked native.
    auto cta = [](const std::vector<std::vector<std::uint8_t>>& blocks) {
        Bytes payload = {0x03, 0x00, 0x00};
        for (const auto& svds : blocks) {
            const bool ycbcr420 = svds.front() == 0x0E;
            payload.push_back(static_cast<std::uint8_t>((ycbcr420 ? 7 : 2) << 5 | svds.size()));
            payload.insert(payload.end(), svds.begin(), svds.end());
        }
        payload[1] = static_cast<std::uint8_t>(payload.size() + 1);  // no detailed timings after them
        return extension(0x02, payload);
    };
    auto codes = [](unsigned first, unsigned last) {
        std::vector<std::uint8_t> svds;
        for (unsigned v = first; v <= last; ++v)
            svds.push_back(static_cast<std::uint8_t>(v == 4 || v == 16 ? v | 0x80 : v));
        return svds;
    };
    std::vector<std::uint8_t> ycbcr420 = {0x0E, 96, 97, 219};
    const Bytes first = cta({codes(1, 31), codes(32, 62), codes(63, 93), codes(94, 118)});
    const Bytes second = cta({codes(119, 127), codes(193, 219), ycbcr420});
    // A Video Timing Block: one detailed timing, no CVT descriptor, three standard timings.
    Bytes vtb(128, 0);
    const std::uint8_t vtbHead[5] = {0x10, 0x01, 1, 0, 3};
    const std::uint8_t dtd[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                  0x2C, 0x45, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x1E};
    const std::uint8_t vtbStandard[6] = {0x81, 0xC0, 0x95, 0x00, 0x61, 0x40};
    std::copy(std::begin(vtbHead), std::end(vtbHead), vtb.begin());
    std::copy(std::begin(dtd), std::end(dtd), vtb.begin() + 5);
    std::copy(std::begin(vtbStandard), std::end(vtbStandard), vtb.begin() + 23);
    edid_bytes::fixChecksum(vtb);
    const Bytes bytes = base.append(vtb).append(first).append(second).seal();

    const dec::Decode d = dec::decode(bytes);
    ASSERT_EQ(d.videoCodes.size(), 127u + 27u + 3u);
    EXPECT_TRUE(std::all_of(d.videoCodes.begin(), d.videoCodes.end(), [](const dec::VideoCode& c) { return c.known; }));
    ASSERT_EQ(d.establishedTimings.size(), 17u + 44u);
    ASSERT_EQ(d.standardTimings.size(), 4u + 4u + 3u);
    ASSERT_EQ(d.rangeLimits.size(), 1u);
    EXPECT_EQ(d.rangeLimits[0].maxVerticalHz, 300u);
    EXPECT_EQ(d.rangeLimits[0].minHorizontalKHz, 265u);
    ASSERT_EQ(timingsFrom(d, dec::TimingSource::VtbDetailed).size(), 1u);
    EXPECT_EQ(timingsFrom(d, dec::TimingSource::VtbDetailed)[0].block, 1);

    const std::string path = ::testing::TempDir() + "modes-edid.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const DecoderText text = runDecoder(path);
    std::remove(path.c_str());
    ModeCounts seen;
    expectModesAgree(text, d, true, "made-up EDID", seen);
    EXPECT_EQ(seen.videoCodes, 154);
    EXPECT_EQ(seen.ycbcr420, 3);
    EXPECT_EQ(seen.establishedIII, 44);
    EXPECT_EQ(seen.standard, 11);
    EXPECT_EQ(seen.rangeLimits, 1);
}
#endif

}  // namespace
