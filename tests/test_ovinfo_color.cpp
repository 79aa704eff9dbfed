// ovinfo's colour commands against a simulated machine: the gamma ramp's
// round trip through files, calibration curves from profiles (made here with
// Little CMS), and profile installation with its reasons for refusal.
#include <cmath>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "icc_profiles.h"
#include "ovinfo_runner.h"

namespace {

using ::testing::HasSubstr;
using ov::test::OvinfoMachine;
using ov::test::OvinfoResult;
using ov::test::runOvinfo;

// Once the escapes are read this is \\.\DISPLAY1, the name the messages below give to screen 0.
// The tests use it to reach the simulated card's ramp directly, past the commands under test.
constexpr const char* kDisplay1 = "\\\\.\\DISPLAY1";

// Words that show every kind of loss: the top word 65535 (above full scale
// on builds before 22000), words that are no multiple of 256 or 257, and a
// channel of its own each.
std::array<std::uint16_t, 768> awkwardWords() {
    // The layout is red at 0 to 255, green at 256 to 511 and blue at 512 to 767. Every test here
    // indexes words() the same way, so words()[256 + 128] is green entry 128.
    std::array<std::uint16_t, 768> words{};
    // The multiplier is odd, so the products stay distinct modulo 65536, and the term in i / 256
    // shifts each channel by a further 7. Red entry 1 is 40503, while green entry 1 (i = 257) is
    // 54583 + 7 = 54590.
    for (std::size_t i = 0; i < 768; ++i) words[i] = static_cast<std::uint16_t>((i * 40503u + 7u * (i / 256)) % 65536u);
    // These three are set after the loop because they overwrite what it computed: red ends on the
    // largest word, green ends one below it, and green starts at 1, the smallest step above black.
    words[255] = 65535;
    words[511] = 65534;
    words[256] = 1;
    return words;
}

// Adds nothing to the machine fixture; it only gives the ramp tests a suite name of their own. The
// simulated machine m, the scratch directory dir_ and the helpers write() and words() are all
// inherited.
class OvinfoGamma : public OvinfoMachine {};

// What gamma get prints, as text or as JSON, gamma set --file writes back
// word for word, on both full scales.
TEST_F(OvinfoGamma, RoundTripKeepsEveryWord) {
    for (std::uint32_t build : {19045u, 22631u}) {
        for (bool json : {false, true}) {
            const std::string label = "build " + std::to_string(build) + (json ? ", JSON" : ", text");
            // The system build changes inside a single test, so the reset has to come in each pass
            // before the first command. A full scale left from build 19045 must not serve for
            // build 22631.
            ov::testing::resetGammaMaxValue();
            m.loader.setOsVersion(10, 0, build);
            m.gdi.gamma(kDisplay1).words = awkwardWords();
            OvinfoResult get = runOvinfo(json ? std::vector<std::string>{"--json", "gamma", "get"}
                                              : std::vector<std::string>{"gamma", "get"});
            ASSERT_EQ(get.exit, ovinfo::kExitOk) << label << ": " << get.err;
            EXPECT_THAT(get.out, HasSubstr(build >= 22000 ? "65535" : "65280")) << label << ": the full scale is named";

            // With the card blanked, the comparison below can succeed only if gamma set wrote the
            // words. Without this the ramp put there for gamma get would still be in place.
            m.gdi.gamma(kDisplay1).words.fill(0);
            // Both forms go into a file called ramp, with no extension and no --json on the
            // command line, so text and JSON have to be told apart by their content.
            OvinfoResult set = runOvinfo({"gamma", "set", "--file", write("ramp", get.out)});
            ASSERT_EQ(set.exit, ovinfo::kExitOk) << label << ": " << set.err;
            const auto awkward = awkwardWords();
            std::vector<std::uint16_t> want(awkward.begin(), awkward.end());
            EXPECT_EQ(words(), want) << label;
        }
    }
    // Standard input serves as the file too.
    std::string saved = runOvinfo({"gamma", "get"}).out;
    // The last pass left the card holding awkwardWords() on build 22631. The ramp is saved as text
    // first, then cleared, so that the 65535 expected at red 255 has to come through standard
    // input.
    m.gdi.gamma(kDisplay1).words.fill(0);
    ASSERT_EQ(runOvinfo({"gamma", "set", "--file=-"}, saved).exit, ovinfo::kExitOk);
    EXPECT_EQ(words()[255], 65535);
}

TEST_F(OvinfoGamma, SetRefusesWhatGivesNoWordWithoutTouchingTheCard) {
    std::string lines;
    // One value per line serves all three channels, except entry 200, which has three: red
    // 0.784314, green 1.5 and blue 0.5. At the full scale 65280, green would need the word 97920,
    // which does not fit in 16 bits. The limit in the message is 65535 / 65280 = 1.003906.
    for (int i = 0; i < 256; ++i) lines += std::to_string(i / 255.0) + (i == 200 ? " 1.5 0.5\n" : "\n");
    std::string numbered;
    for (int i = 0; i < 256; ++i) numbered += std::to_string(i == 9 ? 10 : i) + " 0 0 0\n";
    // The exit codes split two kinds of refusal: kExitUsage for a well-formed ramp with a value
    // that gives no word, kExitInput for content that is no ramp. In "json newer" the arrays are
    // too short as well, so the expected message also fixes that the version is judged before the
    // lengths.
    struct Case {
        const char* name;
        std::string content;
        int exit;
        const char* message;
    } cases[] = {
        {"above the top word", lines, ovinfo::kExitUsage,
         "green entry 200 is 1.500000: above the largest word, 65535, which is 1.003906 at this system's full scale of 65280"},
        {"negative", "-0.1\n" + lines.substr(lines.find('\n') + 1), ovinfo::kExitUsage, "red entry 0 is -0.100000, below 0"},
        {"not a number", "nan\n" + lines.substr(lines.find('\n') + 1), ovinfo::kExitUsage, "red entry 0 is nan, not a number"},
        {"short", "0\n0.5\n1\n", ovinfo::kExitInput, "holds 3 entries"},
        {"no number", "0 x 1\n", ovinfo::kExitInput, "\"x\" is not a number"},
        {"two values", "0 1\n", ovinfo::kExitInput, "needs one value, three (red green blue) or four"},
        {"entries out of order", numbered, ovinfo::kExitInput, "line 10: the entry number is 10.000000, 9 comes here"},
        {"json short", R"({"red":[0],"green":[0],"blue":[0]})", ovinfo::kExitInput, "256 numbers"},
        {"json newer", R"({"version":2,"red":[0],"green":[0],"blue":[0]})", ovinfo::kExitInput, "\"version\" must be 1"},
    };
    // The ramp is remembered before the first refusal and compared after the last. Together with
    // the call count of 0 this covers the whole test, so no successful gamma set may be added
    // before those checks.
    std::vector<std::uint16_t> before = words();
    for (const Case& c : cases) {
        OvinfoResult r = runOvinfo({"gamma", "set", "--file", write("ramp.txt", c.content)});
        EXPECT_EQ(r.exit, c.exit) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    }
    OvinfoResult missing = runOvinfo({"gamma", "set", "--file", (dir_ / "none.txt").string()});
    EXPECT_EQ(missing.exit, ovinfo::kExitInput);
    EXPECT_THAT(missing.err, HasSubstr("none.txt: No such file or directory"));
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), 0u);
    EXPECT_EQ(words(), before);
}

