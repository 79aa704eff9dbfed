// ovinfo, run in-process: EDID input formats and messages, the colour
// commands against a simulated machine, usage errors and exit codes.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corpus.h"
#include "icc_profiles.h"
#include "ovinfo.h"
#include "ovinfo_runner.h"
#include "platform/sim/sim_machine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

using Result = ov::test::OvinfoResult;
using ov::test::OvinfoFiles;

// The tool runs inside the test process, so its exit code and both output streams come back as
// values of the Result. The input string stands in for standard input and may hold zero bytes,
// which lets binary EDIDs go through it.
Result runTool(const std::vector<std::string>& args, const std::string& input = "") {
    return ov::test::runOvinfo(args, input);
}

// A 384-byte corpus EDID whose last block ends in runs of zero lines, so
// that hexdump -C collapses some of them.
const fs::path kSample = fs::path(corpus::path("bin/bhw-ACR078B-214972A03DE2.bin"));

// The buffer holds two digits and the terminator with one byte to spare, so callers pass byte
// values: 10 gives "0a" and 255 gives "ff".
std::string hex2(unsigned v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02x", v);
    return t;
}

// The sample in the forms EDID and hex tools print.
std::string plainDump(const std::vector<std::uint8_t>& b) {
    // Sixteen bytes make a row of exactly 48 characters, three for each byte with its separator.
    // FaultsOfTheDumpNameTheirLine cuts the dump at multiples of 48 and counts rows by this
    // layout.
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) s += hex2(b[i]) + (i % 16 == 15 ? "\n" : " ");
    return s;
}
std::string xrandrDump(const std::vector<std::uint8_t>& b) {
    // The digits run together without spaces here, 32 to a row, and each row is indented by two
    // tabs.
    std::string s = "DP-1 connected primary 3440x1440+0+0\n\tEDID:\n";
    for (std::size_t i = 0; i < b.size(); ++i) s += (i % 16 == 0 ? "\t\t" : "") + hex2(b[i]) + (i % 16 == 15 ? "\n" : "");
    // What follows the bytes is bait: a property value indented like the hex rows, and the start
    // of a second output's EDID. A reader that does not stop at the end of the first dump would
    // return more than the bytes of b.
    return s + "\tBorderDimensions: 4\n\t\tsupported: 4\nHDMI-1 connected\n\tEDID:\n\t\t00ffffffffffff00\n";
}
std::string xxdDump(const std::vector<std::uint8_t>& b) {
    std::string s;
    // The inner loop reads 16 bytes without checking the end, so the size has to be a multiple of
    // 16. The 384 bytes of the sample make 24 rows.
    for (std::size_t i = 0; i < b.size(); i += 16) {
        char off[32];
        std::snprintf(off, sizeof off, "%08zx:", i);
        s += off;
        std::string text;
        for (std::size_t k = i; k < i + 16; ++k) {
            // A space goes before every second byte, which prints the bytes in groups of four
            // digits, as in "00000000: 00ff ffff".
            if ((k - i) % 2 == 0) s += ' ';
            s += hex2(b[k]);
            // The text column shows printable ASCII as itself and the rest as dots. Its characters
            // can look like hex digits, so the reader must tell this column from the bytes by the
            // two spaces before it.
            text += b[k] >= 0x20 && b[k] < 0x7F ? static_cast<char>(b[k]) : '.';
        }
        s += "  " + text + "\n";
    }
    return s;
}
std::string hexdumpC(const std::vector<std::uint8_t>& b) {
    // previous starts empty and a row's hex never is, so the first row is printed in full and has
    // no star before it.
    std::string s, previous;
    bool starred = false;
    for (std::size_t i = 0; i < b.size(); i += 16) {
        std::string hex;
        // The wider gap after the eighth byte splits a row into two halves, as hexdump -C prints
        // it.
        for (std::size_t k = i; k < i + 16; ++k) hex += hex2(b[k]) + (k - i == 7 ? "  " : " ");
        // A run of equal rows is printed once, followed by a single star however long the run is.
        // With four equal rows the output has the first row and one "*", and the reader has to
        // restore the other three from the next offset.
        if (hex == previous) {
            if (!starred) s += "*\n";
            starred = true;
            continue;
        }
        // A differing row ends the run, so a later run gets a star of its own.
        starred = false;
        previous = hex;
        char off[32];
        std::snprintf(off, sizeof off, "%08zx  ", i);
        s += off + hex + " |................|\n";
    }
    // The closing line holds the total size, 00000180 for 384 bytes. When the dump ends in a
    // collapsed run, this offset alone tells how many rows the last star stands for.
    char end[32];
    std::snprintf(end, sizeof end, "%08zx\n", b.size());
    return s + end;
}
std::string cArray(const std::vector<std::uint8_t>& b) {
    std::string s = "static const unsigned char edid[] = {\n";
    // Twelve bytes go on a line here, not sixteen, so a reader that counts on 16-byte rows would
    // fail on this form.
    for (std::size_t i = 0; i < b.size(); ++i) s += "0x" + hex2(b[i]) + (i % 12 == 11 ? ",\n" : ", ");
    return s + "};\n";
}
std::string decoderOutput(const std::vector<std::uint8_t>& b) {
    // The dump comes first; the decoded text after it holds hex-looking
    // numbers that must not be read.
    return "edid-decode (hex):\n\n" + plainDump(b) +
           "\n----------------\n\nBlock 0, Base EDID:\n  Checksum: 0xb2\n  00 11 22\n";
}

