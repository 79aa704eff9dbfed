// The X11 screens of the shipped library against real X servers. Each test
// runs inside the scenario that OV_X11_SCENARIO names (tests/x11/x11.cmake)
// and skips itself elsewhere; the scenario's server and set-up are known,
// so the expected answers below are the set-up's own numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_helpers.h"
#include "orvel2.h"

namespace {

using ov::live::run;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// An unset variable reads as "", which matches no name in kScenarios and none passed to
// SKIP_UNLESS_IN, so every test that asks for a scenario skips itself in a plain run.
std::string scenario() {
    const char* name = std::getenv("OV_X11_SCENARIO");
    return name ? name : "";
}

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body or SetUp, not in a helper whose caller would carry on. The names are compared whole:
// "gamma" does not admit "gamma-xvfb". The do/while makes the macro one statement that takes a
// semicolon.
#define SKIP_UNLESS_IN(...)                                                         \
    do {                                                                            \
        const std::vector<std::string> names{__VA_ARGS__};                          \
        bool in = false;                                                            \
        for (const auto& n : names) in = in || scenario() == n;                     \
        if (!in) GTEST_SKIP() << "runs in the X11 scenarios " #__VA_ARGS__;         \
    } while (0)

// A file that cannot be opened gives empty Bytes, not an error, so a comparison with non-empty
// expected bytes fails by itself.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters when a test rewrites a file, since a shorter content would otherwise keep the
// old tail. The stream closes on return, so the bytes are in the file before the library is asked
// to read it.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}


// The expected answers for one screen. The bounds are desktop coordinates after rotation, the
// rotation is in degrees, and a rate of 0.0 means that the mode gives none.
struct ScreenFacts {
    std::string name;
    OvRect bounds;
    int rotation;
    double refreshRate;
    bool primary;
    bool mirroring;
};

// The screens stand in the order of the library's indices, because the test compares entry i with
// OvGetScreenAtIndex(i). The scale applies to all screens of the scenario.
struct ScenarioFacts {
    std::string scenario;
    double scale;
    std::vector<ScreenFacts> screens;
};

// The modes of cmake/xorg-dummy.conf: rate = dot clock / (htotal x vtotal).
const double k1080p = 148.5e6 / (2200.0 * 1125.0);
// 94.5e6 / 1111808 is about 84.997 Hz. The test allows a difference of 1e-9, so a rate rounded to
// 85 would fail.
const double k768 = 94.5e6 / (1376.0 * 808.0);
// 1080i: half the lines each field.
const double k1080i = 74.25e6 / (2200.0 * 1125.0 / 2.0);

// A scenario listed here is checked by AnswerWhatTheServerWasSetUpWith with no further code. The
// quarter turn of "rotated" swaps width and height, 1920 x 1080 becoming 1080 x 1920, while the
// half turn of "rotated-180" leaves them as they are.
const std::vector<ScenarioFacts> kScenarios = {
    // Xvfb names no primary output: the screen at (0, 0) is primary. Its
    // mode has no dot clock, so no rate.
    {"xvfb-one-output", 1.0, {{"screen", {0, 0, 1920, 1080}, 0, 0.0, true, false}}},
    {"dpi-120", 1.25, {{"screen", {0, 0, 1920, 1080}, 0, 0.0, true, false}}},
    {"dpi-144", 1.5, {{"DUMMY0", {0, 0, 1920, 1080}, 0, k1080p, true, false}}},
    // DUMMY1 is made primary: the output RandR names wins over (0, 0).
    {"two-side-by-side",
     1.0,
     {{"DUMMY0", {0, 0, 1920, 1080}, 0, k1080p, false, false},
      {"DUMMY1", {1920, 0, 1024, 768}, 0, k768, true, false}}},
    {"two-mirrored",
     1.0,
     {{"DUMMY0", {0, 0, 1920, 1080}, 0, k1080p, true, true},
      {"DUMMY1", {0, 0, 1920, 1080}, 0, k1080p, false, true}}},
    {"interlaced",
     1.0,
     {{"DUMMY0", {0, 0, 1920, 1080}, 0, k1080p, true, false},
      {"DUMMY1", {1920, 0, 1920, 1080}, 0, k1080i, false, false}}},
    {"rotated", 1.0, {{"default", {0, 0, 1080, 1920}, 90, 0.0, true, false}}},
    {"rotated-180", 1.0, {{"default", {0, 0, 1920, 1080}, 180, 0.0, true, false}}},
};

// Table-driven: finds the facts of the running scenario and compares each screen's answers with
// them. Scenarios without an entry in kScenarios skip.
TEST(X11Screens, AnswerWhatTheServerWasSetUpWith) {
    const ScenarioFacts* facts = nullptr;
    for (const auto& f : kScenarios)
        if (f.scenario == scenario()) facts = &f;
    if (!facts) GTEST_SKIP() << "not a scenario with known screens";

    // An ASSERT, since the loop below indexes by the expected count and would otherwise ask for
    // screens that were not found.
    ASSERT_EQ(OvFindScreens(), static_cast<int>(facts->screens.size()));
    for (unsigned i = 0; i < facts->screens.size(); ++i) {
        const ScreenFacts& want = facts->screens[i];
        // Names the screen in every failure message of this round, which the line number alone
        // could not tell.
        SCOPED_TRACE("screen " + std::to_string(i) + " " + want.name);
        OvScreenRef s = OvGetScreenAtIndex(i);
        ASSERT_NE(s, nullptr);
        // Checked for null first, so that a missing name is reported as such and stops the test.
        ASSERT_NE(OvGetX11ScreenDisplayName(s), nullptr);
        EXPECT_STREQ(OvGetX11ScreenDisplayName(s), want.name.c_str());
        const OvRect b = OvGetScreenBounds(s);
        // OvRect is compared through arrays of its four fields, so that one check covers them all
        // and prints them together. The extra parentheses keep the commas of the braces from
        // splitting the macro's arguments.
        EXPECT_EQ((std::array<int, 4>{b.x, b.y, b.width, b.height}),
                  (std::array<int, 4>{want.bounds.x, want.bounds.y, want.bounds.width, want.bounds.height}));
        EXPECT_EQ(OvGetScreenRotation(s), want.rotation);
        // Near, not equal: the library may divide in another order than the constants above and
        // differ in the last bits.
        EXPECT_NEAR(OvGetScreenRefreshRate(s), want.refreshRate, 1e-9);
        EXPECT_EQ(OvIsScreenPrimary(s), want.primary ? 1 : 0);
        EXPECT_EQ(OvIsScreenMirroring(s), want.mirroring ? 1 : 0);
        // Depth 24 is stored in 32 bits per pixel on every server here.
        EXPECT_EQ(OvGetScreenColorDepth(s), 32);
        // The scenario names carry the DPI, and 96 DPI is scale 1: 120 / 96 = 1.25 and 144 / 96 =
        // 1.5. Both axes are expected to agree, and the pixel ratio to equal the scale.
        EXPECT_DOUBLE_EQ(OvGetScreenScale(s).x, facts->scale);
        EXPECT_DOUBLE_EQ(OvGetScreenScale(s).y, facts->scale);
        EXPECT_DOUBLE_EQ(OvGetScreenPixelRatio(s).x, facts->scale);
        // The Windows questions have no answer here.
        EXPECT_EQ(OvGetWindowsScreenDeviceName(s), nullptr);
        EXPECT_EQ(OvGetWindowsScreenDeviceId(s), nullptr);
    }
    // RandR's first event on these servers follows the core's and the
    // other extensions' events: never 0 while the manager lives.
    EXPECT_GT(OvGetX11ScreenEventBase(), 0);
    // Released before the last check, which shows that the event base belongs to the manager and
    // goes back to 0 with it.
    OvReleaseScreens();
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0) << "no manager, no event base";
}