// The words a vcgt tag loads, compared with what the tag says: 16-bit
// tables of 256 entries give their words exactly at the full scale 65535.
TEST_F(OvinfoGamma, LoadWritesTheProfilesCurves) {
    m.loader.setOsVersion(10, 0, 22631);
    std::vector<unsigned> table;
    // Channel c has the slope (3 - c) / 3 and the offset c, so swapped channels show up. At entry
    // 255, red is 65535, green 43690 + 1 = 43691 and blue 21845 + 2 = 21847, all within 16 bits.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < 256; ++i) table.push_back((i * 257u * (3 - c)) / 3 + c);
    // The expected words are worked out by hand for the full scale 65535. In the table of two
    // entries, 51 of 255 is 0.2, or word 13107, and entry 128 is 0.2 + 0.8 x 128/255 = 0.6016, or
    // 39424. In the formula, red starts at 0.25 x 65535, rounded to 16384, and ends at 0.75, which
    // is 49151.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> vcgt;
        const char* form;
        // Words expected at red 0, red 128, red 255, green 128, blue 255.
        std::array<long, 5> expected;
    } cases[] = {
        {"3 x 256 of 16 bits", ov::test::vcgtTable(3, 256, 2, table), "table of 3 channels x 256 entries of 16 bits",
         {0, 128 * 257, 255 * 257, 128 * 257 * 2 / 3 + 1, 255 * 257 / 3 + 2}},
        // Two entries resample to the straight line between them.
        {"1 x 2 of 8 bits", ov::test::vcgtTable(1, 2, 1, {51, 255}), "table of 1 channel x 2 entries of 8 bits",
         {13107, std::lround(65535 * (0.2 + 0.8 * 128 / 255.0)), 65535, std::lround(65535 * (0.2 + 0.8 * 128 / 255.0)),
          65535}},
        // 1024 entries: entry i of 256 lies at 1023 i / 255 of them.
        {"3 x 1024 of 16 bits",
         [] {
             std::vector<unsigned> v;
             // The last entry is 1023 x 64 = 65472, short of full scale, so stretching the curve
             // to 65535 would be noticed. Entry 128 falls at position 513.5, between two table
             // entries, and gives 32864 only when interpolated.
             for (unsigned c = 0; c < 3; ++c)
                 for (unsigned k = 0; k < 1024; ++k) v.push_back(k * 64u);
             return ov::test::vcgtTable(3, 1024, 2, v);
         }(),
         "table of 3 channels x 1024 entries of 16 bits",
         {0, std::lround(64 * 1023 * 128 / 255.0), 1023 * 64, std::lround(64 * 1023 * 128 / 255.0), 1023 * 64}},
        {"formula", ov::test::vcgtFormula({2.0, 0.25, 0.75, 1.0, 0.0, 1.0, 0.5, 0.0, 0.5}),
         "formula (gamma, minimum, maximum per channel)",
         {16384, std::lround(65535 * (0.25 + 0.5 * std::pow(128 / 255.0, 2))), 49151, 32896, 32768}},
    };
    for (const Case& c : cases) {
        std::string profile = write("calibrated.icc", ov::test::profileWithVcgt(c.vcgt));
        // Each case starts from a ramp that none of the curves contains as a whole, so words left
        // by the case before cannot pass for freshly loaded ones.
        m.gdi.gamma(kDisplay1).words.fill(7);
        OvinfoResult r = runOvinfo({"gamma", "load", profile});
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << c.name << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("screen 0 (\\\\.\\DISPLAY1): loaded the calibration curves of ") +
                                     profile + " (vcgt " + c.form + ")"))
            << c.name;
        std::vector<std::uint16_t> w = words();
        // Five samples are enough to tell the channels and both ends of a curve apart. They are
        // widened to long so that the differences below are signed.
        std::array<long, 5> got = {w[0], w[128], w[255], w[256 + 128], w[512 + 255]};
        // One word of tolerance allows for rounding between this arithmetic and the command's own.
        // The verify below allows none: it compares the card with the curves the command computes
        // from the same profile, so the difference must be 0.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1) << c.name << " value " << k;

        OvinfoResult verify = runOvinfo({"gamma", "verify", profile});
        EXPECT_EQ(verify.exit, ovinfo::kExitOk) << c.name << ": " << verify.out << verify.err;
        EXPECT_THAT(verify.out, HasSubstr("largest difference: 0 words\nmatches exactly")) << c.name;
    }
}