TEST(OvinfoHexDump, EveryFormatGivesTheFileBytes) {
    const std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    // 384 bytes are three EDID blocks of 128. The row and line numbers expected in these tests
    // depend on this size.
    ASSERT_EQ(bytes.size(), 384u);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", plainDump(bytes)},         {"xrandr --verbose", xrandrDump(bytes)},
        {"xxd", xxdDump(bytes)},             {"hexdump -C", hexdumpC(bytes)},
        {"C array", cArray(bytes)},          {"decoder output", decoderOutput(bytes)},
        {"CRLF", [&] {
             // The same plain dump with each line end turned into a carriage return and a line
             // feed; the extra character must not spoil the last byte of a row.
             std::string s = plainDump(bytes), r;
             for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return r;
         }()},
    };
    ASSERT_THAT(hexdumpC(bytes), HasSubstr("*\n")) << "the sample must exercise collapsed lines";
    for (const Case& c : cases) {
        // The string is made anew for each case, so that a message left by one format cannot be
        // taken for one of the next.
        std::string error;
        EXPECT_EQ(ovinfo::edidBytesOf(c.text, error), bytes) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
}

TEST(OvinfoHexDump, BinaryIsTakenAsItIsAndTextWithoutHexIsRefused) {
    const std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    std::string error;
    // The string is built from the byte range and not from a C string, because an EDID starts with
    // a zero byte and would otherwise come out empty.
    EXPECT_EQ(ovinfo::edidBytesOf(std::string(bytes.begin(), bytes.end()), error), bytes);
    EXPECT_EQ(error, "");
    // The digits in this text are there on purpose: single numbers between words must not be taken
    // for the bytes of a dump. An empty result together with a message is how a refusal shows.
    EXPECT_TRUE(ovinfo::edidBytesOf("Screen 0: minimum 8 x 8\nno dump here\n", error).empty());
    EXPECT_THAT(error, HasSubstr("no hex dump"));
}

// The text with line index (from 0) replaced; with insert, a line put
// before it.
std::string withLine(const std::string& text, std::size_t index, const std::string& line, bool insert = false) {
    std::istringstream in(text);
    std::string out, current;
    for (std::size_t n = 0; std::getline(in, current); ++n) {
        if (n == index) {
            out += line + "\n";
            // When replacing, the old line is skipped here; when inserting, control goes on and
            // the old line is written after the new one.
            if (!insert) continue;
        }
        out += current + "\n";
    }
    return out;
}

// A fault of the dump is refused naming its line, where it was read as a
// short or badly headed EDID or ended the tool with an exception; a
// byte-order mark before a dump is skipped.
TEST(OvinfoHexDump, FaultsOfTheDumpNameTheirLine) {
    const std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    const std::string plain = plainDump(bytes), xxd = xxdDump(bytes), hexdump = hexdumpC(bytes);
    // The search starts one character before the final line feed, so it finds the line feed that
    // ends the row before, and the rest is the closing offset line. Starting at the very end would
    // give an empty string.
    const std::string lastLine = hexdump.substr(hexdump.rfind('\n', hexdump.size() - 2) + 1);
    // 0x180 is 384. The case below that swaps the closing offset cuts off exactly this text, so it
    // has to be the closing line and nothing else.
    ASSERT_EQ(lastLine, "00000180\n");
    // The byte counts in the messages follow from the rows: a line put at index 4 has 4 * 16 = 64
    // bytes before it, within block 0, and one at index 9 has 9 * 16 = 144, which is past byte 128
    // and so within block 1. The limit of 32768 bytes is 256 blocks of 128.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"an offset of 18 digits", withLine(xxd, 2, "1ffffffffffffffff0: " + xxd.substr(xxd.find(' ', 40 * 2 + 10))),
         "line 3: the offset 1ffffffffffffffff0 lies past the largest EDID (32768 bytes)"},
        // hexdump -C would repeat the line before the * up to it: 4 GB.
        {"a closing offset past the largest EDID", hexdump.substr(0, hexdump.size() - lastLine.size()) + "ffffffff\n",
         "line 23: the offset ffffffff lies past the largest EDID (32768 bytes)"},
        {"an odd token among the bytes", withLine(plain, 1, "01 02 03 0 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"),
         "line 2: \"0\" has an odd number of hex digits; a byte takes two"},
        {"a line that starts with an odd token", withLine(plain, 4, "abc 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"),
         "line 5: \"abc\" has an odd number of hex digits"},
        {"a stray line inside a block", withLine(plain, 4, "pasted by mistake", true),
         "line 5: \"pasted by mistake\" is no line of hex bytes, yet the dump goes on after it (64 bytes before it, "
         "within block 0)"},
        {"a stray line inside an extension", withLine(plain, 9, "Block 1:", true),
         "line 10: \"Block 1:\" is no line of hex bytes, yet the dump goes on after it (144 bytes before it, within "
         "block 1)"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A fault gives no bytes at all, not those read up to the faulty line, so a caller cannot
        // go on with half an EDID.
        EXPECT_TRUE(ovinfo::edidBytesOf(c.text, error).empty()) << c.name;
        EXPECT_THAT(error, HasSubstr(std::string("malformed hex dump: ") + c.message)) << c.name;
    }
    // A dump cut short with nothing after it is an EDID too short, not a fault of the dump.
    std::string error;
    // Four rows of 48 characters hold 64 bytes. The closing words are no hex line either, but no
    // dump follows them, and that is what sets this case apart from the stray lines above: the 64
    // bytes are returned without a message.
    EXPECT_EQ(ovinfo::edidBytesOf(plain.substr(0, 4 * 48) + "the end\n", error).size(), 64u);
    EXPECT_EQ(error, "");
    // The three bytes EF BB BF are the UTF-8 byte-order mark. It sits right before the first
    // token, so it must be skipped whether that token is a byte, as in the plain dump, or an
    // offset.
    for (const std::string& text : {plain, xxd, hexdump}) {
        EXPECT_EQ(ovinfo::edidBytesOf("\xEF\xBB\xBF" + text, error), bytes);
        EXPECT_EQ(error, "");
    }
}

