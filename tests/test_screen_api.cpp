// The screen functions of the interface: the process-wide manager, handles,
// lookups and readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "screen/screen_manager.h"
#include "screen_fixture.h"

using namespace screen_fixture;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// buildMachine only describes hardware to the simulated machine m; the interface learns of it when
// a test calls OvFindScreens. A test can therefore build, enumerate, change the adapters and
// enumerate again.
struct ScreenApi : MachineTest {

    // DISPLAY1 at the origin with two monitors (a mirror pair), DISPLAY2
    // to its right; the first and third monitors have EDIDs.
    void buildMachine() {
        // The instance name has to match a monitor below: model, backslash, instance, then the
        // suffix _0. AAA0002 gets no entry here, which is why the second screen ends up without an
        // EDID.
        m.wmi.addMonitor("DISPLAY\\AAA0001\\1&1&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("AB12-W", "SN1")));
        m.wmi.addMonitor("DISPLAY\\BBB0001\\2&1&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("CD34", "SN2")));
        auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5);
        a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001")};
        auto a2 = adapter("\\\\.\\DISPLAY2", 1920, 0, 2560, 1440);
        // Depth, frequency and orientation are set on the second adapter so that the reader test
        // sees values that come from this adapter. Orientation counts quarter turns, so 2 is read
        // back as 180 degrees.
        a2.bitsPerPixel = 30;
        a2.frequency = 75;
        a2.orientation = 2;
        a2.monitors = {monitor("BBB0001", "2&1&0&UID1", "0002")};
        // The order fixes the indices the tests use: DISPLAY1's two monitors become screens 0 and
        // 1, DISPLAY2's monitor becomes screen 2.
        m.display.adapters = {a1, a2};
    }
};

// Compares exactly, without a tolerance. That works for the values used here because 1.0, 1.25 and
// 1.5 have exact binary forms.
bool sameScale(OvScale a, OvScale b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST_F(ScreenApi, BeforeAnyEnumerationNothingIsFoundAndNothingEnumerated) {
    buildMachine();
    EXPECT_EQ(OvSupportsScreen(), 1);
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    EXPECT_EQ(screenManagerPointer(), nullptr) << "neither function creates the manager";
    // Asking for the count creates the manager but fills nothing in: the answer is 0 although the
    // machine has three monitors.
    EXPECT_EQ(OvGetScreenCount(), 0);
    EXPECT_NE(screenManagerPointer(), nullptr);
    EXPECT_EQ(OvGetScreenAtIndex(0), nullptr);
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{0, 0}), nullptr);
    EXPECT_EQ(OvGetScreenCountForMonitor("SN1", "AB12"), 0);
    // Asked a second time because a manager now exists; the earlier call took the path without
    // one.
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    // The lookups above must answer from the empty list. A single call here would mean that one of
    // them enumerated on its own.
    EXPECT_EQ(m.core.callCount("EnumDisplayDevicesA"), 0u);
    EXPECT_TRUE(m.loader.logMessages().empty());
}

TEST_F(ScreenApi, IndexLookupsStopAtTheCount) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    EXPECT_EQ(OvGetScreenCount(), 3);
    EXPECT_NE(OvGetScreenAtIndex(2), nullptr);
    // With three screens, index 3 is the first one past the end.
    EXPECT_EQ(OvGetScreenAtIndex(3), nullptr);
    // This is what -1 becomes as an unsigned index. It would slip past a bounds check that
    // converted it to a signed int.
    EXPECT_EQ(OvGetScreenAtIndex(4294967295u), nullptr);
    EXPECT_STREQ(OvGetWindowsScreenDeviceName(OvGetScreenAtIndex(2)), "\\\\.\\DISPLAY2");
}

