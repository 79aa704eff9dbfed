// Display scale: the three sources in their order, and what each failing
// call leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "windows/display_scale.h"
#include "windows/dynamic_library.h"

#if defined(_WIN32)
#include "forwarding_system.h"
#include "platform/win32/win32_system.h"
#include "wine_scenario.h"
#endif

using namespace ov::platform;
using ov::sim::ScopedMachine;
using ov::sim::ShcoreMode;
using ov::sim::SimMachine;

namespace {

// Must be the exact path the code under test reads under HKEY_CURRENT_USER. With another path the
// setting would count as absent and the "scaling off" cases would get the system DPI.
const char* const kDwm = "Software\\Microsoft\\Windows\\DWM";

// Two monitors side by side: DISPLAY1 at the origin, DISPLAY2 to its right.
void twoMonitors(SimMachine& m) {
    m.display.adapters.resize(2);
    m.display.adapters[0].deviceName = "\\\\.\\DISPLAY1";
    m.display.adapters[1].deviceName = "\\\\.\\DISPLAY2";
    m.display.adapters[1].x = 1920;
    m.display.adapters[1].stateFlags = 1;
}

// Keeps the returned scale and the flag from the out parameter together, so one check can cover
// both.
struct Result {
    OvScale scale;
    bool flag;
};

// The flag starts as true, so a path that forgets to write it fails wherever false is expected.
Result scaleAt(int x, int y) {
    bool flag = true;
    const OvScale s = getScaleAtPoint(x, y, flag);
    return {s, flag};
}

void expectScale(const Result& r, double x, double y, bool flag, const std::string& what) {
    EXPECT_DOUBLE_EQ(r.scale.x, x) << what;
    EXPECT_DOUBLE_EQ(r.scale.y, y) << what;
    EXPECT_EQ(r.flag, flag) << what;
}

}  // namespace