TEST(X11Logging, MessagesGoToTheLoggingLibraryByItsLinuxName) {
    SKIP_UNLESS_IN("xvfb-one-output");
    // The scenario puts libtolvane2.so on the library path; it writes to
    // standard error.
    testing::internal::CaptureStderr();
    // The capture has to be on already, because the message looked for is written during this
    // call.
    const int count = OvFindScreens();
    // The capture ends before the first ASSERT. An early return with it still running would leave
    // standard error redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(count, 1);
    EXPECT_THAT(log, testing::HasSubstr("[liborvel2] Screen screen (0, 0) 1920 x 1080"));
    OvReleaseScreens();
}

namespace {

// What a command printed on standard error, its standard output dropped.
std::string stderrOf(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>&1 >/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

}  // namespace

// ovinfo --verbose finds the logging library beside itself (a build tree)
// and in the installed lib/liborvel2/, off the library path, and keeps it
// quiet without --verbose.
TEST(X11Logging, OvinfoVerboseLoadsTheLoggingLibraryBesideItOrInstalled) {
    SKIP_UNLESS_IN("xvfb-one-output");
    namespace fs = std::filesystem;
    const char* ovinfo = std::getenv("OV_OVINFO");
    const char* installedDir = std::getenv("OV_OVINFO_LOGGING_DIR");
    const char* library = std::getenv("OV_LOGGING_LIBRARY");
    ASSERT_TRUE(ovinfo && installedDir && library) << "set by tests/x11/x11.cmake";
    const std::string message = "[liborvel2] Screen screen (0, 0) 1920 x 1080";
    // The library path of the scenario would find the library by itself.
    const std::string clean = "env -u LD_LIBRARY_PATH ";
    EXPECT_THAT(stderrOf(clean + "'" + ovinfo + "' --verbose screens"), testing::HasSubstr(message)) << "build tree";

    const fs::path prefix = fs::temp_directory_path() / "ov-x11-installed";
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "bin" / installedDir);
    fs::copy_file(ovinfo, prefix / "bin" / "ovinfo");
    fs::copy_file(library, prefix / "bin" / installedDir / "libtolvane2.so");
    const std::string installed = clean + "'" + (prefix / "bin" / "ovinfo").string() + "'";
    EXPECT_THAT(stderrOf(installed + " --verbose screens"), testing::HasSubstr(message)) << "installed";
    EXPECT_EQ(stderrOf(installed + " screens"), "") << "without --verbose the library keeps quiet";
    fs::remove(prefix / "bin" / installedDir / "libtolvane2.so");
    EXPECT_THAT(stderrOf(installed + " --verbose screens"), testing::HasSubstr("was found neither beside ovinfo"));
    fs::remove_all(prefix);
}

