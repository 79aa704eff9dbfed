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
#include "ovinfo.h"
#include "platform/sim/sim_machine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

struct Result {
    int exit;
    std::string out;
    std::string err;
};

Result runTool(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int exit = ovinfo::run(args, {in, out, err});
    return {exit, out.str(), err.str()};
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 384-byte corpus EDID whose last block ends in runs of zero lines, so
// that hexdump -C collapses some of them.
const fs::path kSample = fs::path(corpus::path("bin/bhw-ACR078B-214972A03DE2.bin"));

std::string hex2(unsigned v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02x", v);
    return t;
}

// The sample in the forms EDID and hex tools print.
std::string plainDump(const std::vector<std::uint8_t>& b) {
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) s += hex2(b[i]) + (i % 16 == 15 ? "\n" : " ");
    return s;
}
std::string xrandrDump(const std::vector<std::uint8_t>& b) {
    std::string s = "DP-1 connected primary 3440x1440+0+0\n\tEDID:\n";
    for (std::size_t i = 0; i < b.size(); ++i) s += (i % 16 == 0 ? "\t\t" : "") + hex2(b[i]) + (i % 16 == 15 ? "\n" : "");
    return s + "\tBorderDimensions: 4\n\t\tsupported: 4\nHDMI-1 connected\n\tEDID:\n\t\t00ffffffffffff00\n";
}
std::string xxdDump(const std::vector<std::uint8_t>& b) {
    std::string s;
    for (std::size_t i = 0; i < b.size(); i += 16) {
        char off[32];
        std::snprintf(off, sizeof off, "%08zx:", i);
        s += off;
        std::string text;
        for (std::size_t k = i; k < i + 16; ++k) {
            if ((k - i) % 2 == 0) s += ' ';
            s += hex2(b[k]);
            text += b[k] >= 0x20 && b[k] < 0x7F ? static_cast<char>(b[k]) : '.';
        }
        s += "  " + text + "\n";
    }
    return s;
}
std::string hexdumpC(const std::vector<std::uint8_t>& b) {
    std::string s, previous;
    bool starred = false;
    for (std::size_t i = 0; i < b.size(); i += 16) {
        std::string hex;
        for (std::size_t k = i; k < i + 16; ++k) hex += hex2(b[k]) + (k - i == 7 ? "  " : " ");
        if (hex == previous) {
            if (!starred) s += "*\n";
            starred = true;
            continue;
        }
        starred = false;
        previous = hex;
        char off[32];
        std::snprintf(off, sizeof off, "%08zx  ", i);
        s += off + hex + " |................|\n";
    }
    char end[32];
    std::snprintf(end, sizeof end, "%08zx\n", b.size());
    return s + end;
}
std::string cArray(const std::vector<std::uint8_t>& b) {
    std::string s = "static const unsigned char edid[] = {\n";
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
    const std::vector<std::uint8_t> bytes = readBytes(kSample);
    ASSERT_EQ(bytes.size(), 384u);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", plainDump(bytes)},         {"xrandr --verbose", xrandrDump(bytes)},
        {"xxd", xxdDump(bytes)},             {"hexdump -C", hexdumpC(bytes)},
        {"C array", cArray(bytes)},          {"decoder output", decoderOutput(bytes)},
        {"CRLF", [&] {
             std::string s = plainDump(bytes), r;
             for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return r;
         }()},
    };
    ASSERT_THAT(hexdumpC(bytes), HasSubstr("*\n")) << "the sample must exercise collapsed lines";
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ovinfo::edidBytesOf(c.text, error), bytes) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
}

TEST(OvinfoHexDump, BinaryIsTakenAsItIsAndTextWithoutHexIsRefused) {
    const std::vector<std::uint8_t> bytes = readBytes(kSample);
    std::string error;
    EXPECT_EQ(ovinfo::edidBytesOf(std::string(bytes.begin(), bytes.end()), error), bytes);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ovinfo::edidBytesOf("Screen 0: minimum 8 x 8\nno dump here\n", error).empty());
    EXPECT_THAT(error, HasSubstr("no hex dump"));
}