TEST_F(OvinfoFiles, EdidCommandNamesTheLineOfAFaultAndSkipsAByteOrderMark) {
    const std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    const std::string xxd = xxdDump(bytes);
    // Eighteen digits do not fit a 64-bit number, which holds sixteen, so the offset has to be
    // refused without being converted first. The file itself could be read, hence kExitFailed and
    // not kExitInput.
    Result offset = runTool({"edid", write("offset.txt", withLine(xxd, 2, "ffffffffffffffffff: 00ff"))});
    EXPECT_EQ(offset.exit, ovinfo::kExitFailed);
    EXPECT_THAT(offset.err, HasSubstr("offset.txt: malformed hex dump: line 3: the offset ffffffffffffffffff"));
    Result marked = runTool({"--json", "edid", write("bom.txt", "\xEF\xBB\xBF" + xxd)});
    ASSERT_EQ(marked.exit, ovinfo::kExitOk) << marked.err;
    // The edid command prints an array with an element for each EDID, even when there is a single
    // one.
    EXPECT_EQ(nlohmann::json::parse(marked.out)[0]["byteSize"], 384);
}

// Wherever ovinfo reads or writes a file, a directory is refused as one,
// with exit code 3.
TEST_F(OvinfoFiles, ADirectoryIsRefusedAsOneWhereverAFileIsUsed) {
    const std::string d = dir_.string();
    const std::string machine = (fs::path(OV_SOURCE_DIR) / "examples" / "machines" / "two-monitors.json").string();
    // The list covers reading and writing alike: edid --save and dump-machine would write to the
    // path, the others read from it. The commands that need a screen get a valid machine file, so
    // that the directory is the one thing wrong with them.
    const std::vector<std::string> cases[] = {
        {"edid", d},
        {"--machine", d},
        {"--machine", machine, "gamma", "set", "--file", d},
        {"--machine", machine, "gamma", "load", d},
        {"--machine", machine, "gamma", "verify", d},
        {"--machine", machine, "profile", "set", d},
        {"--machine", machine, "profile", "install", d},
        {"--machine", machine, "--screen", "0", "edid", "--save", d},
        {"dump-machine", d},
    };
    for (const std::vector<std::string>& args : cases) {
        // The arguments are joined just to name the failing case in the output.
        std::string line;
        for (const std::string& a : args) line += a + " ";
        Result r = runTool(args);
        EXPECT_EQ(r.exit, ovinfo::kExitInput) << line << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(d + ": ")) << line;
        EXPECT_THAT(r.err, HasSubstr("Is a directory")) << line;
    }
}

TEST(OvinfoEdid, ReasonsForRejectedBytes) {
    std::vector<std::uint8_t> good = corpus::bytes(kSample);
    // One byte less than a block, the closest a size can come to being accepted.
    std::vector<std::uint8_t> shortened(good.begin(), good.begin() + 127);
    std::vector<std::uint8_t> header = good;
    // Byte 3 of the fixed header 00 ff ff ff ff ff ff 00 changes. This also puts the sum of the
    // block off by one, so the expected message shows that the header is judged before the
    // checksum.
    header[3] = 0xFE;
    std::vector<std::uint8_t> checksum = good;
    // Byte 127 is the last of the base block and makes its 128 bytes sum to 0 modulo 256. The cast
    // lets 255 wrap to 0, so the sum is off by one whatever the value was.
    checksum[127] = static_cast<std::uint8_t>(checksum[127] + 1);
    std::vector<std::uint8_t> extension = good;
    // Byte 200 lies in the second block, which spans bytes 128 to 255. Flipping one bit leaves the
    // base block and its checksum as they were.
    extension[200] ^= 0x40;  // only the extension's checksum breaks

    EXPECT_THAT(ovinfo::whyInvalid({}), HasSubstr("too short: 0 bytes"));
    EXPECT_THAT(ovinfo::whyInvalid(shortened), HasSubstr("too short: 127 bytes"));
    EXPECT_THAT(ovinfo::whyInvalid(header), HasSubstr("wrong header: bytes 0-7 are 00 ff ff fe"));
    EXPECT_THAT(ovinfo::whyInvalid(checksum), HasSubstr("wrong checksum"));
    EXPECT_EQ(ovinfo::whyInvalid(good), "");
    EXPECT_EQ(ovinfo::whyInvalid(extension), "") << "the library ignores extension checksums";
}