TEST_F(OvinfoGamma, ProfileWithoutCurvesLoadsTheLinearRampAndSaysSo) {
    // Empty vcgt bytes make a profile that is valid but has no such tag. That counts as a success
    // with a linear ramp, not as a refusal.
    std::string profile = write("plain.icc", ov::test::profileWithVcgt({}));
    m.gdi.gamma(kDisplay1).words.fill(7);
    OvinfoResult r = runOvinfo({"gamma", "load", profile});
    ASSERT_EQ(r.exit, ovinfo::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("has no calibration curves (no vcgt tag); loaded the linear ramp"));
    // No build is set in this test, so the fixture's default applies. On the full scale 65280 =
    // 255 x 256, entry i is exactly i x 256, and entry 255 is 65280 rather than 65535.
    for (std::size_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(words()[i], i * 256) << i;  // full scale 65280

    // The ramp is spoiled again because the load has just made it linear, and a reset that did
    // nothing would otherwise pass. This time the blue channel is sampled.
    m.gdi.gamma(kDisplay1).words.fill(7);
    ASSERT_EQ(runOvinfo({"gamma", "reset"}).exit, ovinfo::kExitOk);
    for (std::size_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(words()[512 + i], i * 256) << i;
}

// The largest difference in words, and whether the card's 8-bit readback
// explains it.
TEST_F(OvinfoGamma, VerifyReportsTheLargestDifferenceAndThePrecision) {
    m.loader.setOsVersion(10, 0, 22631);
    std::vector<unsigned> table;
    // The words run from 300 to 51300, so they fit in 16 bits. For a word with high byte h and low
    // byte l, the 8-bit readback is off by l - h, which is what makes the low bytes matter.
    for (unsigned i = 0; i < 256; ++i) table.push_back(i * 200u + 300u);  // words with low bytes of their own
    std::string profile = write("c.icc", ov::test::profileWithVcgt(ov::test::vcgtTable(1, 256, 2, table)));

    // A card that keeps 8 bits reads back (word >> 8) x 257.
    m.gdi.gamma(kDisplay1).precisionBits = 8;
    ASSERT_EQ(runOvinfo({"gamma", "load", profile}).exit, ovinfo::kExitOk);
    OvinfoResult coarse = runOvinfo({"--json", "gamma", "verify", profile});
    // The readback differs from the profile, yet the exit code is success, because a difference
    // that 8 bits of precision explain is not counted as a wrong ramp.
    EXPECT_EQ(coarse.exit, ovinfo::kExitOk) << coarse.out << coarse.err;
    auto doc = nlohmann::json::parse(coarse.out);
    EXPECT_EQ(doc["version"], ovinfo::kJsonVersion);
    EXPECT_EQ(doc["withinPrecision"], true);
    EXPECT_EQ(doc["precisionBits"], 8);
    long worst = 0;
    // The largest gap comes at entry 10: the word 2300 reads back as 8 x 257 = 2056, which is 244
    // less. The signed maximum is enough here, since gaps the other way cannot exceed the high
    // byte, at most 200.
    for (unsigned v : table) worst = std::max(worst, static_cast<long>(v) - static_cast<long>((v >> 8) * 257));
    EXPECT_EQ(doc["largestDifference"], worst);

    // Another ramp is not within any precision.
    m.gdi.gamma(kDisplay1).precisionBits = 16;
    // The precision goes back to 16 bits before this different ramp is written, so rounding cannot
    // account for the mismatch and verify has to fail.
    ASSERT_EQ(runOvinfo({"gamma", "set", "--gamma", "2.2"}).exit, ovinfo::kExitOk);
    OvinfoResult off = runOvinfo({"gamma", "verify", profile});
    EXPECT_EQ(off.exit, ovinfo::kExitFailed);
    EXPECT_THAT(off.out, HasSubstr("NOT within the system's precision\n"));
    EXPECT_THAT(off.out, HasSubstr(" words (red entry "));
    EXPECT_EQ(nlohmann::json::parse(runOvinfo({"--json", "gamma", "verify", profile}).out)["precisionBits"], 16);
    EXPECT_THAT(off.out, HasSubstr(" loaded, "));
}

// --gamma takes 0.1 to 10, the ends included.
TEST_F(OvinfoGamma, SetGammaAtTheEndsOfItsRange) {
    m.loader.setOsVersion(10, 0, 22631);
    for (double g : {0.1, 10.0}) {
        OvinfoResult r = runOvinfo({"gamma", "set", "--gamma", g == 10.0 ? "10" : "0.1"});
        ASSERT_EQ(r.exit, ovinfo::kExitOk) << g << ": " << r.err;
        // The exponent is 1 / g. Entry 64 is about 0.25 of the input range: gamma 0.1 raises it to
        // the power 10, which rounds to word 0, and gamma 10 takes the tenth root, about 0.87 of
        // full scale.
        EXPECT_EQ(words()[64], std::lround(65535 * std::pow(64 / 255.0, 1 / g))) << g;
    }
}

std::string fileText(const std::string& path) {
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What dispwin -s saved of a ramp (ArgyllCMS 2.3.1, on an X server whose
// words have full scale 65535) writes the words of that ramp itself; a .cal
// file that holds no ramp of 256 entries is refused naming the line.
TEST_F(OvinfoGamma, ArgyllCalFileWritesTheWordsOfTheRampItWasSavedFrom) {
    // The .cal file holds fractions of a full scale of 65535, so the machine needs a build with
    // that same scale for the words to come out equal.
    m.loader.setOsVersion(10, 0, 22631);
    const std::string data = std::string(OV_SOURCE_DIR) + "/tests/data/calibration/";
    ASSERT_EQ(runOvinfo({"gamma", "set", "--file", data + "ramp.txt"}).exit, ovinfo::kExitOk);
    const std::vector<std::uint16_t> fromRamp = words();
    // These are conditions on the test data: if two channels were equal, a .cal reader that mixed
    // them up would still pass the comparison below.
    ASSERT_NE(fromRamp[100], fromRamp[256 + 100]) << "the channels differ";
    ASSERT_NE(fromRamp[256 + 100], fromRamp[512 + 100]);
    m.gdi.gamma(kDisplay1).words.fill(0);
    OvinfoResult cal = runOvinfo({"gamma", "set", "--file", data + "dispwin-s.cal"});
    ASSERT_EQ(cal.exit, ovinfo::kExitOk) << cal.err;
    EXPECT_EQ(words(), fromRamp);

    const std::string text = fileText(data + "dispwin-s.cal");
    // Returns a copy of the .cal text with the first occurrence of from replaced. If the text is
    // not found, the test fails here, so a changed data file cannot quietly turn a case into an
    // unmodified, valid file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {
        {"255 sets", replaced("NUMBER_OF_SETS 256", "NUMBER_OF_SETS 255"),
         "line 14: NUMBER_OF_SETS is 255; a ramp has 256 entries"},
        {"no blue", replaced("RGB_B", "XYZ_Z"), "line 15: the data format names no RGB_B"},
        {"another sampling", replaced("0.00392157 0.0460365", "0.5 0.0460365"),
         "line 17: RGB_I is 0.500000, set 1 lies at 0.003922 (entry/255)"},
        {"a short set", replaced("0.00392157 0.0460365 0.00392157 0.0993668", "0.00392157 0.0460365 0.00392157"),
         "line 17: 3 values, the data format names 4"},
        {"not RGB", replaced("COLOR_REP \"RGB\"", "COLOR_REP \"CMYK\""), "line 7: COLOR_REP is \"CMYK\""},
        {"cut short", text.substr(0, text.find("END_DATA\n")), "ends before the END_DATA of its table"},
        {"not a number", replaced("0.0460365", "0.04x"), "line 17: \"0.04x\" is not a number"},
    };
    // Two ramps have already been written in this test, so the refusals are measured against this
    // count and not against zero.
    const std::size_t calls = m.core.callCount("SetDeviceGammaRamp");
    for (const Case& c : cases) {
        OvinfoResult r = runOvinfo({"gamma", "set", "--file", write("bad.cal", c.content)});
        EXPECT_EQ(r.exit, ovinfo::kExitInput) << c.name;
        EXPECT_THAT(r.err, HasSubstr("bad.cal: " + std::string(c.message))) << c.name;
    }
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), calls);
}

// profile install associates a profile and loads its curves in one step;
// gamma load without a profile loads the curves of the one the screen has.
TEST_F(OvinfoGamma, InstallAndLoadTheScreensOwnProfile) {
    // The full scale 65535 lets the 16-bit table entries reach the card unchanged, which is why
    // curves can be compared with words() exactly.
    m.loader.setOsVersion(10, 0, 22631);
    std::vector<unsigned> table;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < 256; ++i) table.push_back((i * 257u * (3 - c)) / 3 + c);
    const std::string profile = ov::test::profileWithVcgt(ov::test::vcgtTable(3, 256, 2, table));
    // The path belongs to the simulated machine, not to the host's disk. profile install looks
    // among these files, while the gamma load tests above hand over host files made with write().
    m.color.addFile("C:\\Users\\me\\cal.icc", {profile.begin(), profile.end()});
    const std::vector<std::uint16_t> curves(table.begin(), table.end());

    OvinfoResult install = runOvinfo({"profile", "install", "C:\\Users\\me\\cal.icc"});
    ASSERT_EQ(install.exit, ovinfo::kExitOk) << install.err;
    EXPECT_THAT(install.out, HasSubstr("screen 0 (\\\\.\\DISPLAY1): installed C:\\Users\\me\\cal.icc\n"));
    EXPECT_THAT(install.out, HasSubstr("loaded the calibration curves of C:\\Users\\me\\cal.icc"));
    EXPECT_EQ(words(), curves);
    const std::string installed = m.color.installedPath("cal.icc");
    EXPECT_EQ(runOvinfo({"profile", "get"}).out, installed + "\n");

    // The install already loaded the curves, so they are removed first, and the check that they
    // are gone shows that the load without a path brings them back.
    ASSERT_EQ(runOvinfo({"gamma", "reset"}).exit, ovinfo::kExitOk);
    ASSERT_NE(words(), curves);
    OvinfoResult load = runOvinfo({"gamma", "load"});
    ASSERT_EQ(load.exit, ovinfo::kExitOk) << load.err;
    // The message names the installed copy, because without an argument the path comes from the
    // screen's association. The install above named the file it was given.
    EXPECT_THAT(load.out, HasSubstr("loaded the calibration curves of " + installed));
    EXPECT_EQ(words(), curves);

    ASSERT_EQ(runOvinfo({"profile", "clear"}).exit, ovinfo::kExitOk);
    // Counted after the successful loads and the reset, so the check below isolates the load that
    // finds no profile: it must fail without falling back to a linear ramp.
    const std::size_t calls = m.core.callCount("SetDeviceGammaRamp");
    OvinfoResult none = runOvinfo({"gamma", "load"});
    EXPECT_EQ(none.exit, ovinfo::kExitFailed);
    EXPECT_THAT(none.err, HasSubstr("screen 0 (\\\\.\\DISPLAY1) has no associated profile"));
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), calls);

    // A screen whose ramp cannot be set gets no profile it cannot calibrate.
    m.gdi.gamma(kDisplay1).supported = false;
    // The earlier install is already in the count. An unchanged number shows that the ramp's
    // support is tested before the profile reaches the system, so no association is left behind
    // without its curves.
    const std::size_t installs = m.core.callCount("InstallColorProfileW");
    OvinfoResult fixed = runOvinfo({"profile", "install", "C:\\Users\\me\\cal.icc"});
    EXPECT_EQ(fixed.exit, ovinfo::kExitFailed);
    EXPECT_THAT(fixed.err, HasSubstr("cannot be set, so its calibration cannot be loaded"));
    EXPECT_EQ(m.core.callCount("InstallColorProfileW"), installs);
}