TEST(X11Edid, OutputPropertyReachesTheScreenByteForByte) {
    SKIP_UNLESS_IN("two-side-by-side");
    // The same file gives the expected size, bytes and manufacturer, so the comparison needs no
    // copy of the data in the test. OV_SOURCE_DIR is a string literal that joins the path at
    // compile time.
    const Bytes expected = readFile(OV_SOURCE_DIR "/examples/edid/nec-pa272w.bin");
    // An EDID consists of whole blocks of 128 bytes, so another size would mean a damaged example
    // file, not a fault of the library.
    ASSERT_EQ(expected.size() % 128, 0u);
    ASSERT_EQ(OvFindScreens(), 2);
    // The screen without the property has to answer null, which also shows that the EDID of DUMMY1
    // is not handed to its neighbour.
    EXPECT_EQ(OvGetScreenEdid(OvGetScreenAtIndex(0)), nullptr) << "DUMMY0 has no EDID property";
    OvEdidRef edid = OvGetScreenEdid(OvGetScreenAtIndex(1));
    ASSERT_NE(edid, nullptr);
    // The size is settled before the copy, so that the buffer is exactly as long as the record and
    // the returned count can be compared with it.
    ASSERT_EQ(OvGetEdidByteSize(edid), static_cast<int>(expected.size()));
    Bytes got(expected.size());
    ASSERT_EQ(OvGetEdidByteData(edid, got.data(), static_cast<unsigned>(got.size())), static_cast<int>(got.size()));
    EXPECT_EQ(got, expected);
    EXPECT_STREQ(OvGetEdidManufacturer(edid), "NEC");
    // Looked up by its monitor like any other screen.
    EXPECT_EQ(OvGetScreenForMonitor(OvGetEdidSerialNumber(edid), OvGetEdidProductName(edid)),
              OvGetScreenAtIndex(1));
    OvReleaseScreens();
}

// ---- Gamma ramps ---------------------------------------------------------

struct Ramp {
    // The parentheses make 256 zeros. With braces, {256} would be a list holding the one value
    // 256.0, and the library would read and write past its end.
    std::vector<double> red = std::vector<double>(256), green = std::vector<double>(256),
                        blue = std::vector<double>(256);
};

// One exponent for each channel, applied to i/255. For an exponent of 0.5, entry 64 is
// (64/255)^0.5, about 0.501. Entry 0 is 0 and entry 255 is exactly 1 for every positive exponent.
Ramp powerRamp(double r, double g, double b) {
    Ramp ramp;
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = std::pow(i / 255.0, r);
        ramp.green[i] = std::pow(i / 255.0, g);
        ramp.blue[i] = std::pow(i / 255.0, b);
    }
    return ramp;
}

TEST(X11Gamma, RampIsWrittenAndReadBackWithinAWord) {
    SKIP_UNLESS_IN("gamma", "gamma-xvfb");
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
    // Three different exponents, so that swapped channels cannot pass; equal ramps would hide
    // them.
    const Ramp written = powerRamp(0.5, 1.0, 2.2);
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, written.red.data(), written.green.data(), written.blue.data()), 1);
    Ramp read;
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, read.red.data(), read.green.data(), read.blue.data()), 1);
    // The server keeps 16-bit words of full scale 65535: half a word apart.
    for (int i = 0; i < 256; ++i) {
        // Rounding to the nearest of 65535 steps is off by at most half a step, about 7.6e-6.
        // ASSERT stops at the first bad entry instead of printing up to 256 failures.
        ASSERT_NEAR(read.red[i], written.red[i], 0.5 / 65535) << i;
        ASSERT_NEAR(read.green[i], written.green[i], 0.5 / 65535) << i;
        ASSERT_NEAR(read.blue[i], written.blue[i], 0.5 / 65535) << i;
    }
    // Exact, since the top entry was written as 1.0 and the word 65535 divided by 65535 is 1.0
    // without rounding. Another full scale on reading would show here.
    EXPECT_EQ(read.red[255], 1.0) << "full scale is 65535";
    // xrandr reads the same ramp: its exponents per channel.
    EXPECT_THAT(run("xrandr --verbose"), testing::HasSubstr("Gamma:      0.50:1.0:2.2"));
    // ovinfo names the full scale of the words it prints.
    EXPECT_THAT(run(std::string(std::getenv("OV_OVINFO")) + " gamma get"), testing::HasSubstr("the word 65535"));
    OvReleaseScreens();
}

// What ArgyllCMS's dispwin -s saves of a ramp that ovinfo loaded, ovinfo
// gamma set --file loads back word for word.
TEST(X11Gamma, DispwinSavedCalFileLoadsTheSameWords) {
    SKIP_UNLESS_IN("gamma");
    const std::string ovinfo = std::getenv("OV_OVINFO");
    const std::string cal = std::string(std::getenv("XDG_CACHE_HOME")) + "/saved.cal";
    ASSERT_EQ(run(ovinfo + " gamma set --file " + OV_SOURCE_DIR + "/tests/data/calibration/ramp.txt 2>&1; echo $?"),
              "0\n");
    const std::string loaded = run(ovinfo + " --json gamma get");
    ASSERT_THAT(loaded, testing::HasSubstr("\"fullScale\": 65535"));
    ASSERT_EQ(run("dispwin -d 1 -s " + cal + " >/dev/null 2>&1; echo $?"), "0\n");
    ASSERT_THAT(run("head -1 " + cal), testing::StartsWith("CAL"));
    ASSERT_EQ(run(ovinfo + " gamma reset >/dev/null; echo $?"), "0\n");
    ASSERT_NE(run(ovinfo + " --json gamma get"), loaded);
    EXPECT_EQ(run(ovinfo + " gamma set --file " + cal + " 2>&1; echo $?"), "0\n");
    EXPECT_EQ(run(ovinfo + " --json gamma get"), loaded);
}

