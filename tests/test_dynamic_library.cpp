// Run-time loaded modules: OvDynamicLibrary's search rule and OvDllShcore.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "windows/dynamic_library.h"

#if defined(_WIN32)
#include "platform/win32/win32_system.h"
#include "wine_scenario.h"
#endif

using namespace ov::platform;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

std::vector<std::string> loadAttempts(const SimMachine& m) {
    std::vector<std::string> names;
    for (const auto& c : m.core.journal())
        if (c.name == "LoadLibraryA") names.push_back(c.args);
    return names;
}

// Puts the process-wide instance back in the state the other tests expect
// (loaded, from a machine of its own) after a test that unloaded it.
void restoreProcessWideShcore() {
    static SimMachine* const home = new SimMachine;
    ScopedMachine use(*home);
    OvDllShcore::get();
}

}  // namespace

TEST(DynamicLibrary, SearchListIsTriedAfterTheBareNameWithBackslashesOnly) {
    SimMachine m;
    ScopedMachine use(m);
    OvDynamicLibrary lib;
    lib.searchDirectories = {"C:\\a", "C:\\b\\", "C:/c/", "", "D:\\found"};
    m.loader.addModule("D:\\found\\x.dll", {}, false);
    ASSERT_TRUE(lib.load("x.dll"));
    EXPECT_EQ(loadAttempts(m), (std::vector<std::string>{"x.dll", "C:\\a\\x.dll", "C:\\b\\x.dll", "C:/c/\\x.dll",
                                                          "x.dll", "D:\\found\\x.dll"}));
    EXPECT_TRUE(lib.loaded);
    EXPECT_FALSE(lib.ready) << "the base class resolves nothing";

    m.core.clearJournal();
    EXPECT_TRUE(lib.load("other.dll")) << "a loaded instance reports success";
    EXPECT_TRUE(loadAttempts(m).empty()) << "and does not load again";
    lib.unload();
    EXPECT_EQ(lib.module, kNullHandle);
    EXPECT_FALSE(lib.loaded);
    EXPECT_EQ(m.core.callCount("FreeLibrary"), 1u);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

TEST(DynamicLibrary, MissingModuleFailsAfterOneAttemptAndDestructorReleases) {
    SimMachine m;
    ScopedMachine use(m);
    {
        OvDynamicLibrary lib;
        EXPECT_FALSE(lib.load("absent.dll"));
        EXPECT_EQ(loadAttempts(m), std::vector<std::string>{"absent.dll"});
        EXPECT_FALSE(lib.loaded);
        lib.unload();  // nothing loaded: only the flags
        EXPECT_EQ(m.core.callCount("FreeLibrary"), 0u);
        ASSERT_TRUE(lib.load("Shcore.dll"));
    }
    EXPECT_EQ(m.core.callCount("FreeLibrary"), 1u);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

TEST(DllShcore, LoadResolvesGetDpiForMonitorOrStaysIncomplete) {
    struct Case {
        ov::sim::ShcoreMode mode;
        bool result, loaded, ready;
    } cases[] = {
        {ov::sim::ShcoreMode::present, true, true, true},
        {ov::sim::ShcoreMode::withoutGetDpiForMonitor, false, true, false},
        {ov::sim::ShcoreMode::absent, false, false, false},
    };
    for (const auto& c : cases) {
        SimMachine m;
        ScopedMachine use(m);
        m.dpi.shcore = c.mode;
        OvDllShcore shcore;
        EXPECT_EQ(shcore.load("Shcore.dll"), c.result) << static_cast<int>(c.mode);
        EXPECT_EQ(shcore.loaded, c.loaded) << static_cast<int>(c.mode);
        EXPECT_EQ(shcore.ready, c.ready) << static_cast<int>(c.mode);
        EXPECT_EQ(shcore.GetDpiForMonitor != nullptr, c.ready) << static_cast<int>(c.mode);
        shcore.unload();
        EXPECT_EQ(shcore.module, kNullHandle);
        EXPECT_EQ(shcore.GetDpiForMonitor, nullptr);
        EXPECT_FALSE(shcore.loaded || shcore.ready);
        EXPECT_EQ(m.core.totalOpen(), 0u) << static_cast<int>(c.mode);
    }
}

TEST(DllShcore, GetRetriesWhileNotLoadedAndNeverOnceLoaded) {
    {
        SimMachine m;
        ScopedMachine use(m);
        OvDllShcore::get().unload();
        m.dpi.shcore = ov::sim::ShcoreMode::absent;
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_EQ(loadAttempts(m), (std::vector<std::string>{"Shcore.dll", "Shcore.dll"}));

        // Loaded but incomplete: no further attempts.
        m.dpi.shcore = ov::sim::ShcoreMode::withoutGetDpiForMonitor;
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_TRUE(OvDllShcore::get().loaded);
        m.dpi.shcore = ov::sim::ShcoreMode::present;
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_EQ(loadAttempts(m).size(), 3u);
        EXPECT_EQ(m.core.callCount("GetProcAddress"), 1u);

        OvDllShcore::get().unload();
        EXPECT_EQ(m.core.totalOpen(), 0u);
        EXPECT_TRUE(OvDllShcore::get().ready);
        OvDllShcore::get().unload();
        EXPECT_EQ(m.core.totalOpen(), 0u);
    }
    restoreProcessWideShcore();
}

#if defined(_WIN32)
// The real loader: "Shcore.dll" loads by its bare name and resolves; the
// module stays until the last load is released.
TEST(DynamicLibraryWine, RealShcoreLoadsAndUnloads) {
    if (!inScenario("dpi-96")) GTEST_SKIP() << "Wine scenario 'dpi-96' only";
    installSystem(&ov::win32::system());
    {
        OvDllShcore shcore;
        EXPECT_TRUE(shcore.load("Shcore.dll"));
        EXPECT_NE(shcore.GetDpiForMonitor, nullptr);
        OvDynamicLibrary missing;
        missing.searchDirectories = {"C:\\nowhere"};
        EXPECT_FALSE(missing.load("ov-absent-module.dll"));
        const Handle ntdll = ov::win32::loader().getModuleHandle("ntdll.dll");
        ASSERT_NE(ntdll, kNullHandle);
        EXPECT_NE(ov::win32::loader().getProcAddress(ntdll, "RtlGetVersion"), nullptr);
    }
    installSystem(nullptr);
}
#endif
