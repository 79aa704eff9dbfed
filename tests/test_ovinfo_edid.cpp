// ovinfo edid, run in-process: the library's record and the calibration
// decode side by side, input of any size refused once it cannot be an EDID,
// and hex dumps whose blocks stand apart.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <streambuf>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corpus.h"
#include "ovinfo.h"

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

struct Result {
    int exit;
    std::string out;
    std::string err;
};

Result runWith(std::istream& in, std::vector<std::string> args) {
    std::ostringstream out, err;
    int exit = ovinfo::run(args, {in, out, err});
    return {exit, out.str(), err.str()};
}

Result runTool(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    return runWith(in, std::move(args));
}

std::string corpusFile(const char* name) { return corpus::path(name); }

// Never empty: a missing file fails the test (corpus::bytes throws).
Bytes readBytes(const std::string& path) { return corpus::bytes(path); }

std::string hexBlocks(const Bytes& bytes, const char* between) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", bytes[i]);
        text += h;
        text += i % 16 == 15 ? "\n" : " ";
        if (i % 128 == 127 && i + 1 < bytes.size()) text += between;
    }
    return text;
}

// A stream of one byte repeated without end, counting what is taken from it.
class EndlessBuffer : public std::streambuf {
public:
    explicit EndlessBuffer(char fill) { chunk_.assign(4096, fill); }
    std::size_t taken = 0;

protected:
    int_type underflow() override {
        if (taken > (64u << 20)) return traits_type::eof();  // a guard for a reader that never stops
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        taken += chunk_.size();
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string chunk_;
};

// Each case is one the decode answers from the bytes where the library's
// record, shown under its own heading, answers otherwise. The expected
// values are the reference decoder's.
TEST(OvinfoEdidDecode, JsonShowsWhatCalibrationNeedsBesideTheRecord) {
    struct Case {
        const char* file;
        const char* pointer;  // into the file's report
        nlohmann::json expected;
    } cases[] = {
        // An interlaced native timing: the frame's lines, not a field's 540.
        {"bin/lhw-GRU4448-598931EAB4CC.bin", "/preferredResolution/height", 540},
        {"bin/lhw-GRU4448-598931EAB4CC.bin", "/decode/nativeTiming/height", 1080},
        {"bin/lhw-GRU4448-598931EAB4CC.bin", "/decode/nativeTiming/interlaced", true},
        // A native timing only in DisplayID 2.0 Type VII.
        {"bin/lhw-EDO0142-0ACCD0846125.bin", "/preferredResolution/width", 0},
        {"bin/lhw-EDO0142-0ACCD0846125.bin", "/decode/nativeTiming/width", 2880},
        {"bin/lhw-EDO0142-0ACCD0846125.bin", "/decode/nativeTiming/source", "DisplayID Type VII timing"},
        // ... and in DisplayID 1.x Type I.
        {"bin/edd-apple-xdr-5k-tile1.bin", "/decode/nativeTiming/height", 2880},
        // Descriptor slots of 01 bytes: no 1 x 1 timing.
        {"bin/lhw-CPQ0130-8E15A2BB0D49.bin", "/preferredResolution/width", 1},
        {"bin/lhw-CPQ0130-8E15A2BB0D49.bin", "/decode/nativeTiming", nullptr},
        // An aspect ratio, where the record reads 790 x 0 mm.
        {"bin/lhw-LGD0497-C5BFD39880BB.bin", "/screenSizeMm/height", 0.0},
        {"bin/lhw-LGD0497-C5BFD39880BB.bin", "/decode/screenSize/kind", "landscape aspect ratio"},
        {"bin/lhw-LGD0497-C5BFD39880BB.bin", "/decode/screenSize/aspectRatio", 1.78},
        // The panel's part number in a 0xFE text.
        {"bin/bhw-BOE0AC1-C5533916D1C8.bin", "/decode/alphanumericTexts/1", "NE160QDM-NY2"},
        // HDR, colorimetry, DisplayID luminance, tiles, checksums.
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/hdrStaticMetadata/0/pq", true},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/colorimetry/0/formats/2", "BT2020RGB"},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/nativeTiming/refreshHz", 59.998875},
        {"bin/lhw-AUO2892-B7B1165899DD.bin", "/decode/displayParameters/0/maxLuminanceFull", 400.0},
        {"bin/lhw-AUO2892-B7B1165899DD.bin", "/decode/displayParameters/0/minLuminance", 0.329834},
        {"bin/edd-acer-xv273k-dp1-tile0.bin", "/decode/tiles/0/tiles/horizontal", 2},
        {"bin/edd-acer-xv273k-dp1-tile0.bin", "/decode/tiles/0/tileSize/width", 1920},
        {"bad/lhw-ACB049B-690FBA877DE8.bin", "/decode/blocks/1/checksumOk", false},
        {"bad/lhw-ACB049B-690FBA877DE8.bin", "/decode/blocks/1/checksumExpected", 0x7f},
        // The refresh range, the listed modes, the video codes and a Video
        // Timing Block's detailed timing.
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/rangeLimits/0/maxVerticalHz", 144},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/rangeLimits/0/timingSupport", "range limits only"},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/establishedTimings/14/height", 870},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/standardTimings/1/width", 1680},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/videoCodes/5/interlaced", true},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/videoCodes/15/vic", 97},
        {"bin/lhw-BDS4500-34CC9E5E8B2D.bin", "/decode/timings/1/source", "Video Timing Block detailed timing"},
        {"bin/lhw-BDS4500-34CC9E5E8B2D.bin", "/decode/timings/1/height", 2048},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/extensions/announced", 2},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/decode/edidVersion", "1.4"},
        {"bin/bhw-ACR078B-214972A03DE2.bin", "/version", ovinfo::kJsonVersion},
    };
    for (const Case& c : cases) {
        Result r = runTool({"--json", "edid", corpusFile(c.file)});
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << c.file << ": " << r.err;
        const nlohmann::json got = nlohmann::json::parse(r.out)[0].at(nlohmann::json::json_pointer(c.pointer));
        if (c.expected.is_number_float())
            EXPECT_NEAR(got.get<double>(), c.expected.get<double>(), 5e-6) << c.file << " " << c.pointer;
        else
            EXPECT_EQ(got, c.expected) << c.file << " " << c.pointer;
    }
}

