// Display enumeration against simulated machines: which adapters and
// monitors become screens, what each screen is given, how EDIDs are matched,
// and what is logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "windows/screen_win.h"
#include "screen_fixture.h"

using namespace screen_fixture;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// The cast gives null for a screen of another class, and callers use the result unchecked, so each
// screen in these tests must be an OvScreenWin.
OvScreenWin* win(OvScreen* s) { return dynamic_cast<OvScreenWin*>(s); }

// Member order matters: the machine is built first, then put in use, then the manager is made.
// Destruction runs the other way, so the manager goes while the simulated machine is still in
// place.
struct Enumeration : ::testing::Test {
    SimMachine m;
    ScopedMachine use{m};
    OvScreenManagerWin manager;

    // Runs after each test body, also when an ASSERT cut it short. The list is cleared before the
    // count, so a handle still open here has outlived the screens.
    void TearDown() override {
        manager.clearScreens();
        EXPECT_EQ(handlesLeftOpen(m), 0u) << "handles left open";
    }
    // Keeps the order of the manager's list, so comparing the result checks order as well as
    // membership.
    std::vector<std::string> deviceIds() const {
        std::vector<std::string> ids;
        for (OvScreen* s : manager.screens) ids.push_back(win(s)->deviceId);
        return ids;
    }
};

}  // namespace

// Five adapters give three screens. Only DISPLAY1 and DISPLAY4 are attached, have readable
// settings and carry an active monitor, and each of the others fails exactly one of these
// conditions.
TEST_F(Enumeration, ScreensComeInAdapterThenMonitorOrder) {
    auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5);
    // The last argument, where given, is the monitor's state flags. With 0 the middle monitor is
    // inactive: it gets no screen, yet its id must still show up in the adapter's id list checked
    // below.
    a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001", 0),
                   monitor("AAA0003", "1&1&0&UID3", "0002")};
    // State flags of 0 leave the adapter detached. Its monitor is active and its settings could be
    // read, so the flags alone keep it out.
    auto detached = adapter("\\\\.\\DISPLAY2", 5000, 0, 1920, 1080, 0);
    detached.monitors = {monitor("BBB0001", "2&1&0&UID1", "0003")};
    // Attached, with an active monitor, but without a readable mode there are no bounds to give a
    // screen, so the whole adapter is passed over.
    auto unreadable = adapter("\\\\.\\DISPLAY3", 6000, 0);
    unreadable.settingsReadable = false;
    unreadable.monitors = {monitor("CCC0001", "3&1&0&UID1", "0004")};
    auto a4 = adapter("\\\\.\\DISPLAY4", 1920, 0, 2560, 1440);
    a4.bitsPerPixel = 24;
    a4.frequency = 144;
    a4.monitors = {monitor("DDD0001", "4&1&0&UID1", "0005")};
    // Flags of 2 lack the lowest bit, and that bit is what makes a monitor active. A test for
    // nonzero flags would wrongly let this one in.
    auto noActive = adapter("\\\\.\\DISPLAY5", 0, 2000);
    noActive.monitors = {monitor("EEE0001", "5&1&0&UID1", "0006", 2)};
    m.display.adapters = {a1, detached, unreadable, a4, noActive};

    manager.update();

    const std::vector<std::string> expected = {a1.monitors[0].deviceId, a1.monitors[2].deviceId,
                                               a4.monitors[0].deviceId};
    EXPECT_EQ(deviceIds(), expected);
    // An ASSERT, because the lines below index into the list and must not run on a shorter one.
    ASSERT_EQ(manager.screens.size(), 3u);
    OvScreenWin* first = win(manager.screens[0]);
    OvScreenWin* last = win(manager.screens[2]);
    EXPECT_EQ(first->deviceName, "\\\\.\\DISPLAY1");
    // Every monitor of the adapter, the inactive one included.
    const std::vector<std::string> adapterIds = {a1.monitors[0].deviceId, a1.monitors[1].deviceId,
                                                 a1.monitors[2].deviceId};
    EXPECT_EQ(first->monitorIds, adapterIds);
    EXPECT_EQ(win(manager.screens[1])->monitorIds, adapterIds);
    // Equal contents would also hold for two separate copies. Equal begin iterators show that both
    // screens look at the same storage.
    EXPECT_EQ(first->monitorIds.begin(), win(manager.screens[1])->monitorIds.begin())
        << "the screens of an adapter share one list, not a copy each";
    EXPECT_EQ(last->deviceName, "\\\\.\\DISPLAY4");
    EXPECT_EQ(last->monitorIds, std::vector<std::string>{a4.monitors[0].deviceId});
    EXPECT_EQ(OvRectEqual(last->bounds, OvRect{1920, 0, 2560, 1440}), 1);
    EXPECT_EQ(last->colorDepth, 24);
    EXPECT_EQ(last->refreshRate, 144.0);

    // The detached adapter's settings are never asked for.
    for (const auto& call : m.core.journal())
        if (call.name == "EnumDisplaySettingsA") EXPECT_EQ(call.args.find("DISPLAY2"), std::string::npos);
}