TEST(X11Gamma, RefusedWhereTheServerHasNoRamp) {
    SKIP_UNLESS_IN("rotated");
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // Xephyr's CRTC has a ramp of size 0.
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
    // A valid ramp, so that the refusal below can only come from the screen and not from the
    // values.
    const Ramp ramp = powerRamp(0.5, 0.5, 0.5);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red.data(), ramp.green.data(), ramp.blue.data()), 0);
    // Reading is refused as well as writing: the support answer, the setter and the getter have to
    // agree.
    Ramp read;
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, read.red.data(), read.green.data(), read.blue.data()), 0);
    OvReleaseScreens();
}

// ---- Profiles ------------------------------------------------------------

// A small ICC profile: a header with its size and the "acsp" signature,
// an empty tag table, and a mark that tells two of them apart.
Bytes iccProfile(unsigned char mark, std::size_t size = 160) {
    // The first four bytes hold the size, highest byte first: 160 gives 0, 0, 0, 160 and 300 gives
    // 0, 0, 1, 44. The mark goes into the last byte, so size has to be above 40 to keep it clear
    // of the signature at bytes 36 to 39.
    Bytes bytes(size, 0);
    bytes[0] = static_cast<unsigned char>(size >> 24);
    bytes[1] = static_cast<unsigned char>(size >> 16);
    bytes[2] = static_cast<unsigned char>(size >> 8);
    bytes[3] = static_cast<unsigned char>(size);
    bytes[36] = 'a';
    bytes[37] = 'c';
    bytes[38] = 's';
    bytes[39] = 'p';
    bytes[size - 1] = mark;
    return bytes;
}


// The property's bytes as xprop prints them ("_ICC_PROFILE(CARDINAL) = 0, 0, ...").
std::string xpropOf(const std::string& name) { return run("xprop -root " + name + " 2>&1"); }

// Each test here sets profiles on a live server, whose root window properties outlast the manager.
// The fixture gives the caller's files a folder of their own and clears the properties afterwards.
class X11Profile : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all, so the tests need no check of
        // their own unless they want fewer scenarios.
        SKIP_UNLESS_IN("profile", "two-side-by-side");
        // A sibling of the cache folder: with the cache at /x/cache this is /x/caller. The
        // caller's files thus never mix with the copies the library keeps under the cache.
        // XDG_CACHE_HOME has to be set.
        dir = fs::path(std::getenv("XDG_CACHE_HOME")).parent_path() / "caller";
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Clears before releasing, since the screens are needed for it. It also runs after a
        // failed ASSERT, so a test that stops halfway does not leave its profile to the next one,
        // which expects none.
        for (int i = 0; i < OvGetScreenCount(); ++i) OvSetScreenProfile(OvGetScreenAtIndex(i), nullptr);
        OvReleaseScreens();
    }
    // Writes a file into the caller's folder and returns its path, replacing an earlier file of
    // that name. Tests compare this very string with the library's answer.
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        writeFile(path, bytes);
        return path;
    }
    fs::path dir;
};

// The root window property of each screen: numbered in the server's
// monitor order, where the primary output comes first.
std::string rootPropertyOf(unsigned screen) {
    if (scenario() == "two-side-by-side") return screen == 0 ? "_ICC_PROFILE_1" : "_ICC_PROFILE";  // DUMMY1 is primary
    return screen == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen);
}

TEST_F(X11Profile, SetReadReplacedAndClearedWithTheCallersFileUntouched) {
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    const std::string property = rootPropertyOf(0);
    ASSERT_EQ(OvSupportsScreenProfile(s), 1);
    EXPECT_EQ(ov::live::screenProfile(s), "") << "no profile before one is set";

    const Bytes a = iccProfile('A'), b = iccProfile('B', 300);
    const std::string pathA = file("a.icc", a), pathB = file("b.icc", b);
    ASSERT_EQ(OvSetScreenProfile(s, pathA.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(s), pathA) << "the file set still holds the property's bytes";
    EXPECT_THAT(xpropOf(property), testing::HasSubstr(property + "(CARDINAL) = 0, 0, 0, 160, 0,"));
    EXPECT_THAT(xpropOf("_ICC_PROFILE_IN_X_VERSION"), testing::HasSubstr("= 4"));

    ASSERT_EQ(OvSetScreenProfile(s, pathB.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(s), pathB);
    EXPECT_EQ(readFile(pathA), a) << "setting reads the caller's file, never writes it";
    EXPECT_EQ(readFile(pathB), b);

    // Once the caller's file no longer holds the bytes, a copy answers.
    writeFile(pathB, iccProfile('C', 300));
    const std::string copy = ov::live::screenProfile(s);
    ASSERT_NE(copy, "");
    EXPECT_NE(copy, pathB);
    EXPECT_EQ(copy.rfind(std::string(std::getenv("XDG_CACHE_HOME")) + "/liborvel2/", 0), 0u) << copy;
    EXPECT_EQ(readFile(copy), b);
    EXPECT_EQ(ov::live::screenProfile(s), copy) << "the same copy again";

    ASSERT_EQ(OvSetScreenProfile(s, nullptr), 1);
    EXPECT_EQ(ov::live::screenProfile(s), "");
    EXPECT_THAT(xpropOf(property), testing::HasSubstr("not found"));
    EXPECT_EQ(readFile(pathA), a);
    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 1) << "clearing what is not there";
}

TEST_F(X11Profile, WhatIsNoIccProfileIsRefusedAndTheCurrentOneStays) {
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    const std::string good = file("good.icc", iccProfile('G'));
    ASSERT_EQ(OvSetScreenProfile(s, good.c_str()), 1);

    Bytes wrongSignature = iccProfile('W');
    wrongSignature[36] = 'x';
    Bytes sizeBeyondFile = iccProfile('S');
    sizeBeyondFile[2] = 0x10;
    const std::string text = file("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    for (const std::string& path : {text, file("wrong.icc", wrongSignature), file("size.icc", sizeBeyondFile),
                                    file("empty.icc", {}), (dir / "missing.icc").string(), dir.string()}) {
        EXPECT_EQ(OvSetScreenProfile(s, path.c_str()), 0) << path;
        EXPECT_EQ(ov::live::screenProfile(s), good) << path;
    }
}