TEST(OvinfoEdidDecode, TextHasTheRecordAndTheDecodeUnderTheirOwnHeadings) {
    Result r = runTool({"edid", corpusFile("bin/lhw-GRU4448-598931EAB4CC.bin")});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    const std::size_t record = r.out.find("\n  Library record\n");
    const std::size_t decode = r.out.find("\n  Calibration decode\n");
    ASSERT_NE(record, std::string::npos) << r.out;
    ASSERT_NE(decode, std::string::npos) << r.out;
    EXPECT_LT(record, decode);
    EXPECT_THAT(r.out.substr(record, decode - record), HasSubstr("preferred resolution  1920 x 540"));
    EXPECT_THAT(r.out.substr(decode), HasSubstr("native timing         1920 x 1080i at 50.000 Hz"));
}

// Input that cannot be an EDID ends the reading at once: binary after one
// byte more than 256 blocks, text after one character more than their
// widest hex dump, unless the dump has ended by then.
TEST(OvinfoEdidInput, InputLargerThanAnEdidCanBeIsRefusedWithoutReadingOn) {
    struct Case {
        const char* name;
        char fill;
        std::size_t mostTaken;
    } endless[] = {
        {"zero bytes", '\0', ovinfo::kMaxEdidBytes + 1 + 8192},
        {"hex text", '0', ovinfo::kMaxEdidText + 1 + 8192},
    };
    for (const Case& c : endless) {
        EndlessBuffer buffer(c.fill);
        std::istream in(&buffer);
        Result r = runWith(in, {"edid", "-"});
        EXPECT_EQ(r.exit, ovinfo::kExitFailed) << c.name;
        EXPECT_THAT(r.err, HasSubstr("larger than an EDID can be")) << c.name;
        EXPECT_LE(buffer.taken, c.mostTaken) << c.name;
    }
#ifndef _WIN32
    Result zero = runTool({"edid", "/dev/zero"});
    EXPECT_EQ(zero.exit, ovinfo::kExitFailed);
    EXPECT_THAT(zero.err, HasSubstr("/dev/zero: larger than an EDID can be"));
#endif

    // 256 blocks are an EDID; one byte or one block more is not, as binary or as text.
    Bytes largest = readBytes(corpusFile("bin/bhw-ACR078B-214972A03DE2.bin"));
    largest.resize(ovinfo::kMaxEdidBytes, 0);
    Result fits = runTool({"--json", "edid", "-"}, std::string(largest.begin(), largest.end()));
    EXPECT_EQ(fits.exit, ovinfo::kExitOk) << fits.err;
    Bytes larger = largest;
    larger.push_back(0);
    EXPECT_THAT(runTool({"edid", "-"}, std::string(larger.begin(), larger.end())).err,
                HasSubstr("larger than an EDID can be"));
    larger.resize(ovinfo::kMaxEdidBytes + 128, 0);
    EXPECT_THAT(runTool({"edid", "-"}, hexBlocks(larger, "")).err, HasSubstr("larger than an EDID can be"));
}

