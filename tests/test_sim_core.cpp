// The simulated machine itself: fault injection, handle accounting, and the
// protocols of the simulated registry, loader and DPI areas that the logic's
// tests rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "support/logger.h"

using namespace ov::platform;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// The length is passed in because the data may contain zero bytes, at which a plain C string would
// end.
std::vector<std::uint8_t> bytes(const char* s, std::size_t n) { return {s, s + n}; }

}  // namespace

// ---- SimCore ------------------------------------------------------------------

TEST(SimCore, FirstMatchIndexAnswersAsAScanFromTheFront) {
    // An element with hasName false yields a null key in the lambda below; the index must pass
    // over it even though its name would match.
    struct Named {
        std::string name;
        bool hasName = true;
    };
    std::vector<Named> elements = {{"a"}, {"b"}, {"a"}, {"c", false}};
    ov::sim::FirstMatchIndex<std::string> index;
    // Captures the vector and the index by reference, so later changes to the elements reach the
    // same index and test whatever it remembers from earlier searches.
    auto find = [&](const std::string& key) {
        return index.find(elements, key, [](const Named& e) { return e.hasName ? &e.name : nullptr; });
    };
    EXPECT_EQ(find("a"), 0u) << "the first of two";
    EXPECT_EQ(find("b"), 1u);
    EXPECT_EQ(find("c"), index.npos) << "an element without a key";
    EXPECT_EQ(find("x"), index.npos);

    // Changed in place, same size: a stale hit and a new key are still found.
    elements[0].name = "z";
    // The search for "a" answered 0 before, but that element is now "z". The remembered position
    // has to be checked against the element, and the search must move on to the second "a" at 2.
    EXPECT_EQ(find("a"), 2u);
    EXPECT_EQ(find("z"), 0u);
    // Grown: the new element is found.
    elements.push_back({"d"});
    EXPECT_EQ(find("d"), 4u);
}

// enter returns true when the call is to fail, so EXPECT_FALSE means that the call goes through.
TEST(SimCore, FaultsFailTheChosenCallsOnly) {
    ov::sim::SimCore core;
    core.enter("A");
    // One A has already been made and does not count: the next A passes, the one after it fails,
    // and the fourth passes again, because the fault strikes once.
    core.failNth("A", 2);  // counted from now: the third A overall
    core.failAlways("B");
    EXPECT_FALSE(core.enter("A"));
    EXPECT_TRUE(core.enter("A"));
    EXPECT_FALSE(core.enter("A"));
    EXPECT_TRUE(core.enter("B"));
    EXPECT_TRUE(core.enter("B"));
    // This fault takes a position and no function name. Counted from here, the first C passes, the
    // second fails and the third passes.
    core.failCallNumber(2);
    EXPECT_FALSE(core.enter("C"));
    EXPECT_TRUE(core.enter("C"));
    EXPECT_FALSE(core.enter("C"));
    core.clearFaults();
    // B was set to fail on every call, so its passing shows that clearFaults also removes lasting
    // faults.
    EXPECT_FALSE(core.enter("B"));
    // Calls that were made to fail are counted as well: one A before the fault and three after it
    // make 4.
    EXPECT_EQ(core.callCount("A"), 4u);
    EXPECT_EQ(core.callNames().front(), "A");
}

TEST(SimCore, HandlesAreCountedPerReferenceAndKind) {
    ov::sim::SimCore core;
    const Handle dc = core.openHandle(ov::sim::kind::dc);
    // A close with the wrong kind is refused and leaves the handle open, which the total of 3
    // below confirms: this one plus two module references.
    EXPECT_FALSE(core.closeHandle(dc, ov::sim::kind::key)) << "closed with the wrong kind";
    // Registers a reference on a handle value the caller chooses. Doing so twice models a library
    // loaded twice, which needs two closes.
    core.addReference(0x5000, ov::sim::kind::module);
    core.addReference(0x5000, ov::sim::kind::module);
    EXPECT_EQ(core.openCount(ov::sim::kind::module), 2u);
    EXPECT_EQ(core.totalOpen(), 3u);
    EXPECT_TRUE(core.closeHandle(0x5000, ov::sim::kind::module));
    EXPECT_TRUE(core.isOpen(0x5000, ov::sim::kind::module)) << "one load still outstanding";
    EXPECT_TRUE(core.closeHandle(0x5000, ov::sim::kind::module));
    EXPECT_FALSE(core.closeHandle(0x5000, ov::sim::kind::module)) << "closed more often than opened";
    EXPECT_TRUE(core.closeHandle(dc, ov::sim::kind::dc));
    EXPECT_EQ(core.totalOpen(), 0u);
}

// ---- SimRegistry ----------------------------------------------------------