// Follows three kinds of adapter through the log: one in use, one detached and one whose settings
// can't be read. The last two are still named with their flags, but none of their monitors is
// listed.
TEST_F(Enumeration, LogsEveryAdapterAndMonitorWithExactTexts) {
    auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5);
    a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001", 2)};
    // 0x8 has the lowest bit clear, so the adapter counts as detached although its flags are not
    // zero.
    auto detached = adapter("\\\\.\\DISPLAY2", 0, 0, 1920, 1080, 0x8);
    detached.monitors = {monitor("BBB0001", "2&1&0&UID1", "0003")};
    auto unreadable = adapter("\\\\.\\DISPLAY3", -1280, -20, 1280, 1024);
    unreadable.settingsReadable = false;
    m.display.adapters = {a1, detached, unreadable};

    manager.update();

    // A monitor's own line comes before the screen line it leads to. The second monitor, with
    // flags 0x2, gets the first line and no screen line, which is why the closing count is 1.
    const std::vector<std::string> expected = {
        "msg:EnumDisplayDevices() name: \\\\.\\DISPLAY1 flags: 0x5",
        "msg:EnumDisplayDevices(\\\\.\\DISPLAY1) id: " + a1.monitors[0].deviceId + " flags: 0x3",
        "Screen (0, 0) 1920 x 1080",
        "msg:EnumDisplayDevices(\\\\.\\DISPLAY1) id: " + a1.monitors[1].deviceId + " flags: 0x2",
        "msg:EnumDisplayDevices() name: \\\\.\\DISPLAY2 flags: 0x8",
        "msg:EnumDisplayDevices() name: \\\\.\\DISPLAY3 flags: 0x1",
        "Screen update end, 1 screen(s) detected",
    };
    auto log = enumerationLog(m);
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Screen update begin");
    log.erase(log.begin());
    EXPECT_EQ(log, expected);
}

// The machine does have an adapter with a monitor, so the empty result comes from the failing call
// and not from an empty setup.
TEST_F(Enumeration, NoAdapterGivesNoScreensButTheWholeRun) {
    m.core.failAlways("EnumDisplayDevicesA");
    m.display.adapters = {adapter("\\\\.\\DISPLAY1", 0, 0)};
    m.display.adapters[0].monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    manager.update();
    EXPECT_TRUE(manager.screens.empty());
    const std::vector<std::string> expected = {"Screen update begin", "Screen update end, 0 screen(s) detected"};
    EXPECT_EQ(enumerationLog(m), expected);
    // A failure at index 0 ends the walk at once: no retry and no attempt at index 1.
    EXPECT_EQ(m.core.callCount("EnumDisplayDevicesA"), 1u);
}