TEST(OvinfoEdidInput, AHexDumpEndedBeforeTheLimitIsReadWhateverFollows) {
    // An EDID decoder's output: the dump, then pages of decoded text.
    const Bytes bytes = readBytes(corpusFile("bin/bhw-ACR078B-214972A03DE2.bin"));
    std::string text = "edid-decode (hex):\n\n" + hexBlocks(bytes, "\n") + "\n----------------\n\n";
    while (text.size() <= ovinfo::kMaxEdidText) text += "    DTD 1:  3440x1440   59.998875 Hz  43:18  88.822 kHz\n";
    Result r = runTool({"--json", "edid", "-"}, text);
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["byteSize"], bytes.size());
}

// Blank lines between blocks (an EDID decoder's hex form) keep every block;
// after a blank line, a new base block is another EDID and is not read.
TEST(OvinfoEdidInput, HexDumpBlocksApartAreOneEdid) {
    const Bytes bytes = readBytes(corpusFile("bin/bhw-ACR078B-214972A03DE2.bin"));
    const Bytes base(bytes.begin(), bytes.begin() + 128);
    struct Case {
        const char* name;
        std::string text;
        std::size_t size;
    } cases[] = {
        {"decoder output", "edid-decode (hex):\n\n" + hexBlocks(bytes, "\n") + "\n----------------\n\nBlock 0\n",
         bytes.size()},
        {"bare blocks", hexBlocks(bytes, "\n\n"), bytes.size()},
        {"two EDIDs", hexBlocks(base, "") + "\n" + hexBlocks(bytes, "\n"), 128},
    };
    for (const Case& c : cases) {
        Result r = runTool({"--json", "edid", "-"}, c.text);
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << c.name << ": " << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)[0]["byteSize"], c.size) << c.name;
    }
}

// --save writes the raw bytes of a screen's EDID, or of a hex dump, to a
// file or to standard output, and decodes nothing.
TEST(OvinfoEdidSave, WritesTheRawBytes) {
    const std::string source = OV_SOURCE_DIR;
    const std::string machine = source + "/examples/machines/two-monitors.json";
    const Bytes nec = readBytes(source + "/examples/edid/nec-pa272w.bin");  // the machine's screen 0
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ovinfo-test-save";
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "screen0.bin").string();

    Result saved = runTool({"--machine", machine, "--screen", "0", "edid", "--save", out});
    ASSERT_EQ(saved.exit, ovinfo::kExitOk) << saved.err;
    EXPECT_EQ(saved.out, "screen 0 (\\\\.\\DISPLAY1): 256 bytes written to " + out + "\n");
    EXPECT_EQ(readBytes(out), nec);

    Result piped = runTool({"edid", "-", "--save=-"}, hexBlocks(nec, "\n"));
    ASSERT_EQ(piped.exit, ovinfo::kExitOk) << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), nec);

    // Nothing is written of what is no EDID.
    std::filesystem::remove(out);
    Result bad = runTool({"edid", "-", "--save", out}, "00 ff ff\n");
    EXPECT_EQ(bad.exit, ovinfo::kExitFailed);
    EXPECT_THAT(bad.err, HasSubstr("too short: 3 bytes"));
    EXPECT_FALSE(std::filesystem::exists(out));
    Result unwritable = runTool({"--machine", machine, "--screen", "0", "edid", "--save", (dir / "no" / "x.bin").string()});
    EXPECT_EQ(unwritable.exit, ovinfo::kExitInput);
    EXPECT_THAT(unwritable.err, HasSubstr("x.bin: cannot be written (No such file or directory)"));
    std::filesystem::remove_all(dir);
}

}  // namespace