// Each scale is DPI over 96, axis by axis: 120 by 96 gives 1.25 by 1.0. The point (2000, 10) lies
// on DISPLAY2, which starts at x = 1920.
TEST(DisplayScale, PerMonitorDpiComesFirstAndKeepsItsAxes) {
    SimMachine m;
    ScopedMachine use(m);
    twoMonitors(m);
    // No effect while the monitor answers; where it answers a zero DPI, the
    // setting decides (scale 1, flag set), never a zero scale.
    m.registry.setDword(kHkeyCurrentUser, kDwm, "UseDpiScaling", 0);
    // 120 would give 1.25 with the flag clear. No case with a zero DPI expects that, so falling
    // through to the system DPI by mistake would be noticed.
    m.dpi.setSystemDpi(120, 120);
    const std::vector<std::string> monitorOnly = {"MonitorFromPoint", "GetDpiForMonitor"};
    const std::vector<std::string> thenSetting = {"MonitorFromPoint", "GetDpiForMonitor", "RegGetValueA"};
    struct Case {
        std::uint32_t dpiX, dpiY;
        int x, y;
        double scaleX, scaleY;
        bool flag;
    } cases[] = {
        {144, 144, 2000, 10, 1.5, 1.5, false}, {120, 120, 2000, 10, 1.25, 1.25, false},
        {96, 96, 2000, 10, 1.0, 1.0, false},   {120, 96, 2000, 10, 1.25, 1.0, false},
        {144, 144, 9000, -500, 1.5, 1.5, false},  // outside every monitor: the nearest one
        {0, 144, 2000, 10, 1.0, 1.0, true},       // a zero DPI reported as success is no answer
        {96, 0, 2000, 10, 1.0, 1.0, true},
        {0, 0, 2000, 10, 1.0, 1.0, true},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.dpiX) + "x" + std::to_string(c.dpiY);
        m.dpi.setMonitorDpi("\\\\.\\DISPLAY2", c.dpiX, c.dpiY);
        // The machine is shared by all cases, so the journal is emptied to leave only the calls of
        // the next query.
        m.core.clearJournal();
        expectScale(scaleAt(c.x, c.y), c.scaleX, c.scaleY, c.flag, what);
        // The flag is set exactly in the zero-DPI cases, so it also picks the call list: these go
        // on to the registry, the others stop at the monitor.
        EXPECT_EQ(m.core.callNames(), c.flag ? thenSetting : monitorOnly)
            << what << ": the registry is read only without an answer, the system DPI not at all";
        if (c.x == 9000) {
            const auto journal = m.core.journal();
            // The 2 asks for the nearest monitor, so a point outside both still leads to a handle.
            // That handle is the one with index 1, DISPLAY2, counted from 0.
            EXPECT_EQ(journal[0].args, "9000, -500, 2");
            EXPECT_EQ(journal[1].args, ov::sim::describeHandle(ov::sim::SimDpi::monitorHandle(1)) + ", 0, ptr, ptr");
        }
    }
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Whatever the reason Shcore gives no answer, the setting is asked next. Only a numeric 0 ends the
// search, with scale 1 and the flag set. A 1, a missing value or the text "0" all lead on to the
// system DPI, 120 / 96 = 1.25.
TEST(DisplayScale, WithoutPerMonitorDpiTheScalingSettingThenTheSystemDpiAnswer) {
    struct Case {
        const char* what;
        ShcoreMode shcore;
        int useDpiScaling;  // -1 absent, -2 stored as text "0"
        double scale;
        bool flag;
    } cases[] = {
        {"no Shcore, scaling off", ShcoreMode::absent, 0, 1.0, true},
        {"no GetDpiForMonitor, scaling off", ShcoreMode::withoutGetDpiForMonitor, 0, 1.0, true},
        {"failing GetDpiForMonitor, scaling off", ShcoreMode::failing, 0, 1.0, true},
        {"scaling on", ShcoreMode::failing, 1, 1.25, false},
        {"setting absent", ShcoreMode::failing, -1, 1.25, false},
        {"setting is text", ShcoreMode::failing, -2, 1.25, false},
    };
    for (const auto& c : cases) {
        SimMachine m;
        ScopedMachine use(m);
        twoMonitors(m);
        m.dpi.shcore = c.shcore;
        m.dpi.setSystemDpi(120, 120);
        // A value of -1 meets neither condition, so nothing is stored and the setting stays
        // absent.
        if (c.useDpiScaling >= 0) m.registry.setDword(kHkeyCurrentUser, kDwm, "UseDpiScaling", c.useDpiScaling);
        if (c.useDpiScaling == -2) m.registry.setString(kHkeyCurrentUser, kDwm, "UseDpiScaling", "0");
        expectScale(scaleAt(0, 0), c.scale, c.scale, c.flag, c.what);
        EXPECT_EQ(m.core.callCount("RegGetValueA"), 1u) << c.what;
        // When the setting has answered, no device context may be taken. Otherwise exactly one is,
        // and the next check sees that it was given back.
        EXPECT_EQ(m.core.callCount("GetDC"), c.flag ? 0u : 1u) << c.what;
        EXPECT_EQ(m.core.totalOpen(), 0u) << c.what;
    }
}