// Pins the exact sequence for one adapter with one monitor, so an added, dropped or reordered
// display call shows up here.
TEST_F(Enumeration, RecordsThePlatformCallsWithTheirArguments) {
    auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0);
    a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    m.display.adapters = {a1};
    manager.update();
    std::vector<std::string> display;
    // rfind with position 0 matches only at the start of the name, so this keeps both the device
    // and the settings calls and leaves out the rest of the journal.
    for (const auto& call : m.core.journal())
        if (call.name.rfind("EnumDisplay", 0) == 0) display.push_back(call.name + "(" + call.args + ")");
    // The mode is read before any monitor is looked at. The monitors are then walked twice, first
    // for the shared id list and then for the screens, and each walk ends at the first index
    // without an answer: 1 for this adapter's monitors and 1 for the adapters themselves.
    const std::vector<std::string> expected = {
        "EnumDisplayDevicesA(null, 0, 0)",
        "EnumDisplaySettingsA(\\\\.\\DISPLAY1, 4294967295)",
        "EnumDisplayDevicesA(\\\\.\\DISPLAY1, 0, 0)",  // identifiers of the adapter
        "EnumDisplayDevicesA(\\\\.\\DISPLAY1, 1, 0)",
        "EnumDisplayDevicesA(\\\\.\\DISPLAY1, 0, 0)",  // screens
        "EnumDisplayDevicesA(\\\\.\\DISPLAY1, 0, 1)",  // interface path
        "EnumDisplayDevicesA(\\\\.\\DISPLAY1, 1, 0)",
        "EnumDisplayDevicesA(null, 1, 0)",
    };
    EXPECT_EQ(display, expected);
}

// Orientations 0 to 3 become 0, 90, 180 and 270 degrees, and the unknown value 4 becomes 0 rather
// than 360. The frequency is passed on as it is: 0 stays 0.0, and the largest 32-bit value must
// not turn into -1.
TEST_F(Enumeration, ModeMapsToRotationAndRefreshRate) {
    struct Case {
        std::uint32_t orientation;
        std::uint32_t frequency;
        int rotation;
        double refresh;
    };
    const Case cases[] = {
        {0, 60, 0, 60.0}, {1, 75, 90, 75.0}, {2, 0, 180, 0.0}, {3, 85, 270, 85.0}, {4, 4294967295u, 0, 4294967295.0},
    };
    // All cases share one manager, so the size check in each round also shows that the screen of
    // the round before was replaced.
    for (const Case& c : cases) {
        auto a = adapter("\\\\.\\DISPLAY1", 0, 0, 1080, 1920);
        a.orientation = c.orientation;
        a.frequency = c.frequency;
        a.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
        m.display.adapters = {a};
        manager.update();
        ASSERT_EQ(manager.screens.size(), 1u);
        const OvScreen* s = manager.screens[0];
        EXPECT_EQ(s->rotation, c.rotation) << "orientation " << c.orientation;
        EXPECT_EQ(s->refreshRate, c.refresh) << "frequency " << c.frequency;
        // Bounds are as reported, never swapped for rotation.
        EXPECT_EQ(s->bounds.width, 1080);
        EXPECT_EQ(s->bounds.height, 1920);
    }
}

// Mirroring needs all four values of the rectangle to be equal, while being primary depends on the
// origin alone. The two are independent: a screen can be mirrored without being primary.
TEST_F(Enumeration, EqualRectanglesMirrorAndTheOriginIsPrimary) {
    // DISPLAY1: two active monitors at the origin; DISPLAY2 beside it;
    // DISPLAY3 showing the same rectangle as DISPLAY2; DISPLAY4 below
    // DISPLAY1; DISPLAY5 differs from DISPLAY2 in its width alone, DISPLAY6
    // from DISPLAY4 in its height alone.
    auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0);
    a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001")};
    auto a2 = adapter("\\\\.\\DISPLAY2", 1920, 0);
    a2.monitors = {monitor("BBB0001", "2&1&0&UID1", "0002")};
    auto a3 = adapter("\\\\.\\DISPLAY3", 1920, 0);
    a3.monitors = {monitor("CCC0001", "3&1&0&UID1", "0003")};
    auto a4 = adapter("\\\\.\\DISPLAY4", 0, 1080);
    a4.monitors = {monitor("DDD0001", "4&1&0&UID1", "0004")};
    auto a5 = adapter("\\\\.\\DISPLAY5", 1920, 0, 1280, 1080);
    a5.monitors = {monitor("EEE0001", "5&1&0&UID1", "0005")};
    auto a6 = adapter("\\\\.\\DISPLAY6", 0, 1080, 1920, 1200);
    a6.monitors = {monitor("FFF0001", "6&1&0&UID1", "0006")};
    m.display.adapters = {a1, a2, a3, a4, a5, a6};
    manager.update();
    // DISPLAY1 contributes two screens, so indexes 0 and 1 belong to it and DISPLAY2 to DISPLAY6
    // follow at 2 to 6.
    ASSERT_EQ(manager.screens.size(), 7u);
    // The pairs are 0 with 1 and 2 with 3. Screen 5 shares its position and height with 2 and 3,
    // and screen 6 its position and width with 4, but that is not enough to mirror.
    const bool mirroring[] = {true, true, true, true, false, false, false};
    // Both monitors at the origin are primary, so more than one screen may carry the mark. Screens
    // 4 and 6 have x = 0 but y = 1080, which rules them out.
    const bool primary[] = {true, true, false, false, false, false, false};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(manager.screens[i]->mirroring, mirroring[i]) << "screen " << i;
        EXPECT_EQ(manager.screens[i]->primary, primary[i]) << "screen " << i;
    }
}