TEST_F(ScreenApi, ReadersGiveTheRecordsValues) {
    buildMachine();
    // Display scaling off at 144 x 120 dots per inch: the scale is {1, 1},
    // the pixel ratio the system's {1.5, 1.25}, so neither passes for the other.
    m.dpi.shcore = ov::sim::ShcoreMode::absent;
    // The registry value and the DPI have to be in place before OvFindScreens, since scale and
    // pixel ratio are handed to each record when it is constructed.
    m.registry.setDword(ov::platform::kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", 0);
    // Against the base of 96 dots per inch, 144 / 96 = 1.5 and 120 / 96 = 1.25. Different values
    // on the two axes also expose a swap of x and y.
    m.dpi.setSystemDpi(144, 120);
    ASSERT_EQ(OvFindScreens(), 3);
    OvScreenRef first = OvGetScreenAtIndex(0);
    OvScreenRef third = OvGetScreenAtIndex(2);
    EXPECT_STREQ(OvGetWindowsScreenDeviceName(first), "\\\\.\\DISPLAY1");
    // The expected id is read from the simulated monitor itself, so the test does not depend on
    // how the fixture composes it.
    EXPECT_STREQ(OvGetWindowsScreenDeviceId(first), m.display.adapters[0].monitors[0].deviceId.c_str());
    EXPECT_EQ(OvRectEqual(OvGetScreenBounds(third), OvRect{1920, 0, 2560, 1440}), 1);
    EXPECT_EQ(OvGetScreenColorDepth(third), 30);
    EXPECT_EQ(OvGetScreenRefreshRate(third), 75.0);
    EXPECT_EQ(OvGetScreenRotation(third), 180);
    EXPECT_EQ(OvIsScreenPrimary(first), 1);
    EXPECT_EQ(OvIsScreenPrimary(third), 0);
    EXPECT_EQ(OvIsScreenMirroring(first), 1);
    EXPECT_EQ(OvIsScreenMirroring(third), 0);
    EXPECT_TRUE(sameScale(OvGetScreenScale(third), OvScale{1.0, 1.0}));
    EXPECT_TRUE(sameScale(OvGetScreenPixelRatio(third), OvScale{1.5, 1.25}));
    const OvSize size = OvGetScreenRenderingSize(third);
    EXPECT_EQ(size.width, 2560);
    EXPECT_EQ(size.height, 1440);
    // The Mac and X11 readers accept a Windows screen too and answer with 0 or null.
    EXPECT_EQ(OvGetMacScreenDisplayId(third), 0u);
    EXPECT_EQ(OvGetMacScreenDisplayLocation(third), 0u);
    EXPECT_EQ(OvGetX11ScreenDisplayName(third), nullptr);
    ASSERT_NE(OvGetScreenEdid(first), nullptr);
    // The second monitor of the mirror pair has no EDID data, so its screen exists but its EDID
    // handle is null.
    EXPECT_EQ(OvGetScreenEdid(OvGetScreenAtIndex(1)), nullptr);
    // The handle is the address of the OvEdid object, so the cast gives access to the parsed
    // fields. The third screen must carry the record of its own monitor, not the first one's.
    EXPECT_STREQ(reinterpret_cast<OvEdid*>(OvGetScreenEdid(third))->productName.c_str(), "CD34");
}

TEST_F(ScreenApi, MonitorLookups) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    OvScreenRef first = OvGetScreenAtIndex(0);
    // The stored name is AB12-W. Both names are cut at their first hyphen, so AB12-X and AB12-W
    // meet at AB12.
    EXPECT_EQ(OvGetScreenCountForMonitor("SN1", "AB12-X"), 1);
    EXPECT_EQ(OvGetScreenForMonitor("SN1", "AB12"), first);
    EXPECT_EQ(OvGetScreenForMonitorAtIndex("SN1", "AB12", 0), first);
    // The index counts matches, not screens: only one screen matches, so index 1 finds nothing
    // although a screen 1 exists.
    EXPECT_EQ(OvGetScreenForMonitorAtIndex("SN1", "AB12", 1), nullptr);
    EXPECT_EQ(OvGetScreenForMonitorAtIndex("SN1", "AB12", 4294967295u), nullptr);
    EXPECT_EQ(OvGetScreenForMonitor("SN2", "CD34"), OvGetScreenAtIndex(2));
    // Serial numbers are compared with letter case, so sn1 does not find SN1.
    EXPECT_EQ(OvGetScreenCountForMonitor("sn1", "AB12"), 0);
}