TEST_F(OvinfoFiles, EdidCommandReportsEachFileAndExitsByTheWorstOne) {
    std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    std::string good = write("good.txt", xxdDump(bytes));
    // A hundred bytes of value 1 are no text, so they are taken as binary and fail by their
    // length, not for lack of a hex dump.
    std::string bad = write("bad.bin", std::string(100, '\x01'));

    Result ok = runTool({"edid", good});
    EXPECT_EQ(ok.exit, ovinfo::kExitOk) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("\"XZ342CK\""));
    EXPECT_THAT(ok.out, HasSubstr("3440 x 1440"));
    EXPECT_THAT(ok.out, HasSubstr("week 34 of 2020"));

    // The bad file comes first, so the test would notice if the tool stopped at the first failure
    // or returned the result of the last file.
    Result mixed = runTool({"edid", bad, good});
    EXPECT_EQ(mixed.exit, ovinfo::kExitFailed);
    EXPECT_THAT(mixed.err, HasSubstr("bad.bin: too short: 100 bytes"));
    EXPECT_THAT(mixed.out, HasSubstr("XZ342CK")) << "the valid file is still decoded";

    // A file that cannot be opened gives kExitInput, unlike one that is read and found invalid,
    // which gives kExitFailed.
    Result missing = runTool({"edid", (dir_ / "absent.bin").string()});
    EXPECT_EQ(missing.exit, ovinfo::kExitInput);
    EXPECT_THAT(missing.err, HasSubstr("absent.bin: cannot be read: No such file or directory")) << "the system's reason";

    Result none = runTool({"edid"});
    EXPECT_EQ(none.exit, ovinfo::kExitUsage);

    // A wrong extension checksum is worth a note, not a rejection.
    std::vector<std::uint8_t> extension = bytes;
    // The same change as in ReasonsForRejectedBytes: the first extension block no longer sums to
    // 0, while the base block stays valid.
    extension[200] ^= 0x40;
    Result noted = runTool({"--json", "edid", write("ext.bin", std::string(extension.begin(), extension.end()))});
    EXPECT_EQ(noted.exit, ovinfo::kExitOk) << noted.err;
    EXPECT_THAT(noted.out, HasSubstr("extension block 1 has a wrong checksum"));
}

TEST(OvinfoEdid, StandardInputAcceptsBinary) {
    std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    // The operand "-" stands for standard input. The bytes pass through as they are, zero bytes
    // included, and the output uses a fixed name in place of a path.
    Result r = runTool({"--json", "edid", "-"}, std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc[0]["file"], "(standard input)");
    EXPECT_EQ(doc[0]["byteSize"], 384);
}

// The JSON fields against the reference values of an independent decoder.
TEST(OvinfoEdid, JsonAgreesWithTheReferenceDecoder) {
    std::ifstream reference(corpus::path("reference.jsonl"));
    ASSERT_TRUE(reference) << "EDID corpus not found";
    int compared = 0;
    std::string line;
    // The reference holds one JSON object per line. n counts the lines that are skipped too, so
    // the lines taken are 0, 97, 194 and so on.
    for (int n = 0; std::getline(reference, line); ++n) {
        if (n % 97 != 0) continue;  // a spread of the corpus keeps this quick
        auto ref = nlohmann::json::parse(line);
        std::string path = corpus::path(ref["file"].get<std::string>());
        Result r = runTool({"--json", "edid", path});
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << path << ": " << r.err;
        auto got = nlohmann::json::parse(r.out)[0];
        EXPECT_EQ(got["manufacturer"], ref["manufacturer"]) << path;
        EXPECT_EQ(got["productId"], ref["product_code"]) << path;
        EXPECT_EQ(got["byteSize"], ref["length"]) << path;
        // The bytes come as a hex string of two digits each, so a 256-byte EDID gives 512
        // characters.
        EXPECT_EQ(got["bytes"].get<std::string>().size(), 2 * ref["length"].get<std::size_t>()) << path;
        // 16843009 is 0x01010101. An entry without a serial number is left out as well, since
        // there is no value to compare.
        if (!ref["serial_id"].is_null() && ref["serial_id"] != 16843009)  // 01010101 reads as 0 here
            EXPECT_EQ(got["serialId"], ref["serial_id"]) << path;
        ++compared;
    }
    // This fails when the reference is nearly empty, where the loop would otherwise pass without
    // comparing anything. More than ten comparisons need at least 971 lines, as the eleventh is
    // made at n = 970.
    EXPECT_GT(compared, 10);
}

// ---- Against a simulated machine ----------------------------------------------

// The fixture's machine with a second adapter, \\.\DISPLAY2 at 1920,0, whose
// two monitors make two screens of equal bounds.
class OvinfoTwoAdapters : public ov::test::OvinfoMachine {
protected:
    OvinfoTwoAdapters() {
        // The adapter is added in the constructor, before the test body runs, so each test sees
        // three screens from the start: 0 on the fixture's own adapter, then 1 and 2 for the two
        // monitors here. Neither of the two has an EDID to be told apart by, just a monitor id.
        ov::sim::SimAdapter second;
        second.deviceName = "\\\\.\\DISPLAY2";
        second.x = 1920;
        second.stateFlags = 1;
        second.monitors.push_back({"MONITOR\\DEF5678\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001", "", "Monitor", 3, ""});
        second.monitors.push_back({"MONITOR\\DEF9999\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0002", "", "Monitor", 3, ""});
        // The adapter is filled completely before this call, because the list stores a copy and
        // later changes to the local object would not reach the machine.
        m.display.adapters.push_back(second);
    }
};

using ov::test::OvinfoMachine;

// The tests that name this file rely on its contents: screen 0 is a PA272W of 2560 by 1440 at 0,0,
// and screen 1 is a DELL E2417H that begins at x = 2560.
const std::string kTwoMonitors = (fs::path(OV_SOURCE_DIR) / "examples" / "machines" / "two-monitors.json").string();

TEST_F(OvinfoMachine, ScreensTableAndVerboseLog) {
    Result r = runTool({"--verbose", "screens"});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 screen\n"));
    EXPECT_THAT(r.out, HasSubstr("0,0 1920x1080"));
    EXPECT_THAT(r.out, HasSubstr("no EDID"));
    // The library's log goes to standard error, which keeps standard output free for the table.
    EXPECT_THAT(r.err, HasSubstr("2 [liborvel2] Screen update begin"));
    // Both runs share one process, so this also checks that the verbose level of the run before
    // does not stay on.
    EXPECT_THAT(runTool({"screens"}).err, Not(HasSubstr("Screen update begin")));
}

