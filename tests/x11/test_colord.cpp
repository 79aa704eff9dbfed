// Profiles of X11 screens through colord on a private system bus (the
// scenarios "colord" and "colord-gone", tests/x11/x11.cmake): the display
// device is made as a settings daemon makes it, and what the library sets
// or reads is checked against what colormgr and xprop say. Each test puts
// colord back as it found it, which its fixture checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "live_helpers.h"
#include "orvel2.h"

namespace {

using ov::live::run;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

std::string scenario() {
    const char* name = std::getenv("OV_X11_SCENARIO");
    return name ? name : "";
}


Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kCall = "gdbus call --system --dest org.freedesktop.ColorManager ";
const std::string kManager = "--object-path /org/freedesktop/ColorManager --method org.freedesktop.ColorManager.";

// The object path in gdbus's answer "(objectpath '/org/...',)".
std::string objectPathIn(const std::string& answer) {
    std::smatch m;
    return std::regex_search(answer, m, std::regex("'(/org/freedesktop/ColorManager/[^']*)'")) ? m[1].str() : "";
}

// The file of a device's default profile as colormgr reads it; empty when
// it says there is none.
std::string colormgrDefault(const std::string& device) {
    std::smatch m;
    const std::string out = run("colormgr device-get-default-profile " + device + " 2>&1");
    return std::regex_search(out, m, std::regex("Filename:\\s*(\\S+)")) ? m[1].str() : "";
}

// Every device and profile of colord with their associations and files.
std::string colordState() {
    return run("colormgr get-devices 2>&1; colormgr get-profiles 2>&1 | grep -E 'Object Path|Filename'");
}

// A real profile (colord's own sRGB, which colord can parse) made unique by
// its creation date, so that colord knows it by no other file.
std::string uniqueProfile(const fs::path& dir, const std::string& name, unsigned char tag) {
    Bytes bytes = readFile("/usr/share/color/icc/colord/sRGB.icc");
    if (bytes.size() < 128) return "";
    for (int i = 24; i < 36; ++i) bytes[i] = static_cast<unsigned char>(tag + i);
    for (int i = 84; i < 100; ++i) bytes[i] = 0;  // no profile id to disagree with
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
}


// The size in bytes of the root window's _ICC_PROFILE, -1 when it has none.
long rootProfileSize() {
    const std::string out = run("xprop -root -notype _ICC_PROFILE 2>&1");
    if (out.find("not found") != std::string::npos || out.find('=') == std::string::npos) return -1;
    return static_cast<long>(std::count(out.begin(), out.end(), ',')) + 1;
}

pid_t pidFrom(const char* variable) {
    const char* text = std::getenv(variable);
    return text && *text ? static_cast<pid_t>(std::atol(text)) : 0;
}

class ColordFixture : public testing::Test {
protected:
    void start(const char* scenarioName, bool withOutputName) {
        if (scenario() != scenarioName) GTEST_SKIP() << "runs in the X11 scenario " << scenarioName;
        dir = fs::path(std::getenv("XDG_CACHE_HOME")).parent_path() / "caller";
        fs::create_directories(dir);
        before = colordState();
        ASSERT_GE(OvFindScreens(), 1);
        screen = OvGetScreenAtIndex(0);
        output = OvGetX11ScreenDisplayName(screen);
        // As a settings daemon makes it: its output's name in the metadata,
        // else only the id that names it.
        const std::string metadata = withOutputName ? ", 'XRANDR_name': '" + output + "'" : "";
        device = objectPathIn(run(kCall + kManager + "CreateDevice xrandr-" + output +
                                  " normal \"{'Kind': 'display', 'Mode': 'physical'" + metadata + "}\" 2>&1"));
        ASSERT_NE(device, "") << "colord made no device";
    }
    void TearDown() override {
        if (device.empty()) return;
        OvReleaseScreens();
        run(kCall + kManager + "DeleteDevice " + device + " 2>&1");
        for (const std::string& file : files) {
            const std::string profile = objectPathIn(run(kCall + kManager + "FindProfileByFilename " + file + " 2>&1"));
            if (!profile.empty()) run(kCall + kManager + "DeleteProfile " + profile + " 2>&1");
        }
        run("xprop -root -remove _ICC_PROFILE; xprop -root -remove _ICC_PROFILE_IN_X_VERSION");
        EXPECT_EQ(colordState(), before) << "colord is not as the test found it";
    }
    std::string profile(const std::string& name, unsigned char tag) {
        files.push_back(uniqueProfile(dir, name, tag));
        return files.back();
    }
    std::string ovinfoSource() {
        std::smatch m;
        const std::string out = run(std::string(std::getenv("OV_OVINFO")) + " --json screens");
        return std::regex_search(out, m, std::regex("\"profileSource\":\\s*\"([a-z0-9]+)\"")) ? m[1].str() : "";
    }