TEST_F(OvinfoGamma, BadProfilesAreRefusedBeforeTheCardIsTouched) {
    // Content that is no usable profile ends in kExitFailed. The formula with a maximum of 1.5 is
    // well formed but asks for more than the largest word, and so ends in kExitUsage like an
    // excessive value in a ramp file.
    struct Case {
        const char* name;
        std::string bytes;
        int exit;
        const char* message;
    } cases[] = {
        {"not a profile", "hello, I am not an ICC profile", ovinfo::kExitFailed, "not an ICC profile"},
        {"two channels", ov::test::profileWithVcgt(ov::test::vcgtTable(2, 2, 2, {0, 1, 2, 3})), ovinfo::kExitFailed,
         "its vcgt table has 2 channels, not 1 or 3"},
        {"3-byte entries", ov::test::profileWithVcgt(ov::test::vcgtTable(1, 2, 3, {0, 1})), ovinfo::kExitFailed,
         "entries of 3 bytes, not 1 or 2"},
        {"cut short", ov::test::profileWithVcgt([] {
             // The full table needs 18 bytes ahead of the entries plus 768 x 2 = 1536 bytes of
             // them, 1554 in all. Cutting it to 300 leaves the header intact, so the declared size
             // disagrees with the bytes present.
             auto t = ov::test::vcgtTable(3, 256, 2, std::vector<unsigned>(768, 0));
             t.resize(300);
             return t;
         }()),
         ovinfo::kExitFailed, "its vcgt table is cut short: 300 bytes, 1554 needed"},
        {"unknown form", ov::test::profileWithVcgt({'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 2}), ovinfo::kExitFailed,
         "unknown form 2"},
        {"formula above full scale", ov::test::profileWithVcgt(ov::test::vcgtFormula({1, 0, 1.5, 1, 0, 1, 1, 0, 1})),
         ovinfo::kExitUsage, ": above the largest word, 65535"},
    };
    for (const Case& c : cases) {
        std::string path = write("bad.icc", c.bytes);
        for (const char* action : {"load", "verify"}) {
            // The formula case is about a word that cannot be written, so only load is checked for
            // it.
            if (c.exit == ovinfo::kExitUsage && std::string(action) == "verify") continue;
            OvinfoResult r = runOvinfo({"gamma", action, path});
            EXPECT_EQ(r.exit, c.exit) << c.name << " " << action;
            EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name << " " << action;
        }
    }
    OvinfoResult missing = runOvinfo({"gamma", "load", (dir_ / "absent.icc").string()});
    EXPECT_EQ(missing.exit, ovinfo::kExitInput);
    EXPECT_THAT(missing.err, HasSubstr("absent.icc: No such file or directory"));
    // This has to stay ahead of the piped profile below, which loads successfully and therefore
    // does write a ramp.
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), 0u);

    // A profile on standard input.
    OvinfoResult piped = runOvinfo({"gamma", "load", "-"}, ov::test::profileWithVcgt({}));
    EXPECT_EQ(piped.exit, ovinfo::kExitOk) << piped.err;
}