// Per screen, whether its profile and its ramp can be changed; per adapter,
// the ids of its monitors.
TEST_F(OvinfoTwoAdapters, ScreensTellWhatCanBeChanged) {
    // The ramp belongs to the adapter, not to the monitor, so this one setting makes both screen 1
    // and screen 2 report a ramp that cannot be set.
    m.gdi.gamma("\\\\.\\DISPLAY2").supported = false;

    Result json = runTool({"--json", "screens"});
    ASSERT_EQ(json.exit, ovinfo::kExitOk) << json.err;
    auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["version"], ovinfo::kJsonVersion);
    ASSERT_EQ(doc["screenCount"], 3);
    EXPECT_EQ(doc["screens"][0]["rampSettable"], true);
    EXPECT_EQ(doc["screens"][1]["rampSettable"], false);
    EXPECT_EQ(doc["screens"][2]["rampSettable"], false);
    EXPECT_EQ(doc["screens"][0]["profileSettable"], true);
    EXPECT_EQ(doc["screens"][0]["source"], "windows");  // the simulated machine is a Windows one
    ASSERT_EQ(doc["adapters"].size(), 2u);
    EXPECT_EQ(doc["adapters"][1]["name"], "\\\\.\\DISPLAY2");
    EXPECT_EQ(doc["adapters"][1]["monitorIds"],
              nlohmann::json({"MONITOR\\DEF5678\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001",
                              "MONITOR\\DEF9999\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0002"}));

    Result text = runTool({"screens"});
    // The three columns matched are whether the profile can be set, whether the ramp can be set,
    // and the source.
    EXPECT_THAT(text.out, testing::ContainsRegex("primary +settable +settable +windows\n"));
    // Eight backslashes in the source are four in the expression and match two in the output. The
    // dot after them matches any character, the real dot among them.
    EXPECT_THAT(text.out, testing::ContainsRegex("1 +\\\\\\\\.\\\\DISPLAY2 .* +settable +fixed +windows\n"));
    EXPECT_THAT(text.out, HasSubstr("\\\\.\\DISPLAY2  MONITOR\\DEF5678\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001, "
                                    "MONITOR\\DEF9999"));
}

// --screen takes what users know a screen by; a name that fits two screens
// (two monitors of one adapter) is refused rather than guessed.
TEST_F(OvinfoTwoAdapters, ScreenByIndexAdapterNameOrMonitorId) {
    // Each adapter gets a value of its own, so the word that gamma get returns tells which adapter
    // was read. Screens 1 and 2 share the second ramp and both give 2222.
    m.gdi.gamma("\\\\.\\DISPLAY1").words[128] = 1111;
    m.gdi.gamma("\\\\.\\DISPLAY2").words[128] = 2222;
    struct Case {
        std::string screen;
        int exit;
        long word;  // red word 128 of the screen read, or what the message says
        const char* message;
    } cases[] = {
        {"0", ovinfo::kExitOk, 1111, ""},
        {"1", ovinfo::kExitOk, 2222, ""},
        {"\\\\.\\DISPLAY1", ovinfo::kExitOk, 1111, ""},
        {"display1", ovinfo::kExitOk, 1111, ""},
        {"MONITOR\\DEF9999\\{4D36E96E-E325-11CE-BFC1-08002BE10318}\\0002", ovinfo::kExitOk, 2222, ""},
        {"DISPLAY2", ovinfo::kExitUsage, 0, "\"DISPLAY2\" names screens 1 2"},
        {"DISPLAY3", ovinfo::kExitNoScreen, 0, "no screen is named \"DISPLAY3\""},
        {"3", ovinfo::kExitNoScreen, 0, "no screen 3 (3 screens found)"},
        {"-1", ovinfo::kExitNoScreen, 0, "no screen is named \"-1\""},
    };
    for (const Case& c : cases) {
        Result r = runTool({"--json", "--screen=" + c.screen, "gamma", "get"});
        EXPECT_EQ(r.exit, c.exit) << c.screen << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.screen;
        // The JSON holds the word divided by 65280, so 1111 is printed as about 0.01702.
        // Multiplying and rounding gives the whole number back in spite of floating-point error. A
        // failed run is not parsed.
        if (c.exit == ovinfo::kExitOk)
            EXPECT_EQ(std::lround(nlohmann::json::parse(r.out)["red"][128].get<double>() * 65280), c.word) << c.screen;
    }
}