TEST_F(X11Profile, TheCopyIsNeverWrittenThroughAPlantedLink) {
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    const Bytes profile = iccProfile('L');
    const std::string source = file("l.icc", profile);
    ASSERT_EQ(OvSetScreenProfile(s, source.c_str()), 1);
    fs::remove(source);
    const std::string copy = ov::live::screenProfile(s);
    ASSERT_NE(copy, "");

    // Someone replaces the copy with a link to a file of the user's.
    const std::string victim = file("victim", Bytes{'k', 'e', 'e', 'p'});
    fs::remove(copy);
    fs::create_symlink(victim, copy);
    EXPECT_EQ(ov::live::screenProfile(s), copy);
    EXPECT_EQ(readFile(victim), (Bytes{'k', 'e', 'e', 'p'})) << "the link was followed";
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(readFile(copy), profile);

    // A folder that others may write to is not used at all.
    const fs::path folder = fs::path(copy).parent_path();
    fs::remove(copy);
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(ov::live::screenProfile(s), "");
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(ov::live::screenProfile(s), copy);
}

TEST_F(X11Profile, EachScreenHasItsOwnPropertyNumberedInMonitorOrder) {
    SKIP_UNLESS_IN("two-side-by-side");
    ASSERT_EQ(OvFindScreens(), 2);
    const std::string first = file("first.icc", iccProfile('1')), second = file("second.icc", iccProfile('2'));
    // DUMMY1, second in the screen resources, is the primary: monitor 0.
    ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(1), second.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(OvGetScreenAtIndex(0)), "");
    EXPECT_THAT(xpropOf("_ICC_PROFILE"), testing::HasSubstr("_ICC_PROFILE(CARDINAL) = 0, 0, 0, 160"));
    EXPECT_THAT(xpropOf("_ICC_PROFILE_1"), testing::HasSubstr("not found"));
    ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(0), first.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(OvGetScreenAtIndex(0)), first);
    EXPECT_EQ(ov::live::screenProfile(OvGetScreenAtIndex(1)), second);
}

// ---- Beside ArgyllCMS -------------------------------------------------------

// dispwin's own list of displays: the output of each display number.
std::vector<std::string> dispwinOutputs(const std::string& env) {
    const std::string list = run(env + " timeout 30 dispwin -? 2>&1");
    std::vector<std::string> outputs;
    for (std::size_t at = list.find(", Output "); at != std::string::npos; at = list.find(", Output ", at + 1)) {
        const std::size_t start = at + 9, end = list.find(' ', start);
        outputs.push_back(list.substr(start, end - start));
    }
    return outputs;
}

// xrandr --verbose prints an output's property as rows of decimal bytes.
Bytes outputPropertyBytes(const std::string& output, const std::string& property) {
    const std::string text = run("xrandr --verbose");
    const std::size_t head = text.find("\n" + output + " ");
    if (head == std::string::npos) return {};
    const std::size_t next = text.find("\nDUMMY", head + 1);
    const std::size_t at = text.find("\t" + property + ": ", head);
    if (at == std::string::npos || (next != std::string::npos && at > next)) return {};
    Bytes bytes;
    std::size_t i = at + property.size() + 3;
    // The rows go on while lines start with two tabs.
    for (;;) {
        const std::size_t eol = text.find('\n', i);
        std::istringstream row(text.substr(i, eol - i));
        for (unsigned v; row >> v;) bytes.push_back(static_cast<unsigned char>(v));
        if (eol == std::string::npos || text.compare(eol + 1, 2, "\t\t") != 0) break;
        i = eol + 3;
    }
    return bytes;
}