TEST(OvinfoEdid, ReasonsForRejectedBytes) {
    std::vector<std::uint8_t> good = readBytes(kSample);
    std::vector<std::uint8_t> shortened(good.begin(), good.begin() + 127);
    std::vector<std::uint8_t> header = good;
    header[3] = 0xFE;
    std::vector<std::uint8_t> checksum = good;
    checksum[127] = static_cast<std::uint8_t>(checksum[127] + 1);
    std::vector<std::uint8_t> extension = good;
    extension[200] ^= 0x40;  // only the extension's checksum breaks

    EXPECT_THAT(ovinfo::whyInvalid({}), HasSubstr("too short: 0 bytes"));
    EXPECT_THAT(ovinfo::whyInvalid(shortened), HasSubstr("too short: 127 bytes"));
    EXPECT_THAT(ovinfo::whyInvalid(header), HasSubstr("wrong header: bytes 0-7 are 00 ff ff fe"));
    EXPECT_THAT(ovinfo::whyInvalid(checksum), HasSubstr("wrong checksum"));
    EXPECT_EQ(ovinfo::whyInvalid(good), "");
    EXPECT_EQ(ovinfo::whyInvalid(extension), "") << "the library ignores extension checksums";
}

class OvinfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovinfo-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& content) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(OvinfoFiles, EdidCommandReportsEachFileAndExitsByTheWorstOne) {
    std::vector<std::uint8_t> bytes = readBytes(kSample);
    std::string good = write("good.txt", xxdDump(bytes));
    std::string bad = write("bad.bin", std::string(100, '\x01'));

    Result ok = runTool({"edid", good});
    EXPECT_EQ(ok.exit, ovinfo::kExitOk) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("\"XZ342CK\""));
    EXPECT_THAT(ok.out, HasSubstr("3440 x 1440"));
    EXPECT_THAT(ok.out, HasSubstr("week 34 of 2020"));

    Result mixed = runTool({"edid", bad, good});
    EXPECT_EQ(mixed.exit, ovinfo::kExitFailed);
    EXPECT_THAT(mixed.err, HasSubstr("bad.bin: too short: 100 bytes"));
    EXPECT_THAT(mixed.out, HasSubstr("XZ342CK")) << "the valid file is still decoded";

    Result missing = runTool({"edid", (dir_ / "absent.bin").string()});
    EXPECT_EQ(missing.exit, ovinfo::kExitInput);
    EXPECT_THAT(missing.err, HasSubstr("cannot be read"));

    Result none = runTool({"edid"});
    EXPECT_EQ(none.exit, ovinfo::kExitUsage);

    // A wrong extension checksum is worth a note, not a rejection.
    std::vector<std::uint8_t> extension = bytes;
    extension[200] ^= 0x40;
    Result noted = runTool({"--json", "edid", write("ext.bin", std::string(extension.begin(), extension.end()))});
    EXPECT_EQ(noted.exit, ovinfo::kExitOk) << noted.err;
    EXPECT_THAT(noted.out, HasSubstr("extension block 1 has a wrong checksum"));
}