TEST_F(OvinfoMachine, ProfileSetTellsAMissingFileFromANonProfile) {
    const std::string profile = ov::test::profileWithVcgt({});
    m.color.addFile("C:\\Users\\me\\calibrated.icc", {profile.begin(), profile.end()});
    // This file exists but holds only the two bytes "hi", so it separates "not a profile"
    // (kExitFailed) from "not there" (kExitInput).
    m.color.addFile("C:\\Users\\me\\notes.txt", {'h', 'i'});
    EXPECT_THAT(runOvinfo({"profile", "get"}).out, HasSubstr("(no profile)"));
    OvinfoResult set = runOvinfo({"profile", "set", "C:\\Users\\me\\calibrated.icc"});
    ASSERT_EQ(set.exit, ovinfo::kExitOk) << set.err;
    // The system names the installed copy in its colour directory.
    const std::string installed = m.color.installedPath("calibrated.icc");
    EXPECT_EQ(runOvinfo({"profile", "get"}).out, installed + "\n");
    auto json = nlohmann::json::parse(runOvinfo({"--json", "profile", "get"}).out);
    EXPECT_EQ(json["version"], ovinfo::kJsonVersion);
    EXPECT_EQ(json["profile"], installed);
    ASSERT_EQ(runOvinfo({"profile", "clear"}).exit, ovinfo::kExitOk);
    EXPECT_THAT(runOvinfo({"profile", "get"}).out, HasSubstr("(no profile)"));

    // The successful set above has already installed once, so both refusals are compared with this
    // count.
    const std::size_t calls = m.core.callCount("InstallColorProfileW");
    OvinfoResult missing = runOvinfo({"profile", "set", "C:\\nowhere\\none.icc"});
    EXPECT_EQ(missing.exit, ovinfo::kExitInput);
    EXPECT_THAT(missing.err, HasSubstr("C:\\nowhere\\none.icc: No such file or directory"));
    OvinfoResult text = runOvinfo({"profile", "set", "C:\\Users\\me\\notes.txt"});
    EXPECT_EQ(text.exit, ovinfo::kExitFailed);
    EXPECT_THAT(text.err, HasSubstr("notes.txt: not an ICC profile"));
    EXPECT_EQ(m.core.callCount("InstallColorProfileW"), calls) << "refused before the system is asked";
}