TEST_F(Enumeration, SideBySideScreensOnlyTheOriginIsPrimary) {
    auto left = adapter("\\\\.\\DISPLAY1", 0, 0);
    left.stateFlags = 1;  // the primary-device bit plays no part
    left.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    auto right = adapter("\\\\.\\DISPLAY2", 1920, 0);
    right.stateFlags = 5;
    right.monitors = {monitor("BBB0001", "2&1&0&UID1", "0001")};
    // The screen at the origin is added second, so a rule that took the first screen as primary
    // would fail here.
    m.display.adapters = {right, left};
    manager.update();
    ASSERT_EQ(manager.screens.size(), 2u);
    EXPECT_FALSE(manager.screens[0]->primary);
    EXPECT_TRUE(manager.screens[1]->primary);
    EXPECT_FALSE(manager.screens[0]->mirroring);
    EXPECT_FALSE(manager.screens[1]->mirroring);
}

// With scaling turned off the scale stays at 1, and the pixel ratio carries the system DPI over 96
// instead: 144 / 96 = 1.5 across and 120 / 96 = 1.25 down. The axes differ so that a mix-up would
// show.
TEST_F(Enumeration, ScaleOffGivesTheSystemScaleAsPixelRatio) {
    // The setting counts only when no per-monitor DPI is available, so Shcore has to be missing
    // for this case to be reached.
    m.dpi.shcore = ov::sim::ShcoreMode::absent;
    m.registry.setDword(ov::platform::kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", 0);
    m.dpi.setSystemDpi(144, 120);
    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    a.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    m.display.adapters = {a};
    manager.update();
    ASSERT_EQ(manager.screens.size(), 1u);
    OvScreenWin* s = win(manager.screens[0]);
    EXPECT_EQ(s->scale.x, 1.0);
    EXPECT_EQ(s->scale.y, 1.0);
    EXPECT_EQ(s->pixelRatio.x, 1.5);
    EXPECT_EQ(s->pixelRatio.y, 1.25);
}

TEST_F(Enumeration, PerMonitorScaleIsAlsoThePixelRatio) {
    auto a1 = adapter("\\\\.\\DISPLAY1", 0, 0);
    a1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    auto a2 = adapter("\\\\.\\DISPLAY2", 1920, 0);
    a2.monitors = {monitor("BBB0001", "2&1&0&UID1", "0001")};
    m.display.adapters = {a1, a2};
    m.dpi.setMonitorDpi("\\\\.\\DISPLAY2", 144, 144);
    // A system DPI of 120 would give 1.25, so the 1.5 expected below can only come from the
    // monitor's own 144.
    m.dpi.setSystemDpi(120, 120);
    manager.update();
    ASSERT_EQ(manager.screens.size(), 2u);
    EXPECT_EQ(win(manager.screens[1])->scale.x, 1.5);
    EXPECT_EQ(win(manager.screens[1])->pixelRatio.x, 1.5);
    EXPECT_EQ(win(manager.screens[1])->pixelRatio.y, 1.5);
}

// ---- EDIDs -------------------------------------------------------------------

namespace {

// Last piece of the interface paths below. Matching does not depend on it: the "##" case leaves it
// out and still finds its record.
const std::string kGuid = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// The other fields keep the simulated monitor's defaults. Tests rely on those defaults making it
// active, since they expect one screen per monitor built here.
ov::sim::SimMonitor monitorWithPath(const std::string& deviceId, const std::string& interfacePath) {
    ov::sim::SimMonitor mon;
    mon.deviceId = deviceId;
    mon.interfacePath = interfacePath;
    return mon;
}

// The pointer leads into the screen's EDID record, so it must be used before the screens are
// cleared or updated again.
const char* productOf(const OvScreen* s) { return s->edid ? s->edid->productName.c_str() : "(none)"; }

}  // namespace

// The pieces after the "\\?\" prefix are joined with backslashes, so
// "DISPLAY#ABC1234#5&2a&0&UID4353#..." becomes "DISPLAY\ABC1234\5&2a&0&UID4353". A record fits
// when its key equals this path or continues it at a boundary such as "_0".
TEST_F(Enumeration, MatchesManagementServiceRecordsByInstancePathAtABoundary) {
    // Each monitor's instance path, its interface path and the product name
    // it should get ("(none)": no record).
    struct Case {
        std::string interfacePath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\\\\?\\DISPLAY#ABC1234#5&2a&0&UID4353#" + kGuid, "P4353"},
        // UID1 is a prefix of UID10_0, which sorts first: the boundary rule
        // must give UID1 its own record.
        {"\\\\?\\DISPLAY#ABC1234#5&2a&0&UID1#" + kGuid, "P1"},
        {"\\\\?\\DISPLAY#ABC1234#5&2a&0&UID10#" + kGuid, "P10"},
        // A key equal to the path matches.
        {"\\\\?\\DISPLAY#XYZ0001#7&1&0&UID7#" + kGuid, "EXACT"},
        // Empty pieces are dropped: "##" and a trailing "#" do not count.
        {"\\\\?\\DISPLAY##ABC1234#5&2a&0&UID4353", "P4353"},
        // Letter case counts.
        {"\\\\?\\display#abc1234#5&2a&0&uid4353#" + kGuid, "(none)"},
        // A key that contains the path without beginning with it does not match.
        {"\\\\?\\DISPLAY#QQQ0001#1&1&0&UID1#" + kGuid, "(none)"},
        // Not an interface path, or too few pieces.
        {"DISPLAY#ABC1234#5&2a&0&UID4353#" + kGuid, "(none)"},
        {"\\\\?\\DISPLAY#ABC1234", "(none)"},
        {"", "(none)"},  // the interface-path call fails
    };
    // Added first, sorted after _0: among keys at a boundary the first in
    // ascending order wins, not the first reported.
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID4353_1", ov::sim::SimWmi::blocksOf(makeEdid("LATER", "S4353B")));
    // For UID4353 both "_0" and "_1" are at a boundary. "_0" sorts first, so the monitor gets
    // P4353 and never LATER.
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID4353_0", ov::sim::SimWmi::blocksOf(makeEdid("P4353", "S4353")));
    // '0' sorts before '_', so a search for UID1 meets "UID10_0" before "UID1_0". The character
    // after the prefix is then '0', which is no boundary, and the search has to go on to the next
    // key instead of giving up.
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID10_0", ov::sim::SimWmi::blocksOf(makeEdid("P10", "S10")));
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("P1", "S1")));
    m.wmi.addMonitor("DISPLAY\\XYZ0001\\7&1&0&UID7", ov::sim::SimWmi::blocksOf(makeEdid("EXACT", "S7")));
    // The path for QQQ0001 occurs in this key, but only after "X_", so a plain substring search
    // would wrongly give INSIDE.
    m.wmi.addMonitor("X_DISPLAY\\QQQ0001\\1&1&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("INSIDE", "S0")));

    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    for (std::size_t i = 0; i < cases.size(); ++i)
        a.monitors.push_back(monitorWithPath("MONITOR\\NOKEY\\" + std::to_string(i), cases[i].interfacePath));
    m.display.adapters = {a};
    manager.update();
    // Screen i belongs to case i only if every monitor got a screen. That includes the last case:
    // a failed interface-path call costs the EDID, not the screen.
    ASSERT_EQ(manager.screens.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(productOf(manager.screens[i]), cases[i].expected) << "interface path " << cases[i].interfacePath;

    // The logged id is the path built from the interface path, without the "_0" of the record's
    // key, followed by the product name and the serial in brackets.
    const auto log = enumerationLog(m);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "msg:EDID from WMI matches device id: DISPLAY\\ABC1234\\5&2a&0&UID4353, P4353(S4353)"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "msg:EDID from WMI matches device id: DISPLAY\\ABC1234\\5&2a&0&UID1, P1(S1)"),
              log.end());
}