TEST_F(ScreenApi, PointLookups) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    EXPECT_EQ(OvGetScreenCountForPoint(OvPoint{100, 100}), 2);  // the mirror pair
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{100, 100}), OvGetScreenAtIndex(0));
    // Screens that share a point are numbered in list order, and the lookup without an index gives
    // the same screen as index 0.
    EXPECT_EQ(OvGetScreenForPointAtIndex(OvPoint{100, 100}, 0), OvGetScreenAtIndex(0));
    EXPECT_EQ(OvGetScreenForPointAtIndex(OvPoint{100, 100}, 1), OvGetScreenAtIndex(1));
    EXPECT_EQ(OvGetScreenForPointAtIndex(OvPoint{100, 100}, 2), nullptr);
    EXPECT_EQ(OvGetScreenForPointAtIndex(OvPoint{100, 100}, 4294967295u), nullptr);
    // x = 1920 is the excluded right edge of DISPLAY1 and the included left edge of DISPLAY2, so
    // the point belongs to exactly one adapter.
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{1920, 0}), OvGetScreenAtIndex(2));
    // DISPLAY2 covers x from 1920 up to but not including 1920 + 2560 = 4480.
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{4480, 0}), nullptr);  // right edge
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{0, 1440}), nullptr);
    EXPECT_EQ(OvGetScreenCountForPoint(OvPoint{-1, 0}), 0);
}

TEST_F(ScreenApi, ReleaseAndFindAgain) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    OvReleaseScreens();
    EXPECT_EQ(screenManagerPointer(), nullptr);
    // A release without a manager has to be harmless, and it must not create one just to destroy
    // it.
    OvReleaseScreens();
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    EXPECT_EQ(screenManagerPointer(), nullptr);
    // The count creates a fresh manager, which starts empty; the three screens found before the
    // release do not come back.
    EXPECT_EQ(OvGetScreenCount(), 0);

    m.display.adapters.pop_back();
    // Only DISPLAY1's mirror pair is left. A count of 2 shows that the list is built from the
    // current adapters.
    EXPECT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(OvGetScreenCount(), 2);
    m.display.adapters[0].monitors.pop_back();
    // The previous list held two screens and is replaced, not extended. With its partner gone, the
    // remaining monitor no longer counts as mirroring.
    EXPECT_EQ(OvFindScreens(), 1);
    EXPECT_EQ(OvIsScreenMirroring(OvGetScreenAtIndex(0)), 0);
    EXPECT_EQ(OvGetScreenAtIndex(1), nullptr);
}

TEST_F(ScreenApi, ReleaseEdidLeavesACurrentScreensRecordAlone) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    OvEdidRef own = OvGetScreenEdid(OvGetScreenAtIndex(0));
    ASSERT_NE(own, nullptr);
    // The record belongs to a screen that is still in the list, so this call must not free it. The
    // checks below read it through the old handle, the screen and a monitor lookup.
    OvReleaseEdid(own);
    EXPECT_EQ(OvGetScreenEdid(OvGetScreenAtIndex(0)), own);
    EXPECT_STREQ(OvGetEdidProductName(own), "AB12-W");
    EXPECT_EQ(OvGetScreenForMonitor("SN1", "AB12"), OvGetScreenAtIndex(0));
}

TEST_F(ScreenApi, RunningOutOfMemoryAnswersZero) {
    buildMachine();
    ASSERT_EQ(OvFindScreens(), 3);
    // The failure strikes while a list of three screens from the earlier call exists. Afterwards
    // neither that list nor a partly built one may be visible, so the count is 0.
    m.display.outOfMemoryAtCall(3);
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_EQ(OvGetScreenCount(), 0);
    EXPECT_EQ(OvGetScreenAtIndex(0), nullptr);
    // Zero switches the fault off. The next enumeration finds all three screens, so the failure
    // left nothing behind that blocks a retry.
    m.display.outOfMemoryAtCall(0);
    EXPECT_EQ(OvFindScreens(), 3);
}

// ---- The real system under Wine ---------------------------------------------
#ifdef _WIN32

#include <cstdlib>
#include "wine_scenario.h"

namespace {

// The manager is shared by the whole process, so it is released on both sides of each test;
// otherwise screens from one test would be seen by the next.
struct WineScreens : ::testing::Test {
    void SetUp() override { OvReleaseScreens(); }
    void TearDown() override { OvReleaseScreens(); }
};

}  // namespace