TEST(OvinfoEdid, StandardInputAcceptsBinary) {
    std::vector<std::uint8_t> bytes = readBytes(kSample);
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
        EXPECT_EQ(got["bytes"].get<std::string>().size(), 2 * ref["length"].get<std::size_t>()) << path;
        if (!ref["serial_id"].is_null() && ref["serial_id"] != 16843009)  // 01010101 reads as 0 here
            EXPECT_EQ(got["serialId"], ref["serial_id"]) << path;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// ---- Against a simulated machine ----------------------------------------------

class OvinfoMachine : public OvinfoFiles {
protected:
    OvinfoMachine() {
        ov::sim::SimAdapter a;
        a.deviceName = "\\\\.\\DISPLAY1";
        a.monitors.push_back({"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", "", "Monitor", 3, ""});
        m.display.adapters.push_back(a);
    }
    ~OvinfoMachine() override { EXPECT_EQ(m.core.totalOpen(), 0u); }

    std::vector<std::uint16_t> words() {
        auto& w = m.gdi.gamma("\\\\.\\DISPLAY1").words;
        return {w.begin(), w.end()};
    }

    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use{m};
};

TEST_F(OvinfoMachine, GammaSetGetAndReset) {
    Result set = runTool({"gamma", "set", "--gamma", "2.2"});
    ASSERT_EQ(set.exit, ovinfo::kExitOk) << set.err;
    Result get = runTool({"--json", "gamma", "get"});
    ASSERT_EQ(get.exit, ovinfo::kExitOk) << get.err;
    auto ramp = nlohmann::json::parse(get.out);
    for (int i : {0, 64, 128, 255})
        EXPECT_NEAR(ramp["green"][i].get<double>(), std::pow(i / 255.0, 1 / 2.2), 1.0 / 65280) << i;

    // What get --json prints, set --file takes back unchanged.
    std::vector<std::uint16_t> before = words();
    std::string file = write("ramp.json", get.out);
    ASSERT_EQ(runTool({"gamma", "set", "--file", file}).exit, ovinfo::kExitOk);
    EXPECT_EQ(words(), before);

    ASSERT_EQ(runTool({"gamma", "reset"}).exit, ovinfo::kExitOk);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(words()[i], i * 65280.0 / 255, 1.0) << i;
}

TEST_F(OvinfoMachine, GammaSetRefusesValuesOutsideZeroToOneWithoutTouchingTheCard) {
    std::string lines;
    for (int i = 0; i < 256; ++i) lines += std::to_string(i / 255.0) + (i == 200 ? " 1.5 0.5\n" : "\n");
    struct Case {
        const char* name;
        std::string content;
        int exit;
        const char* message;
    } cases[] = {
        {"above one", lines, ovinfo::kExitUsage, "green entry 200 is 1.500000"},
        {"negative", "-0.1\n" + lines.substr(lines.find('\n') + 1), ovinfo::kExitUsage, "red entry 0 is -0.100000"},
        {"short", "0\n0.5\n1\n", ovinfo::kExitInput, "holds 3 entries"},
        {"not a number", "0 x 1\n", ovinfo::kExitInput, "\"x\" is not a number"},
        {"two values", "0 1\n", ovinfo::kExitInput, "one value or three"},
        {"json short", R"({"red":[0],"green":[0],"blue":[0]})", ovinfo::kExitInput, "256 numbers"},
    };
    std::vector<std::uint16_t> before = words();
    for (const Case& c : cases) {
        Result r = runTool({"gamma", "set", "--file", write("ramp.txt", c.content)});
        EXPECT_EQ(r.exit, c.exit) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    }
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), 0u);
    EXPECT_EQ(words(), before);
}

TEST_F(OvinfoMachine, ProfileSetGetClear) {
    m.color.addFile("C:\\Users\\me\\calibrated.icc");
    EXPECT_THAT(runTool({"profile", "get"}).out, HasSubstr("(no profile)"));
    Result set = runTool({"profile", "set", "C:\\Users\\me\\calibrated.icc"});
    ASSERT_EQ(set.exit, ovinfo::kExitOk) << set.err;
    // The system names the installed copy in its colour directory.
    const std::string installed = m.color.installedPath("calibrated.icc");
    EXPECT_EQ(runTool({"profile", "get"}).out, installed + "\n");
    auto json = nlohmann::json::parse(runTool({"--json", "profile", "get"}).out);
    EXPECT_EQ(json["profile"], installed);
    ASSERT_EQ(runTool({"profile", "clear"}).exit, ovinfo::kExitOk);
    EXPECT_THAT(runTool({"profile", "get"}).out, HasSubstr("(no profile)"));

    Result missing = runTool({"profile", "set", "C:\\nowhere\\none.icc"});
    EXPECT_EQ(missing.exit, ovinfo::kExitFailed);
    EXPECT_THAT(missing.err, HasSubstr("could not be installed"));
}