    fs::path dir;
    std::string before, output, device;
    std::vector<std::string> files;
    OvScreenRef screen = nullptr;
};

class X11Colord : public ColordFixture {
protected:
    void SetUp() override { start("colord", true); }
};

TEST_F(X11Colord, AProfileSetIsColordsDefaultAndTheRootWindowsToo) {
    const std::string a = profile("a.icc", 'a'), b = profile("b.icc", 'b');
    EXPECT_EQ(ov::live::screenProfile(screen), "") << "the device has no profile yet";
    EXPECT_EQ(ovinfoSource(), "colord");

    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    EXPECT_EQ(colormgrDefault(device), a);
    EXPECT_EQ(rootProfileSize(), static_cast<long>(fs::file_size(a))) << "X-only readers see it too";
    ASSERT_EQ(OvSetScreenProfile(screen, b.c_str()), 1);
    EXPECT_EQ(colormgrDefault(device), b);
    EXPECT_EQ(ov::live::screenProfile(screen), b);

    // Known to colord now: made the default again, not imported twice.
    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    EXPECT_EQ(colormgrDefault(device), a);
    const std::string listed = run("colormgr get-profiles 2>&1");
    std::size_t count = 0;
    for (std::size_t at = listed.find(a); at != std::string::npos; at = listed.find(a, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << "one profile of colord for the file";
}

TEST_F(X11Colord, ADefaultMadeWithColormgrIsWhatTheLibraryAnswers) {
    const std::string c = profile("c.icc", 'c'), d = profile("d.icc", 'd');
    int made = 0;
    for (const std::string& file : {c, d}) {
        const std::string id = "ovtest-" + std::to_string(++made);
        const std::string profile =
            objectPathIn(run(kCall + kManager + "CreateProfile " + id + " normal \"{'Filename': '" + file + "'}\" 2>&1"));
        ASSERT_NE(profile, "") << file;
        run("colormgr device-add-profile " + device + " " + profile + " 2>&1");
        run("colormgr device-make-profile-default " + device + " " + profile + " 2>&1");
        ASSERT_EQ(colormgrDefault(device), file);
        EXPECT_EQ(ov::live::screenProfile(screen), file);
    }
    // ovinfo's gamma load without a profile takes the screen's: colord's default.
    EXPECT_THAT(run(std::string(std::getenv("OV_OVINFO")) + " gamma load 2>&1"), testing::HasSubstr(d));
}

TEST_F(X11Colord, ClearingRemovesTheDefaultAssociation) {
    const std::string a = profile("a.icc", 'e');
    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    ASSERT_EQ(colormgrDefault(device), a);
    ASSERT_EQ(OvSetScreenProfile(screen, nullptr), 1);
    EXPECT_EQ(colormgrDefault(device), "");
    EXPECT_EQ(ov::live::screenProfile(screen), "");
    EXPECT_EQ(rootProfileSize(), -1);
    EXPECT_EQ(OvSetScreenProfile(screen, nullptr), 1) << "clearing what is not there";
}

TEST_F(X11Colord, AStalledColordFailsWithinTheDeadlineAndChangesNothing) {
    const std::string a = profile("a.icc", 'f'), b = profile("b.icc", 'g');
    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    const pid_t colord = pidFrom("OV_COLORD_PID");
    ASSERT_GT(colord, 0);
    ASSERT_EQ(kill(colord, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{colord};

    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    unsigned n = 0;
    const int got = OvGetScreenProfile(screen, nullptr, &n);
    const int set = OvSetScreenProfile(screen, b.c_str());
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(set, 0);
    EXPECT_LT(seconds, 8.0) << "two calls of a 2 s deadline each";
    EXPECT_THAT(log, testing::HasSubstr("colord: colord did not answer within 2000 ms"));
    EXPECT_EQ(rootProfileSize(), static_cast<long>(fs::file_size(a))) << "a failed call leaves the root window";

    kill(colord, SIGCONT);
    EXPECT_EQ(colormgrDefault(device), a);
    EXPECT_EQ(ov::live::screenProfile(screen), a);
}

// Linux paths are bytes; D-Bus strings are UTF-8, and libdbus ends the
// process on one that is not. Such a profile cannot be given to colord: the
// call fails and the caller goes on.
TEST_F(X11Colord, AProfilePathThatIsNoUtf8FailsWithoutEndingTheProcess) {
    const std::string good = profile("good.icc", 'u');
    ASSERT_EQ(OvSetScreenProfile(screen, good.c_str()), 1);
    const std::string bad = profile("bad-\xff\xfe.icc", 'v');
    ASSERT_TRUE(fs::exists(bad));
    EXPECT_EQ(OvSetScreenProfile(screen, bad.c_str()), 0);
    EXPECT_EQ(colormgrDefault(device), good);
    EXPECT_EQ(ov::live::screenProfile(screen), good);
}

class X11ColordById : public ColordFixture {
protected:
    void SetUp() override { start("colord", false); }
};

TEST_F(X11ColordById, ADeviceWithoutTheOutputsNameIsFoundByTheIdTheDaemonsGiveIt) {
    // Xvfb's output has no EDID: the id is "xrandr-" and the output's name.
    const std::string a = profile("a.icc", 'h');
    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    EXPECT_EQ(colormgrDefault(device), a);
}

TEST(X11ColordNoDevice, WithoutADeviceTheRootWindowAnswersAndNoDeviceIsMade) {
    if (scenario() != "colord") GTEST_SKIP() << "runs in the X11 scenario colord";
    const std::string devices = run("colormgr get-devices 2>&1");
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    const fs::path dir = fs::path(std::getenv("XDG_CACHE_HOME")).parent_path() / "caller";
    fs::create_directories(dir);
    const std::string a = uniqueProfile(dir, "n.icc", 'n');
    ASSERT_EQ(OvSetScreenProfile(s, a.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(s), a);
    EXPECT_EQ(rootProfileSize(), static_cast<long>(fs::file_size(a)));
    EXPECT_EQ(run("colormgr get-devices 2>&1"), devices) << "the library never makes a device";
    EXPECT_THAT(run("colormgr get-profiles 2>&1"), testing::Not(testing::HasSubstr(a))) << "nor imports";
    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 1);
    OvReleaseScreens();
}

class X11ColordGone : public ColordFixture {
protected:
    void SetUp() override { start("colord-gone", true); }
    void TearDown() override {}  // colord is gone: nothing to put back
};

TEST_F(X11ColordGone, ColordKilledAndItsBusStalledOrKilledLeaveNoCrashAndNoWaitPastTheDeadline) {
    const std::string a = profile("a.icc", 'k'), b = profile("b.icc", 'l'), c = profile("c.icc", 'm');
    ASSERT_EQ(OvSetScreenProfile(screen, a.c_str()), 1);
    ASSERT_EQ(colormgrDefault(device), a);

    const pid_t colord = pidFrom("OV_COLORD_PID"), bus = pidFrom("OV_BUS_PID");
    ASSERT_GT(colord, 0);
    ASSERT_GT(bus, 0);
    ASSERT_EQ(kill(colord, SIGKILL), 0);
    for (int i = 0; i < 100 && kill(colord, 0) == 0; ++i) usleep(20000);
    EXPECT_EQ(ov::live::screenProfile(screen), a) << "the root window, written with colord's";
    EXPECT_EQ(OvSetScreenProfile(screen, b.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(screen), b);
    EXPECT_EQ(ovinfoSource(), "x11");

    // A bus that takes the connection and never answers: bounded too.
    ASSERT_EQ(kill(bus, SIGSTOP), 0);
    const auto start = Clock::now();
    unsigned n = 0;
    EXPECT_EQ(OvGetScreenProfile(screen, nullptr, &n), 0) << "a stalled bus";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
    ASSERT_EQ(kill(bus, SIGCONT), 0);

    ASSERT_EQ(kill(bus, SIGKILL), 0);
    for (int i = 0; i < 100 && kill(bus, 0) == 0; ++i) usleep(20000);
    EXPECT_EQ(OvSetScreenProfile(screen, c.c_str()), 1);
    EXPECT_EQ(ov::live::screenProfile(screen), c);
    OvSetScreenProfile(screen, nullptr);
    OvReleaseScreens();
}

}  // namespace