TEST(OvinfoFind, PointAndMonitorLookups) {
    // The points lie on both sides of the edge between the screens: 2559,1439 is the last pixel of
    // screen 0, and 2560,0 the first column of screen 1. A monitor is given as a serial number,
    // optionally followed by a comma and a name, and when a name is given both must fit.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::vector<unsigned> screens;
    } cases[] = {
        {{"--point", "0,0"}, ovinfo::kExitOk, {0}},
        {{"--point=2559,1439"}, ovinfo::kExitOk, {0}},
        {{"--point", "2560,0"}, ovinfo::kExitOk, {1}},
        {{"--point", "-1,0"}, ovinfo::kExitNoScreen, {}},
        {{"--monitor", "3Y101897TW,PA272W"}, ovinfo::kExitOk, {0}},
        {{"--monitor", "3Y101897TW,PA272W-BK"}, ovinfo::kExitOk, {0}},  // names agree up to their "-"
        {{"--monitor", "2RM3678V08DB"}, ovinfo::kExitOk, {1}},          // the serial number alone
        {{"--monitor", "3y101897tw"}, ovinfo::kExitNoScreen, {}},       // serials compare exactly
        {{"--monitor", "3Y101897TW,E2417H"}, ovinfo::kExitNoScreen, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--machine", kTwoMonitors, "--json", "find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runTool(args);
        EXPECT_EQ(r.exit, c.exit) << c.args[0] << " " << c.args.back() << "\n" << r.err;
        // The output is parsed after a failed search too: with --json, finding nothing still
        // prints a document, with an empty list of screens.
        auto doc = nlohmann::json::parse(r.out);
        std::vector<unsigned> found;
        for (const auto& s : doc["screens"]) found.push_back(s["index"]);
        EXPECT_EQ(found, c.screens) << c.args.back();
    }
    Result text = runTool({"--machine", kTwoMonitors, "find", "--point", "3000,500"});
    EXPECT_EQ(text.out, "1  \\\\.\\DISPLAY2  MONITOR\\DELA0E1\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001\n");
    // In turn: one number, a part that is no number, three numbers, and a number beyond the 32-bit
    // range. The last must be refused rather than cut down to some other coordinate.
    for (const char* bad : {"3000", "x,1", "1,2,3", "1,99999999999"}) {
        Result r = runTool({"--machine", kTwoMonitors, "find", "--point", bad});
        EXPECT_EQ(r.exit, ovinfo::kExitUsage) << bad;
        EXPECT_THAT(r.err, HasSubstr("--point needs X,Y")) << bad;
    }
}

TEST(OvinfoEdid, ScreenOptionDecodesTheScreensEdid) {
    Result r = runTool({"--machine", kTwoMonitors, "--screen", "DISPLAY2", "edid"});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("screen 1 (\\\\.\\DISPLAY2)\n"));
    EXPECT_THAT(r.out, HasSubstr("\"DELL E2417H\""));
    Result json = runTool({"--machine", kTwoMonitors, "--json", "--screen", "0", "edid"});
    ASSERT_EQ(json.exit, ovinfo::kExitOk) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)[0]["productName"], "PA272W");
    // The file has screens 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(runTool({"--machine", kTwoMonitors, "--screen", "2", "edid"}).exit, ovinfo::kExitNoScreen);
    // The EDID can come from a screen or from files, not both. The file does not have to exist for
    // this to be a usage error.
    EXPECT_EQ(runTool({"--machine", kTwoMonitors, "--screen", "0", "edid", "x.bin"}).exit, ovinfo::kExitUsage);
}

TEST_F(OvinfoMachine, EdidOfAScreenWithoutOne) {
    Result r = runTool({"--screen", "0", "edid"});
    // The screen exists but has nothing to decode, hence kExitFailed and not kExitNoScreen.
    EXPECT_EQ(r.exit, ovinfo::kExitFailed);
    EXPECT_THAT(r.err, HasSubstr("screen 0 (\\\\.\\DISPLAY1) has no EDID"));
}

TEST_F(OvinfoMachine, UsageErrorsAndMissingScreens) {
    // Files such as a.icc and x.bin are not created here: the usage error has to come before a
    // file is opened, or the exit code would be kExitInput. The gamma cases try both sides of the
    // range, and "nan" is among them because comparing it with either limit is false, so a check
    // for "below 0.1 or above 10" would let it through.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"frobnicate"}, ovinfo::kExitUsage, "unknown command"},
        {{"--colour"}, ovinfo::kExitUsage, "unknown option --colour"},
        {{"--screen"}, ovinfo::kExitUsage, "needs a value"},
        {{"--screen="}, ovinfo::kExitUsage, "--screen needs a screen index"},
        {{"--json=yes"}, ovinfo::kExitUsage, "--json takes no value"},
        {{"gamma", "set", "--gamma", "0"}, ovinfo::kExitUsage, "--gamma needs a number from 0.1 to 10"},
        {{"gamma", "set", "--gamma=-2"}, ovinfo::kExitUsage, "from 0.1 to 10, not \"-2\""},
        {{"gamma", "set", "--gamma", "1e-300"}, ovinfo::kExitUsage, "from 0.1 to 10, not \"1e-300\""},
        {{"gamma", "set", "--gamma", "0.09"}, ovinfo::kExitUsage, "from 0.1 to 10"},
        {{"gamma", "set", "--gamma", "10.01"}, ovinfo::kExitUsage, "from 0.1 to 10"},
        {{"gamma", "set", "--gamma", "nan"}, ovinfo::kExitUsage, "from 0.1 to 10"},
        {{"gamma", "set", "--gamma", "2", "--file", "x"}, ovinfo::kExitUsage, "use get, set --gamma G"},
        {{"gamma", "set"}, ovinfo::kExitUsage, "use get, set --gamma G"},
        {{"gamma", "load", "a.icc", "b.icc"}, ovinfo::kExitUsage, "load [PROFILE]"},
        {{"gamma", "verify"}, ovinfo::kExitUsage, "verify PROFILE"},
        {{"gamma", "reset", "--gamma", "2"}, ovinfo::kExitUsage, "use get, set --gamma G"},
        {{"profile"}, ovinfo::kExitUsage, "use get, set PATH, install PATH or clear"},
        {{"profile", "set"}, ovinfo::kExitUsage, "use get, set PATH, install PATH or clear"},
        {{"profile", "install"}, ovinfo::kExitUsage, "use get, set PATH, install PATH or clear"},
        {{"screens", "extra"}, ovinfo::kExitUsage, "takes no arguments"},
        {{"dump-machine"}, ovinfo::kExitUsage, "name the file"},
        {{"edid", "--save", "x.bin"}, ovinfo::kExitUsage, "name at least one file"},
        {{"edid", "a.bin", "b.bin", "--save", "x.bin"}, ovinfo::kExitUsage, "--save writes one EDID"},
        {{"--json", "edid", "a.bin", "--save", "x.bin"}, ovinfo::kExitUsage, "it prints no JSON"},
        {{"find"}, ovinfo::kExitUsage, "use find --point X,Y or find --monitor"},
        {{"find", "--point", "0,0", "--monitor", "x"}, ovinfo::kExitUsage, "use find --point X,Y or find --monitor"},
        {{"help", "bogus"}, ovinfo::kExitUsage, "no command \"bogus\""},
        {{"bogus", "--help"}, ovinfo::kExitUsage, "unknown command \"bogus\""},
        {{"--screen", "1", "gamma", "get"}, ovinfo::kExitNoScreen, "no screen 1 (1 screen found)"},
        {{"--screen", "7", "profile", "get"}, ovinfo::kExitNoScreen, "no screen 7"},
        {{"--machine", "/nonexistent/machine.json"}, ovinfo::kExitInput,
         "/nonexistent/machine.json: No such file or directory"},
    };
    for (const Case& c : cases) {
        Result r = runTool(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exit, c.exit) << line;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << line;
    }
}