// A profile that the system keeps is no success of profile clear (the
// library answers 0 for it too); a screen without one has nothing to clear.
TEST_F(OvinfoMachine, ProfileClearThatTheSystemRefusesFails) {
    // The association is made directly on the simulated system, without a profile file or an
    // install, because clearing is all that is tested.
    m.color.associate(kMonitor, "kept.icc");
    // The fault stays until clearFaults(), so the later clear succeeds only because the fault is
    // lifted first. In between, the profile must still be associated.
    m.core.failAlways("DisassociateColorProfileFromDeviceW");
    OvinfoResult r = runOvinfo({"profile", "clear"});
    EXPECT_EQ(r.exit, ovinfo::kExitFailed);
    EXPECT_THAT(r.err, HasSubstr("the system did not clear the profile of screen 0"));
    EXPECT_EQ(m.color.profilesOf(kMonitor), std::vector<std::string>{"kept.icc"});

    m.core.clearFaults();
    ASSERT_EQ(runOvinfo({"profile", "clear"}).exit, ovinfo::kExitOk);
    // The second clear finds nothing left. It succeeds, with a message of its own, so clearing can
    // be repeated without harm to a script.
    OvinfoResult none = runOvinfo({"profile", "clear"});
    EXPECT_EQ(none.exit, ovinfo::kExitOk);
    EXPECT_EQ(none.out, "screen 0 (\\\\.\\DISPLAY1): has no profile\n");
}