// The driver key is the part of the device id from the "{" on, and it has to equal a device's key
// in full. No management-service records are added, so the registry is the only source.
TEST_F(Enumeration, MatchesRegistryRecordsByDriverKey) {
    const std::string key3 = std::string(kMonitorClass) + "\\0003";
    const std::string key4 = std::string(kMonitorClass) + "\\0004";
    m.setup.addMonitorDevice("DISPLAY\\ABC1234\\5&2a&0&UID3", key3, makeEdid("REG3", "R3"));
    m.setup.addMonitorDevice("DISPLAY\\ABC1234\\5&2a&0&UID4", key4, makeEdid("REG4", "R4"));

    struct Case {
        std::string deviceId;
        std::string expected;
    };
    // "00030" begins with "0003". The prefix rule used for management-service records would accept
    // a longer key at a boundary, but here nothing short of equality counts.
    const std::vector<Case> cases = {
        {"MONITOR\\ABC1234\\" + key3, "REG3"},
        {"MONITOR\\ABC1234\\" + key4, "REG4"},
        {"MONITOR\\ABC1234\\" + std::string(kMonitorClass) + "\\00030", "(none)"},  // must be equal
        {"MONITOR\\ABC1234\\" + std::string(kMonitorClass) + "\\0005", "(none)"},
        {"MONITOR\\ABC1234\\NOBRACE\\0003", "(none)"},  // no "{": no driver key
    };
    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    // Every monitor gets the interface path of UID3, the first device. That the second case still
    // finds REG4 shows that registry records go by driver key and not by instance path.
    for (const Case& c : cases)
        a.monitors.push_back(monitorWithPath(c.deviceId, "\\\\?\\DISPLAY#ABC1234#5&2a&0&UID3#" + kGuid));
    m.display.adapters = {a};
    manager.update();
    ASSERT_EQ(manager.screens.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(productOf(manager.screens[i]), cases[i].expected) << "device id " << cases[i].deviceId;

    const auto log = enumerationLog(m);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "msg:EDID from registry matches device id: " + cases[0].deviceId + ", REG3(R3)"),
              log.end());
}