TEST_F(OvinfoMachine, ScreensTableAndVerboseLog) {
    Result r = runTool({"--verbose", "screens"});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 screen\n"));
    EXPECT_THAT(r.out, HasSubstr("0,0 1920x1080"));
    EXPECT_THAT(r.out, HasSubstr("no EDID"));
    EXPECT_THAT(r.err, HasSubstr("2 [liborvel2] Screen update begin"));
    EXPECT_THAT(runTool({"screens"}).err, Not(HasSubstr("Screen update begin")));
}

TEST_F(OvinfoMachine, UsageErrorsAndMissingScreens) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"frobnicate"}, ovinfo::kExitUsage, "unknown command"},
        {{"--colour"}, ovinfo::kExitUsage, "unknown option --colour"},
        {{"--screen", "first", "gamma", "get"}, ovinfo::kExitUsage, "--screen needs a screen index"},
        {{"--screen"}, ovinfo::kExitUsage, "needs a value"},
        {{"gamma", "set", "--gamma", "0"}, ovinfo::kExitUsage, "greater than 0"},
        {{"gamma", "set", "--gamma", "2", "--file", "x"}, ovinfo::kExitUsage, "use get, set --gamma G"},
        {{"gamma", "set"}, ovinfo::kExitUsage, "use get, set --gamma G"},
        {{"profile"}, ovinfo::kExitUsage, "use get, set PATH or clear"},
        {{"profile", "set"}, ovinfo::kExitUsage, "use get, set PATH or clear"},
        {{"screens", "extra"}, ovinfo::kExitUsage, "takes no arguments"},
        {{"dump-machine"}, ovinfo::kExitUsage, "name the file"},
        {{"--screen", "1", "gamma", "get"}, ovinfo::kExitNoScreen, "no screen 1 (1 screen found)"},
        {{"--screen", "7", "profile", "get"}, ovinfo::kExitNoScreen, "no screen 7"},
        {{"--machine", "/nonexistent/machine.json"}, ovinfo::kExitInput, "cannot be read"},
    };
    for (const Case& c : cases) {
        Result r = runTool(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.exit, c.exit) << line;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << line;
    }
}

TEST(OvinfoHelp, EveryCommandHasHelp) {
    for (const char* command : {"screens", "edid", "profile", "gamma", "dump-machine"}) {
        Result r = runTool({command, "--help"});
        EXPECT_EQ(r.exit, ovinfo::kExitOk) << command;
        EXPECT_THAT(r.out, HasSubstr(std::string("usage: ovinfo"))) << command;
        EXPECT_THAT(r.out, HasSubstr(command)) << command;
    }
    Result main = runTool({"--help"});
    EXPECT_THAT(main.out, HasSubstr("exit codes"));
}

#if !defined(_WIN32)
TEST(OvinfoDefault, WithoutArgumentsShowsTheBundledMachineAndSaysSo) {
    ASSERT_EQ(ov::sim::currentMachine(), nullptr);
    Result r = runTool({});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("bundled example machine two-monitors.json"));
    EXPECT_THAT(r.out, HasSubstr("2 screens"));
    EXPECT_THAT(r.out, HasSubstr("\"PA272W\""));

    // With JSON output the note goes to standard error, so the output stays JSON.
    Result json = runTool({"--json"});
    EXPECT_THAT(json.err, HasSubstr("bundled example machine"));
    EXPECT_EQ(nlohmann::json::parse(json.out)["screenCount"], 2);
    Result dump = runTool({"dump-machine", "-"});
    ASSERT_EQ(dump.exit, ovinfo::kExitOk) << dump.err;
    EXPECT_EQ(nlohmann::json::parse(dump.out)["adapters"].size(), 2u);
}
#endif

}  // namespace
