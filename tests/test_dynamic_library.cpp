// Run-time loaded modules: OvDynamicLibrary's search rule and OvDllShcore.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "support/module_search.h"
#include "windows/dynamic_library.h"

#if defined(_WIN32)
#include "platform/win32/win32_system.h"
#include "wine_scenario.h"
#endif

using namespace ov::platform;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// Each load: "A <name>" for LoadLibraryA, "ExW <name>, <flags>" for LoadLibraryExW.
std::vector<std::string> loadAttempts(const SimMachine& m) {
    std::vector<std::string> names;
    for (const auto& c : m.core.journal()) {
        if (c.name == "LoadLibraryA") names.push_back("A " + c.args);
        if (c.name == "LoadLibraryExW") names.push_back("ExW " + c.args);
    }
    return names;
}

// The three attempts of the trusted search for a module that is nowhere:
// the program's folder, liborvel2.dll's (as a full path), the system folder.
std::vector<std::string> trustedAttempts(const SimMachine& m, const std::string& name) {
    return {"ExW " + name + ", " + std::to_string(kLoadLibrarySearchApplicationDir),
            "ExW " + m.loader.libraryFolder + "\\" + name + ", " +
                std::to_string(kLoadLibrarySearchDllLoadDir | kLoadLibrarySearchSystem32),
            "ExW " + name + ", " + std::to_string(kLoadLibrarySearchSystem32)};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts the process-wide instance back in the state the other tests expect
// (loaded, from a machine of its own) after a test that unloaded it.
void restoreProcessWideShcore() {
    static SimMachine* const home = new SimMachine;
    ScopedMachine use(*home);
    // Loads only when the instance is not loaded, so the caller must have unloaded it first.
    // Otherwise it would keep a module from the caller's own machine.
    OvDllShcore::get();
}

}  // namespace

TEST(DynamicLibrary, SearchListIsTriedAfterTheTrustedFoldersWithBackslashesOnly) {
    SimMachine m;
    ScopedMachine use(m);
    OvDynamicLibrary lib;
    lib.searchDirectories = {"C:\\a", "C:\\b\\", "C:/c/", "", "D:\\found"};
    m.loader.addModule("D:\\found\\x.dll", {}, false);
    ASSERT_TRUE(lib.load("x.dll"));
    const std::vector<std::string> listed = {"A C:\\a\\x.dll", "A C:\\b\\x.dll", "A C:/c/\\x.dll", "A x.dll",
                                             "A D:\\found\\x.dll"};
    EXPECT_EQ(loadAttempts(m), trustedAttempts(m, "x.dll") + listed);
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

TEST(DynamicLibrary, MissingModuleFailsAfterOneSearchAndDestructorReleases) {
    SimMachine m;
    ScopedMachine use(m);
    {
        OvDynamicLibrary lib;
        EXPECT_FALSE(lib.load("absent.dll"));
        EXPECT_EQ(loadAttempts(m), trustedAttempts(m, "absent.dll"));
        EXPECT_FALSE(lib.loaded);
        lib.unload();  // nothing loaded: only the flags
        EXPECT_EQ(m.core.callCount("FreeLibrary"), 0u);
        ASSERT_TRUE(lib.load("Shcore.dll"));
    }
    EXPECT_EQ(m.core.callCount("FreeLibrary"), 1u);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// The library's modules are looked for in the program's folder,
// liborvel2.dll's and the system folder only: a DLL that someone put in the
// current folder (a download folder, a share) or elsewhere never runs in
// the caller's process, while one a program loaded itself, from anywhere,
// is the one used.
TEST(DynamicLibrary, LoadsOnlyFromTheProgramsItsOwnAndTheSystemFolder) {
    struct Case {
        const char* where;
        std::string ov::sim::SimLoader::*folder;  // null: a folder of its own
        bool loaded;
        std::size_t attempts;            // loads until it was found, or all three
    } cases[] = {
        {"program's folder", &ov::sim::SimLoader::applicationFolder, true, 1},
        {"liborvel2.dll's folder", &ov::sim::SimLoader::libraryFolder, true, 2},
        {"system folder", &ov::sim::SimLoader::systemFolder, true, 3},
        {"current folder", &ov::sim::SimLoader::currentFolder, false, 3},
        {"another folder", nullptr, false, 3},
    };
    for (const Case& c : cases) {
        SimMachine m;
        ScopedMachine use(m);
        m.loader.addModule("planted.dll", {}, false, c.folder ? m.loader.*c.folder : "D:\\tools");
        const Handle h = loadFromTrustedFolders("planted.dll");
        EXPECT_EQ(h != kNullHandle, c.loaded) << c.where;
        EXPECT_EQ(loadAttempts(m).size(), c.attempts) << c.where;
        EXPECT_EQ(m.core.callCount("LoadLibraryA"), 0u) << c.where << ": the ordinary search reaches the current folder";
        if (h) m.loader.freeLibrary(h);
        EXPECT_EQ(m.core.totalOpen(), 0u) << c.where;
    }

    // Loaded by the program from its own place first: that module is used.
    SimMachine m;
    ScopedMachine use(m);
    m.loader.addModule("chosen.dll", {}, false, "D:\\tools");
    const Handle chosen = m.loader.loadLibraryEx(u"D:\\tools\\chosen.dll", 0);
    ASSERT_NE(chosen, kNullHandle);
    EXPECT_EQ(loadFromTrustedFolders("chosen.dll"), chosen);
    m.loader.freeLibrary(chosen);
    m.loader.freeLibrary(chosen);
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
        // Declared after the ScopedMachine, so it is destroyed while its machine is still
        // installed.
        OvDllShcore shcore;
        EXPECT_EQ(shcore.load("Shcore.dll"), c.result) << static_cast<int>(c.mode);
        // Without GetDpiForMonitor, load returns false but the module stays held. A false result
        // therefore does not mean there is nothing to release, and unload is still needed to bring
        // the open count to 0.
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
        EXPECT_EQ(loadAttempts(m), trustedAttempts(m, "Shcore.dll") + trustedAttempts(m, "Shcore.dll"));

        // Loaded but incomplete: no further attempts.
        m.dpi.shcore = ov::sim::ShcoreMode::withoutGetDpiForMonitor;
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_TRUE(OvDllShcore::get().loaded);
        m.dpi.shcore = ov::sim::ShcoreMode::present;
        EXPECT_FALSE(OvDllShcore::get().ready);
        EXPECT_EQ(loadAttempts(m).size(), 9u) << "two failed searches, then one that ends in the system folder";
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