TEST(X11Argyll, DispwinAndTheLibraryPutAndFindEachProfileOnTheSameMonitor) {
    SKIP_UNLESS_IN("argyll-primary-first", "argyll-primary-second");
    const fs::path home = fs::path(std::getenv("XDG_CACHE_HOME")).parent_path() / "argyll-home";
    fs::create_directories(home);
    const std::string env = "HOME=" + home.string() + " XDG_CONFIG_HOME=" + (home / "config").string() +
                            " XDG_DATA_HOME=" + (home / "data").string();
    const std::vector<std::string> numbered = dispwinOutputs(env);
    ASSERT_EQ(numbered.size(), 2u) << "dispwin lists both monitors";
    // The primary output is dispwin's display 1.
    EXPECT_EQ(numbered[0], scenario() == "argyll-primary-first" ? "DUMMY0" : "DUMMY1");

    const std::string srgb = "/usr/share/color/icc/sRGB.icc", adobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
    const Bytes srgbBytes = readFile(srgb), adobeBytes = readFile(adobe);
    ASSERT_GT(srgbBytes.size(), 128u);
    ASSERT_GT(adobeBytes.size(), 128u);
    for (unsigned display = 1; display <= 2; ++display) {
        SCOPED_TRACE("dispwin display " + std::to_string(display) + " (" + numbered[display - 1] + ")");
        const std::string profile = display == 1 ? srgb : adobe;
        ASSERT_EQ(run(env + " timeout 60 dispwin -d " + std::to_string(display) + " -I " + profile +
                      " >/dev/null 2>&1; echo $?"),
                  "0\n");
    }

    // The library finds each where dispwin put it.
    ASSERT_EQ(OvFindScreens(), 2);
    for (unsigned i = 0; i < 2; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        const std::string output = OvGetX11ScreenDisplayName(s);
        SCOPED_TRACE("screen " + std::to_string(i) + " " + output);
        const Bytes& expected = output == numbered[0] ? srgbBytes : adobeBytes;
        const std::string path = ov::live::screenProfile(s);
        ASSERT_NE(path, "");
        EXPECT_EQ(readFile(path), expected);
    }

    // And dispwin's readers find what the library puts: the root window's
    // property numbered as dispwin numbers the monitor, and the output's own.
    const fs::path dir = home / "mine";
    fs::create_directories(dir);
    for (unsigned i = 0; i < 2; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        const std::string output = OvGetX11ScreenDisplayName(s);
        SCOPED_TRACE("screen " + std::to_string(i) + " " + output);
        const unsigned monitor = output == numbered[0] ? 0 : 1;
        const Bytes mine = iccProfile(static_cast<unsigned char>('a' + i), 200 + 40 * i);
        const std::string path = (dir / (output + ".icc")).string();
        writeFile(path, mine);
        ASSERT_EQ(OvSetScreenProfile(s, path.c_str()), 1);
        const std::string root = monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_1";
        const std::string size = std::to_string(mine.size());
        EXPECT_THAT(xpropOf(root), testing::HasSubstr(root + "(CARDINAL) = 0, 0, 0, " + size + ", 0,"));
        EXPECT_EQ(outputPropertyBytes(output, "_ICC_PROFILE"), mine);
    }
    for (unsigned i = 0; i < 2; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        ASSERT_EQ(OvSetScreenProfile(s, nullptr), 1);
        EXPECT_EQ(outputPropertyBytes(OvGetX11ScreenDisplayName(s), "_ICC_PROFILE"), Bytes{}) << "cleared on the output";
    }
    EXPECT_THAT(xpropOf("_ICC_PROFILE"), testing::HasSubstr("not found"));
    EXPECT_THAT(xpropOf("_ICC_PROFILE_1"), testing::HasSubstr("not found"));
    OvReleaseScreens();
}

// ---- A server that lies, stalls or hangs up ---------------------------------

// The test's own proxy (tests/x11/hostile_proxy.py) between the library and
// the scenario's server, rewriting one kind of reply.
class HostileProxy {
public:
    // The server is the scenario's, whatever $DISPLAY says meanwhile.
    explicit HostileProxy(const std::string& mangle, double delayMs = 0.0) {
        static const std::string server = std::getenv("DISPLAY");
        stats_ = (fs::path(std::getenv("XDG_CACHE_HOME")).parent_path() / "proxy-stats").string();
        fs::remove(stats_);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the test, also when the test dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string script = OV_SOURCE_DIR "/tests/x11/hostile_proxy.py";
            const std::string delay = std::to_string(delayMs);
            execlp("python3", "python3", script.c_str(), "--mangle", mangle.c_str(), "--delay-ms", delay.c_str(),
                   "--stats", stats_.c_str(), "--upstream", server.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // "display 127.0.0.1:N", within ten seconds.
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1) line += c;
        close(out[0]);
        if (line.rfind("display ", 0) == 0) display = line.substr(8, line.size() - 9);
    }
    ~HostileProxy() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The round trips so far: bursts of requests sent after a reply came.
    int roundTrips() const {
        std::ifstream in(stats_);
        int turns = 0;
        for (std::string word, n; in >> word >> n;) turns += word == "turn";
        return turns;
    }

    std::string display;

private:
    pid_t pid_ = -1;
    std::string stats_;
};

// Everything the library answers that comes from the server.
struct Answers {
    int screens = 0;
    std::vector<std::string> names;
    std::vector<int> edidBytes;
    std::vector<std::size_t> profileBytes;  // 0: no profile
    std::vector<int> gamma;                 // OvGetScreenGraphicsCardGamma
    double scale = 0.0;
    bool operator==(const Answers& o) const {
        return screens == o.screens && names == o.names && edidBytes == o.edidBytes &&
               profileBytes == o.profileBytes && gamma == o.gamma && scale == o.scale;
    }
};