// A management-service run that fails after one record keeps it beside the
// registry's records; a monitor found in both gets the service's.
TEST_F(Enumeration, AMonitorInBothSourcesGetsTheManagementServiceRecord) {
    const std::string key = std::string(kMonitorClass) + "\\0003";
    // Has to be added before the broken record, since only what was read ahead of the failure is
    // kept.
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID3_0", ov::sim::SimWmi::blocksOf(makeEdid("FROMWMI", "W3")));
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID4_0", ov::sim::SimWmi::blocksOf(makeEdid("OTHER", "W4")))
        .instanceName = ov::sim::WmiValue::ofType(ov::platform::kVtI4);  // the run fails here
    // Same instance path and same driver key as the monitor below, so this record would match too
    // if the registry were asked first.
    m.setup.addMonitorDevice("DISPLAY\\ABC1234\\5&2a&0&UID3", key, makeEdid("FROMREG", "R3"));

    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    a.monitors = {monitorWithPath("MONITOR\\ABC1234\\" + key, "\\\\?\\DISPLAY#ABC1234#5&2a&0&UID3#" + kGuid)};
    m.display.adapters = {a};
    manager.update();
    ASSERT_EQ(manager.screens.size(), 1u);
    // Two plain char pointers would be compared by address, so one side is made a std::string to
    // compare the text.
    EXPECT_EQ(std::string(productOf(manager.screens[0])), "FROMWMI");
    const auto log = enumerationLog(m);
    // No registry line at all: once the service's record fits, the registry match is not even
    // reported.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.rfind("msg:EDID from registry", 0) == 0; }),
              0);
}