TEST(DisplayScale, FallbackPathMakesTheFixedCalls) {
    SimMachine m;
    ScopedMachine use(m);
    twoMonitors(m);
    m.dpi.shcore = ShcoreMode::failing;
    m.dpi.setSystemDpi(144, 120);
    expectScale(scaleAt(100, 100), 1.5, 1.25, false, "system DPI");
    std::vector<std::string> calls;
    for (const auto& c : m.core.journal()) calls.push_back(c.name + "(" + c.args + ")");
    // The lines below index up to 6, so a shorter list has to stop the test here.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[2], "RegGetValueA(HKEY_CURRENT_USER, Software\\Microsoft\\Windows\\DWM, UseDpiScaling, 0x18, "
                        "null, ptr, 4)");
    EXPECT_EQ(calls[3], "GetDC(0)");
    EXPECT_EQ(m.core.journal()[4].name, "GetDeviceCaps");
    // Only the end of the arguments is compared, since the device context in front of it is a
    // handle. 88 is the query for the x axis and 90 the one for y.
    EXPECT_EQ(m.core.journal()[4].args.substr(m.core.journal()[4].args.size() - 2), "88");
    EXPECT_EQ(m.core.journal()[5].args.substr(m.core.journal()[5].args.size() - 2), "90");
    EXPECT_EQ(m.core.journal()[6].name, "ReleaseDC");
    EXPECT_EQ(m.core.journal()[6].args.substr(0, 3), "0, ");
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Every call has its own fallback, so one failure changes as little as possible: a lost device
// context makes both axes 1.0, while a single failed axis leaves the other one correct.
TEST(DisplayScale, EachFailingCallNarrowsTheResultAndLeavesNothingOpen) {
    // The fallback path, each call failed in turn.
    struct Case {
        const char* call;
        double x, y;
        bool flag;
    } cases[] = {
        {"MonitorFromPoint", 1.0, 1.0, true},  // straight to the setting
        {"RegGetValueA", 1.5, 1.25, false},    // setting unreadable: system DPI
        {"GetDC", 1.0, 1.0, false},
        {"GetDeviceCaps", 1.0, 1.25, false},   // a failed axis counts as 96 DPI, not 0
        {"ReleaseDC", 1.5, 1.25, false},
    };
    for (const auto& c : cases) {
        SimMachine m;
        ScopedMachine use(m);
        twoMonitors(m);
        // 192 would give 2.0, which no case expects, so a result taken from the monitor in spite
        // of the failing mode would stand out.
        m.dpi.setMonitorDpi("\\\\.\\DISPLAY1", 192, 192);
        m.dpi.shcore = ShcoreMode::failing;
        m.dpi.setSystemDpi(144, 120);
        m.registry.setDword(kHkeyCurrentUser, kDwm, "UseDpiScaling", 1);
        // With the setting on, this case would end at the system DPI. Turning it off makes the
        // result 1.0 with the flag set, which shows that the setting was reached.
        if (std::string(c.call) == "MonitorFromPoint") m.registry.setDword(kHkeyCurrentUser, kDwm, "UseDpiScaling", 0);
        // Only the first call of that name fails. For GetDeviceCaps that is the x axis, while y
        // still answers 120 and gives 1.25.
        m.core.failNth(c.call, 1);
        expectScale(scaleAt(0, 0), c.x, c.y, c.flag, c.call);
        EXPECT_EQ(m.core.callCount("GetDpiForMonitor"), std::string(c.call) == "MonitorFromPoint" ? 0u : 1u)
            << c.call;
        // A failed ReleaseDC keeps its device context, as the platform does.
        if (std::string(c.call) != "ReleaseDC") EXPECT_EQ(m.core.totalOpen(), 0u) << c.call;
    }
    // GetDpiForMonitor failing is the "failing" mode itself; failing it by
    // fault injection with the Shcore answering gives the same.
    SimMachine m;
    ScopedMachine use(m);
    twoMonitors(m);
    m.dpi.setMonitorDpi("\\\\.\\DISPLAY1", 192, 192);
    m.dpi.setSystemDpi(120, 120);
    // Just one failure is planned, so the first query falls back to the system's 120 / 96 = 1.25
    // and the second gets the monitor's 192 / 96 = 2.0.
    m.core.failNth("GetDpiForMonitor", 1);
    expectScale(scaleAt(0, 0), 1.25, 1.25, false, "GetDpiForMonitor");
    expectScale(scaleAt(0, 0), 2.0, 2.0, false, "nothing cached: the next call asks again");
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

TEST(DisplayScale, SystemScaleIsNeutralWithoutADeviceContext) {
    SimMachine m;
    ScopedMachine use(m);
    m.dpi.setSystemDpi(144, 144);
    OvScale s = getSystemScale();
    EXPECT_DOUBLE_EQ(s.x, 1.5);
    EXPECT_DOUBLE_EQ(s.y, 1.5);
    m.core.failAlways("GetDC");
    s = getSystemScale();
    EXPECT_DOUBLE_EQ(s.x, 1.0);
    EXPECT_DOUBLE_EQ(s.y, 1.0);
    // Both calls belong to the first query, one for each axis. The second query must add none.
    EXPECT_EQ(m.core.callCount("GetDeviceCaps"), 2u) << "no device caps without a device context";
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

TEST(DisplayScale, UnloadedShcoreIsTriedTwicePerCall) {
    {
        SimMachine m;
        ScopedMachine use(m);
        twoMonitors(m);
        // The Shcore instance is shared by the whole process, so one loaded by an earlier test
        // could hide the load attempts this test lists.
        OvDllShcore::get().unload();
        m.dpi.shcore = ShcoreMode::absent;
        m.registry.setDword(kHkeyCurrentUser, kDwm, "UseDpiScaling", 0);
        // Drops whatever the unloading recorded, so the list below holds only the calls made by
        // the scale query.
        m.core.clearJournal();
        expectScale(scaleAt(0, 0), 1.0, 1.0, true, "no Shcore");
        EXPECT_EQ(m.core.callNames(),
                  (std::vector<std::string>{"MonitorFromPoint", "LoadLibraryExW", "GetModuleHandleExW",
                                            "GetModuleFileNameW", "LoadLibraryExW", "LoadLibraryExW", "RegGetValueA"}))
            << "a failed first load skips the second test";
        EXPECT_EQ(m.core.totalOpen(), 0u);
    }
    // Leave the process-wide instance loaded from a machine of its own, as
    // the other tests expect.
    static SimMachine* const home = new SimMachine;
    // The machine is never deleted, so it outlives the library instance loaded from it. The block
    // above has to end first, so that its own machine is no longer in use.
    ScopedMachine use(*home);
    OvDllShcore::get();
}

#if defined(_WIN32)
namespace {

// The real layer with MonitorFromPoint answering null, so that the registry's
// setting is reached even where the per-monitor DPI works.
class NoMonitor final : public ov::test::ForwardingDpi<> {
public:
    NoMonitor() : ForwardingDpi(ov::win32::dpi()) {}
    // Without a monitor handle GetDpiForMonitor is not asked, and the query goes straight to the
    // setting. The other calls go on to the real layer.
    Handle monitorFromPoint(std::int32_t, std::int32_t, std::uint32_t) override { return kNullHandle; }
};

}  // namespace

TEST(DisplayScaleWine, RealLayerReportsTheConfiguredDpi) {
    if (!inScenario({"dpi-96", "dpi-120", "dpi-144"})) GTEST_SKIP() << "Wine scenarios dpi-96/120/144 only";
    const std::string scenario = currentScenario();
    // Cuts off "dpi-" and divides by 96: "dpi-144" gives 1.5. The scenario check above makes sure
    // that a number follows, since stoi throws on other text.
    const double expected = std::stoi(scenario.substr(4)) / 96.0;
    installSystem(&ov::win32::system());
    EXPECT_TRUE(OvDllShcore::get().ready) << "Shcore.dll GetDpiForMonitor not reached";
    const Result r = scaleAt(0, 0);
    expectScale(r, expected, expected, false, "per-monitor DPI");
    const OvScale s = getSystemScale();
    EXPECT_DOUBLE_EQ(s.x, expected);
    EXPECT_DOUBLE_EQ(s.y, expected);
    // The checks above are EXPECTs, so a failing one still gets here and the real system does not
    // stay installed for later tests.
    installSystem(nullptr);
}

TEST(DisplayScaleWine, ScalingOffInTheRegistryGivesTheFlag) {
    if (!inScenario({"dpi-scaling-off", "dpi-96"})) GTEST_SKIP() << "Wine scenarios dpi-scaling-off / dpi-96 only";
    // The scale is 1.0 in both scenarios, by the setting in one and by 96 / 96 in the other, so
    // only the flag tells them apart.
    const bool off = currentScenario() == "dpi-scaling-off";
    NoMonitor noMonitor;
    // A copy of the real system in which only the DPI part is replaced. It is installed by address
    // together with the local noMonitor, so it has to be taken out again before the function
    // returns.
    System sys = ov::win32::system();
    sys.dpi = &noMonitor;
    installSystem(&sys);
    expectScale(scaleAt(0, 0), 1.0, 1.0, off, off ? "UseDpiScaling 0" : "UseDpiScaling absent");
    installSystem(nullptr);
}
#endif