TEST(SimRegistry, QueryFollowsTheSizeProtocol) {
    SimMachine m;
    // Setting a value also creates the keys above it, so the test can open a parent that was never
    // set up on its own.
    m.registry.setValue(kHkeyLocalMachine, "System\\CurrentControlSet\\Enum\\X\\Device Parameters", "EDID",
                        kRegBinary, bytes("0123456789", 10));
    Handle key = 0;
    // Paths and names are case-insensitive; parents exist.
    ASSERT_EQ(m.registry.openKeyEx(kHkeyLocalMachine, "SYSTEM\\currentcontrolset", 0, kKeyRead, &key), kErrorSuccess);
    Handle sub = 0;
    // The path is relative to the key opened above, not to the root, so nested opening is covered
    // too.
    ASSERT_EQ(m.registry.openKeyEx(key, "enum\\x\\DEVICE PARAMETERS", 0, kKeyRead, &sub), kErrorSuccess);
    EXPECT_EQ(m.core.openCount(ov::sim::kind::key), 2u);

    std::uint32_t type = 0, size = 0;
    // Without a buffer the call only reports type and size, and that counts as success.
    EXPECT_EQ(m.registry.queryValueEx(sub, "edid", nullptr, &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, kRegBinary);
    std::uint8_t buf[16] = {};
    // The buffer holds 16 bytes but is announced as 4. The value needs 10, so the call reports
    // more data and puts the needed size into the same variable.
    size = 4;
    EXPECT_EQ(m.registry.queryValueEx(sub, "EDID", nullptr, &type, buf, &size), kErrorMoreData);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(buf[0], 0) << "a short buffer is not written";
    // size is both input and output, so it has to be set back to the buffer's capacity before each
    // read.
    size = sizeof buf;
    EXPECT_EQ(m.registry.queryValueEx(sub, "EDID", nullptr, nullptr, buf, &size), kErrorSuccess);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
    EXPECT_EQ(m.registry.queryValueEx(sub, "missing", nullptr, nullptr, nullptr, &size), kErrorFileNotFound);
    // Starts as a non-null value, so the check below shows that a failed open clears the handle
    // instead of leaving it alone.
    Handle none = 1;
    EXPECT_EQ(m.registry.openKeyEx(kHkeyLocalMachine, "System\\Nothing", 0, kKeyRead, &none), kErrorFileNotFound);
    EXPECT_EQ(none, kNullHandle);

    EXPECT_EQ(m.registry.closeKey(sub), kErrorSuccess);
    EXPECT_NE(m.registry.closeKey(sub), kErrorSuccess) << "closed twice";
    EXPECT_NE(m.registry.queryValueEx(sub, "EDID", nullptr, nullptr, nullptr, &size), kErrorSuccess)
        << "a closed key still answers";
    EXPECT_EQ(m.registry.closeKey(key), kErrorSuccess);
    // The failed open and the refused second close must not shift the count: two opens and two
    // closes leave nothing.
    EXPECT_EQ(m.core.totalOpen(), 0u);
    // Calls are logged under the Windows function names, and faults are set by those names too.
    EXPECT_EQ(m.core.callNames().front(), "RegOpenKeyExA");
}

TEST(SimRegistry, GetValueChecksTheRequestedType) {
    SimMachine m;
    const char* path = "Software\\Test";
    m.registry.setDword(kHkeyCurrentUser, path, "Dword", 7);
    m.registry.setValue(kHkeyCurrentUser, path, "Binary4", kRegBinary, bytes("\1\0\0\0", 4));
    m.registry.setValue(kHkeyCurrentUser, path, "Binary3", kRegBinary, bytes("\1\0\0", 3));
    m.registry.setString(kHkeyCurrentUser, path, "Text", "0");
    // 99 is the value the variable holds before the call, so it marks rows where a failed read
    // must leave the output untouched. Four binary bytes pass as a DWORD and read as 1 with the
    // lowest byte first; three bytes or a text are refused.
    struct Case {
        const char* name;
        std::int32_t rc;
        std::uint32_t value;
    } cases[] = {
        {"Dword", kErrorSuccess, 7},  {"Binary4", kErrorSuccess, 1}, {"Binary3", 1629, 99},
        {"Text", kErrorUnsupportedType, 99}, {"Absent", kErrorFileNotFound, 99},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 99, size = 4;
        EXPECT_EQ(m.registry.getValue(kHkeyCurrentUser, path, c.name, kRrfRtDword, nullptr, &value, &size), c.rc)
            << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // A size of 2 cannot hold a DWORD: the call fails and reports the 4 bytes needed.
    std::uint32_t value = 0, size = 2;
    EXPECT_EQ(m.registry.getValue(kHkeyCurrentUser, path, "Dword", kRrfRtDword, nullptr, &value, &size),
              kErrorMoreData);
    EXPECT_EQ(size, 4u);
    m.core.failAlways("RegGetValueA");
    size = 4;
    EXPECT_NE(m.registry.getValue(kHkeyCurrentUser, path, "Dword", kRrfRtDword, nullptr, &value, &size),
              kErrorSuccess);
    // getValue takes a path instead of an opened key, so neither success nor failure may leave a
    // key open.
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// ---- SimLoader ----------------------------------------------------------------

TEST(SimLoader, ModulesLoadByNameWithOneReferencePerLoad) {
    SimMachine m;
    ScopedMachine use(m);
    const Handle a = m.loader.loadLibrary("SHCORE.DLL");
    // Letter case and a missing .dll ending make no difference: both spellings reach the same
    // module, yet each load adds a reference.
    const Handle b = m.loader.loadLibrary("shcore");
    ASSERT_NE(a, kNullHandle);
    EXPECT_EQ(a, b) << "one module, one handle";
    EXPECT_EQ(m.core.openCount(ov::sim::kind::module), 2u);
    auto fn = reinterpret_cast<GetDpiForMonitorFn>(m.loader.getProcAddress(a, "GetDpiForMonitor"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(m.loader.getProcAddress(a, "getdpiformonitor"), nullptr) << "export names are exact";
    EXPECT_EQ(m.loader.freeLibrary(a), 1);
    EXPECT_EQ(m.loader.freeLibrary(b), 1);
    // Two loads allow two frees. The third returns 0 and is recorded as unbalanced, so a test can
    // detect a surplus free afterwards.
    EXPECT_EQ(m.loader.freeLibrary(b), 0);
    EXPECT_EQ(m.loader.unbalancedFrees(), 1u);
    EXPECT_EQ(m.loader.getProcAddress(a, "GetDpiForMonitor"), nullptr) << "an unloaded module still answers";
    // Only looks for a module that is already loaded, so after the last free it finds nothing.
    EXPECT_EQ(m.loader.getModuleHandle("Shcore.dll"), kNullHandle);

    // ntdll is there without loading.
    const Handle ntdll = m.loader.getModuleHandle("NTDLL.DLL");
    ASSERT_NE(ntdll, kNullHandle);
    auto rtl = reinterpret_cast<RtlGetVersionFn>(m.loader.getProcAddress(ntdll, "RtlGetVersion"));
    ASSERT_NE(rtl, nullptr);
    OsVersionInfo info{};
    // The size field has to be filled in before the call, as Windows uses it to tell which form of
    // the structure it was given.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(rtl(&info), 0);
    // Folds the three numbers into one comparison: 10 * 100000 + 0 * 10000 + 19045 = 1019045.
    EXPECT_EQ(info.dwMajorVersion * 100000 + info.dwMinorVersion * 10000 + info.dwBuildNumber, 1019045u);
    m.loader.setOsVersionUnreadable();
    // The function pointer was fetched before the setting changed, so the failure must take effect
    // at the call and not only at the lookup.
    EXPECT_NE(rtl(&info), 0);

    m.loader.removeModule(tolvane::kLoggingLibraryName);
    EXPECT_EQ(m.loader.loadLibrary(tolvane::kLoggingLibraryName), kNullHandle);
    // Shcore could be loaded at the start of this test; with the mode set to absent the same name
    // fails, and a failed load must not add a reference.
    m.dpi.shcore = ov::sim::ShcoreMode::absent;
    EXPECT_EQ(m.loader.loadLibrary("Shcore.dll"), kNullHandle);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// ---- SimDpi -------------------------------------------------------------------

TEST(SimDpi, MonitorFromPointFindsTheContainingOrNearestAdapter) {
    SimMachine m;
    m.display.adapters.resize(3);
    m.display.adapters[0].deviceName = "\\\\.\\DISPLAY1";
    m.display.adapters[1].deviceName = "\\\\.\\DISPLAY2";
    // Only the position is set here; the size stays at its default, and the cases below show that
    // the first adapter ends at 1920 x 1080.
    m.display.adapters[1].x = 1920;
    m.display.adapters[1].stateFlags = 1;
    m.display.adapters[2].deviceName = "\\\\.\\DISPLAY3";
    // This adapter must never be chosen, neither as the containing nor as the nearest one.
    m.display.adapters[2].stateFlags = 0;  // not on the desktop
    const Handle first = ov::sim::SimDpi::monitorHandle(0), second = ov::sim::SimDpi::monitorHandle(1);
    // The first three points lie on a monitor, with x = 1920 already on the second. The others lie
    // outside: (5000, 500) is right of the second, (-300, -300) is up and left of the first, and
    // (2500, 4000) is below the second.
    struct Case {
        int x, y;
        Handle expected;
    } cases[] = {{0, 0, first}, {1919, 1079, first}, {1920, 0, second}, {5000, 500, second},
                 {-300, -300, first}, {2500, 4000, second}};
    for (const auto& c : cases)
        EXPECT_EQ(m.dpi.monitorFromPoint(c.x, c.y, kMonitorDefaultToNearest), c.expected) << c.x << "," << c.y;
    // The same point gave the second monitor above; without the nearest flag a point outside the
    // monitors gets a null handle.
    EXPECT_EQ(m.dpi.monitorFromPoint(5000, 500, 0), kNullHandle) << "MONITOR_DEFAULTTONULL";
    m.core.failAlways("MonitorFromPoint");
    // The origin lies on the first monitor, so the null handle can only come from the injected
    // fault.
    EXPECT_EQ(m.dpi.monitorFromPoint(0, 0, kMonitorDefaultToNearest), kNullHandle);
}