// -- ends the options: what follows is an operand, even when it starts with -.
TEST_F(OvinfoFiles, DoubleDashEndsTheOptions) {
    std::vector<std::uint8_t> bytes = corpus::bytes(kSample);
    // The file's name is that of an option. Given as a full path it would not start with a dash
    // and would test nothing.
    fs::path file = dir_ / "--json";
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the tool reads them.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    // The bare name is found only from within its directory. The next call leaves it again before
    // the first assertion that can end the test, so that no later test starts out in dir_.
    fs::current_path(dir_);
    Result r = runTool({"edid", "--", "--json"});
    fs::current_path(fs::temp_directory_path());
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"XZ342CK\"")) << "decoded as text, not JSON";
}

// A stream that takes nothing, as a full disk or a closed pipe.
class FullDisk : public std::streambuf {
protected:
    // Reporting the end of file makes the stream set its bad bit when a single character is
    // written.
    int_type overflow(int_type) override { return traits_type::eof(); }
    // Longer writes come through here, and a count of 0 written characters sets the bad bit as
    // well. With both functions failing, the tool sees the error however it writes.
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(OvinfoMachine, OutputThatCannotBeWrittenExits3) {
    // Text, JSON and the version line are tried, as a check of the stream made in just one of them
    // would miss the others.
    for (std::vector<std::string> args : {std::vector<std::string>{"screens"}, {"--json", "gamma", "get"}, {"--version"}}) {
        // A new stream for each run, because the bad bit stays set once a write has failed.
        FullDisk full;
        std::ostream out(&full);
        std::istringstream in;
        std::ostringstream err;
        // The tool is called directly here, since the test needs to pass an output stream of its
        // own.
        EXPECT_EQ(ovinfo::run(args, {in, out, err}), ovinfo::kExitInput) << args[0];
        EXPECT_THAT(err.str(), HasSubstr("standard output cannot be written")) << args[0];
    }
}

TEST_F(OvinfoMachine, MachineFileFromStandardInput) {
    std::ifstream file(kTwoMonitors, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Result r = runTool({"--machine", "-", "--json", "screens"}, text);
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["screenCount"], 2) << "the file's machine, not the installed one";
    // Both values are the same, so the refusal is about the repeated key itself. Many JSON readers
    // would keep one of the two without a word.
    Result bad = runTool({"--machine=-"}, "{\"format\": \"orvel2-machine\", \"version\": 1, \"version\": 1}");
    EXPECT_EQ(bad.exit, ovinfo::kExitInput);
    EXPECT_THAT(bad.err, HasSubstr("(standard input): /version: appears twice"));
}

// Natively every command takes --machine. The Windows ovinfo.exe runs on the
// system alone and refuses it: no help of it offers --machine, and
// dump-machine's names the native ovinfo's as the reader of its file.
TEST(OvinfoHelp, EveryCommandHasHelp) {
#if defined(_WIN32)
    const bool offersMachine = false;
#else
    const bool offersMachine = true;
#endif
    Result main = runTool({"--help"});
    // Each command's help is its own: screens, the default command, too.
    for (const char* command : {"screens", "edid", "find", "profile", "gamma", "dump-machine", "help"}) {
        // Both ways of asking must lead to the same help, so each command is checked once in
        // either form.
        for (std::vector<std::string> args : {std::vector<std::string>{command, "--help"}, {"help", command}}) {
            Result r = runTool(args);
            EXPECT_EQ(r.exit, ovinfo::kExitOk) << command;
            // A command that fell back to the general help would pass the checks of the exit code,
            // so the text is compared too.
            EXPECT_NE(r.out, main.out) << args[0] << " " << args[1];
            const std::string usage = r.out.substr(0, r.out.find('\n'));
            EXPECT_THAT(usage, testing::StartsWith("usage: ovinfo")) << command;
            EXPECT_THAT(usage, HasSubstr(command)) << command;
            // help itself works on no machine and is left out, while dump-machine names the option
            // on all systems, because it writes the file that the option reads.
            const bool namesMachine = (offersMachine && std::string(command) != "help") ||
                                      std::string(command) == "dump-machine";
            EXPECT_EQ(r.out.find("--machine FILE") != std::string::npos, namesMachine) << r.out;
        }
    }
    EXPECT_THAT(main.out, HasSubstr("exit codes"));
    EXPECT_EQ(main.out.find("--machine") != std::string::npos, offersMachine) << main.out;
    Result dump = runTool({"help", "dump-machine"});
#if defined(_WIN32)
    EXPECT_THAT(dump.out, HasSubstr("The native (Linux) ovinfo's --machine FILE\nreproduces it."));
#else
    EXPECT_THAT(dump.out, HasSubstr("--machine FILE on any host reproduces it."));
#endif
    Result version = runTool({"--version"});
    EXPECT_EQ(version.exit, ovinfo::kExitOk);
    const int v = OvLibraryVersion();
    const std::string library = std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
                                std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
    // Searching backwards from position 0 can match at the very start and nowhere else, so 0 means
    // that the text begins with the name.
    EXPECT_EQ(version.out.rfind("ovinfo ", 0), 0u) << version.out;
    EXPECT_THAT(version.out, HasSubstr(" (liborvel2 " + library + ")\n"));
    Result shortVersion = runTool({"-V"});
    EXPECT_EQ(shortVersion.exit, ovinfo::kExitOk) << shortVersion.err;
    EXPECT_EQ(shortVersion.out, version.out);
#if !defined(_WIN32)
    // What the Linux ovinfo and library do: the session's compositor, else
    // the X server, first; clamped ramps.
    EXPECT_THAT(main.out, HasSubstr("session's Wayland\ncompositor, else of the X server that $DISPLAY names"));
    EXPECT_THAT(main.out, Not(HasSubstr("ovinfo runs against a bundled example machine")));
    Result gamma = runTool({"help", "gamma"});
    EXPECT_THAT(gamma.out, HasSubstr("on Linux it clamps to 0..1"));
    EXPECT_THAT(gamma.out, Not(HasSubstr("the library does not clamp")));
#endif
}

#if !defined(_WIN32)
TEST(OvinfoDefault, WithoutArgumentsShowsTheBundledMachineAndSaysSoOnStandardError) {
    // An installed simulated machine would answer in place of the bundled one, and the test would
    // check the wrong thing. So it uses no machine fixture and makes sure that no earlier test
    // left one behind.
    ASSERT_EQ(ov::sim::currentMachine(), nullptr);
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--json"}, {"gamma", "get"}}) {
        Result r = runTool(args);
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
        EXPECT_THAT(r.err, HasSubstr("bundled example machine two-monitors.json"));
        // The note has to stay out of standard output, or the JSON parsed below would be spoiled
        // by it.
        EXPECT_THAT(r.out, Not(HasSubstr("bundled"))) << "standard output holds the command's output alone";
    }
    Result r = runTool({});
    EXPECT_THAT(r.out, HasSubstr("2 screens"));
    EXPECT_THAT(r.out, HasSubstr("\"PA272W\""));
    EXPECT_EQ(nlohmann::json::parse(runTool({"--json"}).out)["screenCount"], 2);
    // "-" sends the machine file to standard output, where it can be parsed. It describes the
    // bundled machine with its two adapters.
    Result dump = runTool({"dump-machine", "-"});
    ASSERT_EQ(dump.exit, ovinfo::kExitOk) << dump.err;
    EXPECT_EQ(nlohmann::json::parse(dump.out)["adapters"].size(), 2u);
}