// On a machine, a file of the host is not one of the machine's: the message
// says where the machine's files are listed.
TEST_F(OvinfoMachine, ProfileSetOfAHostFileNamesTheMachinesFiles) {
    // write() puts a valid profile on the host's disk, so the refusal cannot be due to its
    // content. Both actions must stop before InstallColorProfileW is called.
    const std::string host = write("host.icc", ov::test::profileWithVcgt({}));
    for (const char* action : {"set", "install"}) {
        OvinfoResult r = runOvinfo({"profile", action, host});
        EXPECT_EQ(r.exit, ovinfo::kExitInput) << action;
        EXPECT_THAT(r.err, HasSubstr(host + ": no file of the machine: the machine's files are listed under color.files"))
            << action;
    }
    EXPECT_EQ(m.core.callCount("InstallColorProfileW"), 0u);
}

// A machine file's profile files: a path alone is a profile (with no tags),
// bytes given are the file's content.
TEST(OvinfoMachineFileProfiles, FilesByPathAreProfilesAndBytesAreTheContent) {
    // The raw string leaves the backslashes to JSON, where each pair stands for one, so the device
    // name is again \\.\DISPLAY1. The bytes 6869 are hexadecimal for "hi".
    const std::string machine = R"({"format": "orvel2-machine", "version": 1,
        "adapters": [{"deviceName": "\\\\.\\DISPLAY1", "monitors": [{"deviceId": "MONITOR\\ABC1234\\0000"}]}],
        "color": {"files": ["C:\\profiles\\plain.icc", {"path": "C:\\profiles\\notes.txt", "bytes": "6869"}]}})";
    struct Case {
        const char* path;
        int exit;
        const char* message;
    } cases[] = {
        {"C:\\profiles\\plain.icc", ovinfo::kExitOk, ""},
        {"C:\\profiles\\notes.txt", ovinfo::kExitFailed, "notes.txt: not an ICC profile"},
        {"C:\\profiles\\absent.icc", ovinfo::kExitInput, "absent.icc: No such file or directory"},
    };
    for (const Case& c : cases) {
        // There is no fixture here: the machine comes from standard input through --machine -, and
        // its text is passed again for each case.
        OvinfoResult r = runOvinfo({"--machine", "-", "profile", "set", c.path}, machine);
        EXPECT_EQ(r.exit, c.exit) << c.path << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.path;
    }
}

}  // namespace
