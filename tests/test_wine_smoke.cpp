// Proves the Wine harness itself: the scenarios' set-up reaches the prefix the
// test runs in, the prefix is put back between scenarios, and the two kinds
// of X display give the monitors Wine is known to report.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "wine_scenario.h"

namespace {

// The colour directory is one of the places the harness restores.
const char* const kMarkerPath = "C:\\windows\\system32\\spool\\drivers\\color\\ov-smoke.txt";

}  // namespace

TEST(WineSmoke, SetupReachesThePrefixOfTheTest) {
    if (!inScenario("smoke")) {
        GTEST_SKIP() << "runs in the Wine scenario 'smoke'";
    }
    std::ifstream marker(kMarkerPath);
    ASSERT_TRUE(marker) << "the scenario's set-up did not write " << kMarkerPath;
    std::string text;
    std::getline(marker, text);
    EXPECT_EQ(text.substr(0, 2), "ok");

    const SystemAdapter first = systemAdapter(0);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.flags & 0x5u, 0x5u) << "attached and primary";
    EXPECT_EQ(first.mode.dmPelsWidth, 1920u);
    EXPECT_EQ(first.mode.dmPelsHeight, 1080u);
    EXPECT_FALSE(systemAdapter(1).found) << "Xvfb has one screen";
}

TEST(WineSmoke, ScenariosStartFromAPristinePrefix) {
    if (!inScenario("smoke-pristine")) {
        GTEST_SKIP() << "runs in the Wine scenario 'smoke-pristine'";
    }
    EXPECT_FALSE(std::ifstream(kMarkerPath)) << "a file another scenario wrote is still there";
}

TEST(WineSmoke, DummyDisplayGivesTwoMonitors) {
    if (!inScenario("smoke-two-monitors")) {
        GTEST_SKIP() << "runs in the Wine scenario 'smoke-two-monitors'";
    }
    const SystemAdapter first = systemAdapter(0);
    const SystemAdapter second = systemAdapter(1);
    ASSERT_TRUE(first.found);
    ASSERT_TRUE(second.found);
    EXPECT_EQ(first.flags & 0x5u, 0x5u);
    EXPECT_EQ(second.flags & 0x5u, 0x1u) << "attached, not primary";
    EXPECT_EQ(second.mode.dmPositionX, 1920);
    EXPECT_EQ(second.mode.dmPositionY, 0);
    EXPECT_EQ(second.mode.dmPelsWidth, 1024u);
    EXPECT_EQ(second.mode.dmPelsHeight, 768u);
}

#endif  // _WIN32