// Without a display and without --machine there is no screen to change: a
// command that would change one refuses, says why and what to do instead,
// and does nothing (it prints nothing done); the same command runs on a
// machine file that is named.
TEST_F(OvinfoFiles, WithoutADisplayCommandsThatChangeAScreenRefuse) {
    ASSERT_EQ(ov::sim::currentMachine(), nullptr);
    const std::string ramp = (fs::path(OV_SOURCE_DIR) / "tests" / "data" / "calibration" / "ramp.txt").string();
    const std::string profile = write("plain.icc", ov::test::profileWithVcgt({}));
    // The list holds the gamma and profile commands that write, with and without a path and with
    // --screen. The ramp and the profile are real files, so that a refusal cannot come from bad
    // input.
    const std::vector<std::string> changing[] = {
        {"gamma", "reset"},
        {"gamma", "set", "--gamma", "2.2"},
        {"gamma", "set", "--file", ramp},
        {"gamma", "load", profile},
        {"gamma", "load"},
        {"--screen", "1", "gamma", "reset"},
        {"profile", "set", profile},
        {"profile", "install", profile},
        {"profile", "clear"},
    };
    for (const std::vector<std::string>& args : changing) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        Result r = runTool(args);
        EXPECT_EQ(r.exit, ovinfo::kExitFailed) << line;
        // Empty output shows that the refusal came before the command reported any result.
        EXPECT_EQ(r.out, "") << line;
        EXPECT_THAT(r.err, HasSubstr("no display can be opened ($DISPLAY is not set)")) << line;
        EXPECT_THAT(r.err, HasSubstr("--machine FILE tries the command on a machine file")) << line;
        // The note about the example machine would suggest that the change had been tried there,
        // so it must not appear with the refusal.
        EXPECT_THAT(r.err, Not(HasSubstr("bundled"))) << line;

        // The options that name the machine go before the command's own arguments, so the command
        // is otherwise the same.
        std::vector<std::string> onFile = {"--machine", kTwoMonitors};
        onFile.insert(onFile.end(), args.begin(), args.end());
        Result named = runTool(onFile);
        // This rules out the refusal for want of a display. Whether the command then succeeds on
        // that machine is not asserted here.
        EXPECT_THAT(named.err, Not(HasSubstr("no display"))) << line;
    }
    // What only reads still shows the example machine, with its note.
    Result get = runTool({"gamma", "get"});
    EXPECT_EQ(get.exit, ovinfo::kExitOk) << get.err;
    EXPECT_THAT(get.err, HasSubstr("bundled example machine"));
    // Usage errors are still usage errors.
    EXPECT_EQ(runTool({"gamma", "set"}).exit, ovinfo::kExitUsage);
}
#endif

}  // namespace