TEST_F(WineScreens, XvfbGivesOneScreenAsTheSystemReportsIt) {
    // GTEST_SKIP returns from the test, so nothing below runs outside the named scenario.
    if (!inScenario("display-xvfb")) GTEST_SKIP() << "runs in the Wine scenario 'display-xvfb'";
    const SystemAdapter real = systemAdapter(0);
    ASSERT_TRUE(real.found);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // The expected bounds come from the system's own display mode. The check against 1920 x 1080
    // further down also pins that mode to the scenario, so a wrongly set up display does not pass
    // unnoticed.
    const OvRect realBounds{real.mode.dmPositionX, real.mode.dmPositionY, static_cast<int>(real.mode.dmPelsWidth),
                            static_cast<int>(real.mode.dmPelsHeight)};
    EXPECT_EQ(OvRectEqual(OvGetScreenBounds(s), realBounds), 1);
    EXPECT_EQ(OvRectEqual(realBounds, OvRect{0, 0, 1920, 1080}), 1) << "the scenario's display";
    EXPECT_EQ(OvGetScreenColorDepth(s), static_cast<int>(real.mode.dmBitsPerPel));
    EXPECT_EQ(OvGetScreenRefreshRate(s), static_cast<double>(real.mode.dmDisplayFrequency));
    EXPECT_EQ(OvGetScreenRotation(s), 0);
    EXPECT_STREQ(OvGetWindowsScreenDeviceName(s), real.name.c_str());
    EXPECT_STREQ(OvGetWindowsScreenDeviceId(s), real.monitorId.c_str());
    EXPECT_EQ(OvIsScreenPrimary(s), 1);
    EXPECT_EQ(OvIsScreenMirroring(s), 0);
    EXPECT_EQ(OvGetScreenEdid(s), nullptr) << "Wine's management service has no monitor class";
    EXPECT_EQ(OvScaleEqual(OvGetScreenScale(s), OvScale{1.0, 1.0}), 1);
    // The last pixel inside is (1919, 1079), because the right and bottom edges are excluded; x =
    // 1920 is already outside.
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{1919, 1079}), s);
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{1920, 0}), nullptr);
}

TEST_F(WineScreens, TwoOutputsSideBySide) {
    if (!inScenario("display-two-outputs")) GTEST_SKIP() << "runs in the Wine scenario 'display-two-outputs'";
    ASSERT_EQ(OvFindScreens(), 2);
    OvScreenRef first = OvGetScreenAtIndex(0);
    OvScreenRef second = OvGetScreenAtIndex(1);
    EXPECT_EQ(OvRectEqual(OvGetScreenBounds(first), OvRect{0, 0, 1920, 1080}), 1);
    EXPECT_EQ(OvRectEqual(OvGetScreenBounds(second), OvRect{1920, 0, 1024, 768}), 1);
    EXPECT_EQ(OvIsScreenPrimary(first), 1);
    EXPECT_EQ(OvIsScreenPrimary(second), 0);
    EXPECT_EQ(OvIsScreenMirroring(first), 0);
    EXPECT_EQ(OvIsScreenMirroring(second), 0);
    EXPECT_STRNE(OvGetWindowsScreenDeviceName(first), OvGetWindowsScreenDeviceName(second));
    // The second screen has to come from the system's second adapter, which ties the list order to
    // the system's order.
    EXPECT_STREQ(OvGetWindowsScreenDeviceName(second), systemAdapter(1).name.c_str());
    EXPECT_EQ(OvGetScreenForPoint(OvPoint{1920, 100}), second);
}

TEST_F(WineScreens, SameAsGivesAMirrorPair) {
    if (!inScenario("display-mirror")) GTEST_SKIP() << "runs in the Wine scenario 'display-mirror'";
    ASSERT_EQ(OvFindScreens(), 2);
    // Both outputs sit at the origin with the same size, so each one has to report mirroring and
    // primary, not just the first.
    for (unsigned i = 0; i < 2; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        EXPECT_EQ(OvRectEqual(OvGetScreenBounds(s), OvRect{0, 0, 1920, 1080}), 1) << "screen " << i;
        EXPECT_EQ(OvIsScreenMirroring(s), 1) << "screen " << i;
        EXPECT_EQ(OvIsScreenPrimary(s), 1) << "screen " << i;
    }
    EXPECT_EQ(OvGetScreenCountForPoint(OvPoint{10, 10}), 2);
}

TEST_F(WineScreens, LogPixelsGiveTheScale) {
    if (!inScenario("display-dpi-144")) GTEST_SKIP() << "runs in the Wine scenario 'display-dpi-144'";
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // The scenario's 144 dots per inch over the base of 96 give 1.5. Here the scale and the pixel
    // ratio agree, unlike in the simulated test with display scaling off.
    EXPECT_EQ(OvScaleEqual(OvGetScreenScale(s), OvScale{1.5, 1.5}), 1);
    EXPECT_EQ(OvScaleEqual(OvGetScreenPixelRatio(s), OvScale{1.5, 1.5}), 1);
}

#endif  // _WIN32