std::ostream& operator<<(std::ostream& out, const Answers& a) {
    out << a.screens << " screens, scale " << a.scale;
    for (std::size_t i = 0; i < a.names.size(); ++i)
        out << "; " << a.names[i] << " EDID " << a.edidBytes[i] << " profile " << a.profileBytes[i] << " gamma "
            << a.gamma[i];
    return out;
}

Answers askEverything() {
    Answers a;
    a.screens = OvFindScreens();
    for (int i = 0; i < a.screens; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(static_cast<unsigned>(i));
        a.names.push_back(OvGetX11ScreenDisplayName(s));
        a.edidBytes.push_back(OvGetScreenEdid(s) ? OvGetEdidByteSize(OvGetScreenEdid(s)) : 0);
        std::vector<double> r(256), g(256), b(256);
        a.gamma.push_back(OvGetScreenGraphicsCardGamma(s, r.data(), g.data(), b.data()));
        const std::string path = ov::live::screenProfile(s);
        a.profileBytes.push_back(path.empty() ? 0 : readFile(path).size());
        a.scale = OvGetScreenScale(s).x;
    }
    OvReleaseScreens();
    return a;
}

class X11Hostile : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_IN("hostile");
        // As in a program that leaves SIGPIPE alone.
        signal(SIGPIPE, SIG_DFL);
        // Straight to the server: a profile on each screen, told apart by size.
        ASSERT_EQ(OvFindScreens(), 2);
        const fs::path dir = fs::path(std::getenv("XDG_CACHE_HOME")).parent_path();
        for (unsigned i = 0; i < 2; ++i) {
            const std::string path = (dir / ("hostile-" + std::to_string(i) + ".icc")).string();
            writeFile(path, iccProfile('H', kProfileBytes[i]));
            ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(i), path.c_str()), 1);
        }
        OvReleaseScreens();
        display_ = std::getenv("DISPLAY");
    }
    void TearDown() override {
        if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
    }
    static constexpr std::size_t kProfileBytes[2] = {200, 300};
    std::string display_;
};

// What the scenario's server answers when nobody lies (DUMMY1 is primary,
// has the EDID, and is monitor 0).
Answers truth() {
    Answers a;
    a.screens = 2;
    a.names = {"DUMMY0", "DUMMY1"};
    a.edidBytes = {0, 256};
    a.profileBytes = {200, 300};
    a.gamma = {1, 1};
    a.scale = 1.25;
    return a;
}