TEST_F(Enumeration, TwoMonitorsOfOneRecordEachOwnACopy) {
    m.wmi.addMonitor("DISPLAY\\ABC1234\\5&2a&0&UID9_0", ov::sim::SimWmi::blocksOf(makeEdid("SHARED", "S9")));
    // No monitor has this path. The record must stay unassigned rather than go to the second
    // monitor because the first one was taken.
    m.wmi.addMonitor("DISPLAY\\ZZZ9999\\1&1&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("UNUSED", "U1")));
    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    a.monitors = {monitorWithPath("MONITOR\\A\\0", "\\\\?\\DISPLAY#ABC1234#5&2a&0&UID9#" + kGuid),
                  monitorWithPath("MONITOR\\A\\1", "\\\\?\\DISPLAY#ABC1234#5&2a&0&UID9#" + kGuid)};
    m.display.adapters = {a};
    manager.update();
    ASSERT_EQ(manager.screens.size(), 2u);
    OvEdid* first = manager.screens[0]->edid;
    OvEdid* second = manager.screens[1]->edid;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Different pointers mean that one screen's record can be released without touching the
    // other's.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->productName, "SHARED");
    EXPECT_EQ(second->bytes, first->bytes);
    // Comparing the two with each other would pass if both were empty. Checking against freshly
    // made bytes shows that handing out the first copy did not drain the record.
    EXPECT_EQ(second->bytes, makeEdid("SHARED", "S9"));
}

TEST_F(Enumeration, SecondRunReplacesTheFirst) {
    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    a.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001")};
    m.display.adapters = {a};
    manager.update();
    ASSERT_EQ(manager.screens.size(), 2u);
    // In the first run the two monitors share a rectangle and mirror each other. With one of them
    // gone, the other must no longer be marked, so nothing from the old list may take part in the
    // comparison.
    m.display.adapters[0].monitors.pop_back();
    m.core.clearJournal();
    manager.update();
    EXPECT_EQ(manager.screens.size(), 1u);
    EXPECT_FALSE(manager.screens[0]->mirroring);
}

// Memory runs out at each display call in turn. Whatever the point, the exception has to reach the
// caller, with no half-built list and no open handle behind it.
TEST_F(Enumeration, RunningOutOfMemoryLeavesAnEmptyList) {
    m.wmi.addMonitor("DISPLAY\\AAA0001\\1&1&0&UID1_0", ov::sim::SimWmi::blocksOf(makeEdid("P1", "S1")));
    auto a = adapter("\\\\.\\DISPLAY1", 0, 0);
    a.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000"), monitor("AAA0002", "1&1&0&UID2", "0001")};
    auto b = adapter("\\\\.\\DISPLAY2", 1920, 0);
    b.monitors = {monitor("BBB0001", "2&1&0&UID1", "0002")};
    m.display.adapters = {a, b};
    // Count the display calls of a whole run, then fail each one in turn.
    manager.update();
    ASSERT_EQ(manager.screens.size(), 3u);
    // Counted from a real run rather than written as a number, so the loop still covers every call
    // if the sequence changes. It must be read before the loop, whose runs add to the counters.
    const std::size_t calls = m.core.callCount("EnumDisplayDevicesA") + m.core.callCount("EnumDisplaySettingsA");
    // Call numbers start at 1, because 0 switches the failure off, as after the loop.
    for (std::size_t n = 1; n <= calls; ++n) {
        m.display.outOfMemoryAtCall(n);
        EXPECT_THROW(manager.update(), std::bad_alloc) << "call " << n;
        // In the first round the list still holds the three screens of the good run, so this also
        // shows that a failed update does not keep the old list.
        EXPECT_TRUE(manager.screens.empty()) << "call " << n;
        EXPECT_EQ(handlesLeftOpen(m), 0u) << "call " << n;
    }
    m.display.outOfMemoryAtCall(0);
    // The same manager must work again after all the failed runs, with nothing left over to spoil
    // or double the list.
    manager.update();
    EXPECT_EQ(manager.screens.size(), 3u);
}