TEST_F(X11Hostile, EveryLieStallAndHangUpEndsInZeroAnswersWithinTheDeadline) {
    Answers none;
    Answers noEdids = truth();
    noEdids.edidBytes = {0, 0};
    Answers noDatabase = truth();
    noDatabase.scale = 1.0;  // the profiles still come from the outputs' copies
    Answers noRamps = truth();
    noRamps.gamma = {0, 0};
    Answers listOrder = truth();
    listOrder.profileBytes = {300, 200};  // numbered as listed: DUMMY0 reads _ICC_PROFILE
    Answers droppedAfterEnumeration = truth();
    droppedAfterEnumeration.gamma = {0, 0};
    droppedAfterEnumeration.profileBytes = {0, 0};

    // RandR's minor opcodes: 25 GetScreenResourcesCurrent, 9 GetOutputInfo,
    // 20 GetCrtcInfo, 15 GetOutputProperty, 23 GetCrtcGamma, 42 GetMonitors;
    // the core's 20 is GetProperty. Offsets are those of the reply fields.
    const struct Case {
        const char* what;
        const char* mangle;
        Answers expected;
        bool timesOut = false;  // the library logs that the server did not answer
    } cases[] = {
        {"nothing changed", "none", truth()},
        {"screen resources: more outputs than the reply holds", "randr:25:u16@18=65535", none},
        {"screen resources: more modes than the reply holds", "randr:25:u16@20=65535", none},
        {"screen resources: more crtcs than the reply holds", "randr:25:u16@16=4000", none},
        {"screen resources: cut to its header", "randr:25:length=0", none},
        {"output info: a name longer than the reply", "randr:9:u16@34=65535", none},
        {"output info: more crtcs than the reply holds", "randr:9:u16@26=65535", none},
        {"output info: more clones than the reply holds", "randr:9:u16@32=300", none},
        {"crtc info: more outputs than the reply holds", "randr:20:u16@28=65535", none},
        {"crtc info: cut to its header", "randr:20:length=0", none},
        {"output property: more items than the reply holds", "randr:15:u32@16=268435456", noEdids},
        {"output property: a format that is none", "randr:15:u8@1=7", noEdids},
        {"window property: more bytes than the reply holds", "core:20:u32@16=16777216", noDatabase},
        {"window property: 4 bytes at a time, more always to follow", "core:20:lie", noDatabase},
        {"gamma: a ramp larger than the reply", "randr:23:u16@8=65535", noRamps},
        {"monitors: more than the reply holds", "randr:42:u32@12=1000", listOrder},
        {"monitors: a monitor with more outputs than the reply holds", "randr:42:u16@38=1000", listOrder},
        {"a stall before the output information", "randr:9:stall", none, true},
        {"a stall in the middle of the screen resources", "randr:25:stall-mid", none, true},
        {"a stall in the middle of an EDID", "randr:15:stall-mid", none, true},
        {"a hang-up in the middle of a crtc's information", "randr:20:close-mid", none},
        {"a stall in the middle of a ramp", "randr:23:stall-mid", droppedAfterEnumeration, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.mangle + ")");
        HostileProxy proxy(c.mangle);
        ASSERT_FALSE(proxy.display.empty()) << "the proxy did not start";
        setenv("DISPLAY", proxy.display.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        const Answers got = askEverything();
        const std::string log = testing::internal::GetCapturedStderr();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(log.find("The X server did not answer within 5 s") != std::string::npos ||
                      log.find("the X server did not answer within 5 s") != std::string::npos,
                  c.timesOut)
            << log;
        // One call waits at most the library's deadline of 5 s; the
        // enumeration and every later call give up together.
        EXPECT_LT(seconds, 5.0 + 3.0);
    }
}

TEST_F(X11Hostile, AnEnumerationTakesFourRoundTripsOnANewConnectionAndThreeOnAnOpenOne) {
    // The dummy driver has 16 outputs, two of them on.
    HostileProxy proxy("none");
    ASSERT_FALSE(proxy.display.empty());
    setenv("DISPLAY", proxy.display.c_str(), 1);
    ASSERT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(proxy.roundTrips(), 4) << "the extension query and three stages";
    ASSERT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(proxy.roundTrips(), 4 + 3);
    OvReleaseScreens();
}

// ---- No display, a server that goes away ------------------------------------

TEST(X11NoDisplay, NoScreensAndNoEventBase) {
    SKIP_UNLESS_IN("no-display");
    // The null pointer stands for an unset variable, which is a different case from an empty one.
    // The last two are well-formed names with no server behind them.
    for (const char* display : {static_cast<const char*>(nullptr), "", ":4093", "no-such-host:0"}) {
        SCOPED_TRACE(display ? display : "(unset)");
        if (display) setenv("DISPLAY", display, 1);
        else unsetenv("DISPLAY");
        // Each round ends with a release, so the next OvFindScreens starts without a manager and
        // reads the new DISPLAY.
        EXPECT_EQ(OvFindScreens(), 0);
        EXPECT_EQ(OvGetScreenCount(), 0);
        EXPECT_EQ(OvGetScreenAtIndex(0), nullptr);
        EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
        OvReleaseScreens();
    }
}

TEST(X11NoDisplay, OvinfoSaysWhyThereAreNoScreensAndExitsWithFour) {
    SKIP_UNLESS_IN("no-display");
    const std::string ovinfo = std::getenv("OV_OVINFO");
    for (const char* command : {"screens", "--json screens", "gamma get", "profile get"}) {
        SCOPED_TRACE(command);
        const std::string said = run("DISPLAY=:4093 " + ovinfo + " " + command + " 2>&1 >/dev/null; echo \"exit $?\"");
        EXPECT_THAT(said, testing::HasSubstr("the X display \":4093\" cannot be opened"));
        EXPECT_THAT(said, testing::HasSubstr("exit 4"));
    }
    // Without $DISPLAY, the bundled example machine, as before.
    EXPECT_THAT(run("env -u DISPLAY " + ovinfo + " screens 2>&1; echo \"exit $?\""), testing::HasSubstr("exit 0"));
}

TEST(X11ServerGone, LaterCallsAnswerZeroAndTheProcessLivesOn) {
    SKIP_UNLESS_IN("server-killed");
    // As in a program that leaves SIGPIPE alone (a test runner may ignore it):
    // a write to the dead server must not end the process.
    signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_GT(OvGetX11ScreenEventBase(), 0);

    const pid_t server = static_cast<pid_t>(std::atoi(std::getenv("OV_X11_SERVER_PID")));
    // atoi gives 0 for text that is no number, and kill with 0 would signal this test's own
    // process group.
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    // Signal 0 sends nothing and only asks whether the process exists. The wait is at most 100 x
    // 50 ms = 5 s. A killed process still counts as existing until its parent has collected it.
    for (int i = 0; i < 100 && kill(server, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(kill(server, 0), 0) << "the server is still there";

    // The record stays readable; everything that asks the server answers 0.
    EXPECT_EQ(OvGetScreenBounds(s).width, 1920);
    // Serves as input for the setter and as the buffer for the getter.
    Ramp ramp = powerRamp(1, 1, 1);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red.data(), ramp.green.data(), ramp.blue.data()), 0);
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, ramp.red.data(), ramp.green.data(), ramp.blue.data()), 0);
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
    EXPECT_EQ(OvSupportsScreenProfile(s), 0);
    unsigned length = 0;
    EXPECT_EQ(OvGetScreenProfile(s, nullptr, &length), 0);
    const std::string path = (fs::path(std::getenv("XDG_CACHE_HOME")) / "p.icc").string();
    // A valid profile, so that the 0 below comes from the missing server and not from the file.
    writeFile(path, iccProfile('K'));
    EXPECT_EQ(OvSetScreenProfile(s, path.c_str()), 0);
    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 0);
    // Was above 0 before the kill, and the manager has not been released: the answer follows the
    // connection.
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    // A new search finds no server either and leaves the count at 0, so the earlier screens are no
    // longer listed.
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_EQ(OvGetScreenCount(), 0);
    OvReleaseScreens();
}

}  // namespace
