// Logging through the run-time loaded logging library: what the library's
// module receives, and the buffer rule of print.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "platform/sim/sim_machine.h"
#include "support/logger.h"

#if defined(_WIN32)
#include <filesystem>

#include "platform/win32/win32_system.h"
#include "wine_scenario.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#endif

using namespace ov::platform;
using ov::sim::LogMessage;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// A tolvane_log that allocates nothing, so that allocations counted around
// print are print's own.
struct Captured {
    // The level starts at -1, which the tests never send, so a record that captureLog did not fill
    // cannot pass for a real message.
    int calls = 0;
    int level = -1;
    std::size_t length = 0;
    char head[64] = {};
};
// A plain function pointer carries no state, so captureLog leaves its result here. The variable
// outlives each test and has to be reset before a new measurement.
Captured captured;
void captureLog(void*, const char*, int level, const char* message) {
    ++captured.calls;
    captured.level = level;
    // The full length is kept apart from the text because head holds 63 characters and a
    // terminator at most, while the buffer test sends messages of more than 16000.
    captured.length = std::strlen(message);
    // snprintf cuts a longer message to fit and still terminates it, so a long text cannot run
    // past head.
    std::snprintf(captured.head, sizeof captured.head, "%s", message);
}

// Replaces the logging module of the given machine by one that differs in tolvane_log alone. A
// Logger resolves its entry points when it is constructed, so call this first; a logger that
// already exists would keep the function it found before.
void useCapturingModule(SimMachine& m) {
    auto entries = ov::sim::SimLoader::loggingEntryPoints();
    entries["tolvane_log"] = reinterpret_cast<void*>(&captureLog);
    m.loader.addModule(tolvane::kLoggingLibraryName, entries, false);
    captured = Captured{};
}

}  // namespace

// Follows one logger from construction to destruction through the journal of the simulated system,
// and checks between the two that print formats its arguments while write passes its text on
// untouched.
TEST(Logger, ConstructionLoadsAndResolvesInOrderAndDestructionOnlyFrees) {
    SimMachine m;
    ScopedMachine use(m);
    {
        tolvane::Logger log("client");
        // The whole journal is compared, so an additional, missing or reordered call fails the
        // test. A new entry point in the logger needs its line here, at the position where it is
        // resolved.
        const std::vector<std::string> expected = {
            std::string("LoadLibraryExW:") + tolvane::kLoggingLibraryName + ", " +
                std::to_string(kLoadLibrarySearchApplicationDir),
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_get_logger",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_create",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_release",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_log",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_set_output_dir",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_set_output_level",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_set_enabled_console_out",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_set_pool_size",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_set_rotation",
            std::string("GetProcAddress:") + tolvane::kLoggingLibraryName + ", tolvane_sync",
        };
        std::vector<std::string> calls;
        // Each call becomes one string of name, colon and arguments, so that a mismatch prints as
        // readable lines and the arguments are checked along with the order.
        for (const auto& c : m.core.journal()) calls.push_back(c.name + ":" + c.args);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(m.loader.getLoggerCalls(), 1u);

        log.print(2, "Screen (%d, %d) %d x %d", -1920, 0, 1920, 1080);
        // The percent signs must arrive as they stand. Were the text used as a format, %s would
        // read an argument that was never passed.
        log.write(1, "100% %s unformatted");
        const auto got = m.loader.logMessages();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (LogMessage{"client", 2, "Screen (-1920, 0) 1920 x 1080"}));
        EXPECT_EQ(got[1], (LogMessage{"client", 1, "100% %s unformatted"}));
        EXPECT_NE(got[0].handle, nullptr) << "the handle from tolvane_get_logger";
        // Emptying the journal here leaves only what the destructor does for the comparison after
        // the block.
        m.core.clearJournal();
    }
    // Leaving the block ran the destructor. Exactly one platform call may follow, which gives back
    // the one load made by the constructor.
    EXPECT_EQ(m.core.callNames(), std::vector<std::string>{"FreeLibrary"});
    EXPECT_EQ(m.loader.getLoggerCalls(), 1u);
    EXPECT_EQ(m.loader.logMessages().size(), 2u) << "the destructor sends nothing";
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// With the module removed, the logger has to stay usable: print and write return without
// formatting anything, and the destructor has no library to free.
TEST(Logger, WithoutTheLibraryNothingIsCalledOrAllocated) {
    SimMachine m;
    ScopedMachine use(m);
    m.loader.removeModule(tolvane::kLoggingLibraryName);
    {
        tolvane::Logger log("client");
        // The list shows the fallback. After the first load fails, the logger asks for a module
        // and its file name, then tries two more loads. No GetProcAddress follows, since there is
        // no module to resolve from.
        EXPECT_EQ(m.core.callNames(), (std::vector<std::string>{"LoadLibraryExW", "GetModuleHandleExW",
                                                                "GetModuleFileNameW", "LoadLibraryExW", "LoadLibraryExW"}))
            << "the trusted folders searched, nothing resolved";
        // The string is built before counting starts, so its own allocation, if it needs one, is
        // not charged to write.
        const std::string text = "some text";
        ov::test::CountAllocations count;
        log.print(2, "%s %d %s", "a", 1, "b");
        log.write(2, text);
        log.write(2, "Screen update begin");  // longer than any short-string buffer
        EXPECT_EQ(count.count(), 0u);
    }
    EXPECT_EQ(m.core.callCount("FreeLibrary"), 0u);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Takes away one entry point at a time. Without tolvane_get_logger messages still go out, with a
// null handle; without tolvane_log they are dropped quietly.
TEST(Logger, MissingEntryPointsStayNull) {
    SimMachine m;
    ScopedMachine use(m);
    auto entries = ov::sim::SimLoader::loggingEntryPoints();
    entries.erase("tolvane_get_logger");
    m.loader.addModule(tolvane::kLoggingLibraryName, entries, false);
    {
        tolvane::Logger log("client");
        log.print(2, "no handle");
        const auto got = m.loader.logMessages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].handle, nullptr);
        EXPECT_EQ(got[0].text, "no handle");
    }
    // The first logger is gone by now, so the module can be replaced. The next logger resolves its
    // entry points afresh and finds the other gap.
    entries = ov::sim::SimLoader::loggingEntryPoints();
    entries.erase("tolvane_log");
    m.loader.addModule(tolvane::kLoggingLibraryName, entries, false);
    // Clears the message of the first half, which would otherwise make the check for an empty list
    // fail.
    m.loader.clearLogMessages();
    {
        tolvane::Logger log("client");
        log.print(2, "dropped");
        log.write(2, "dropped");
    }
    EXPECT_TRUE(m.loader.logMessages().empty());
    // The total is one because the first logger had no tolvane_get_logger to call; the second
    // found it and called it even though its messages go nowhere.
    EXPECT_EQ(m.loader.getLoggerCalls(), 1u) << "tolvane_get_logger still called once";
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Probes the buffer sizes at their edges. The capturing module keeps the simulated library's own
// allocations out of the count, so the number of allocations equals the number of formatting
// attempts.
TEST(Logger, BufferStartsAtFormatLengthPlus1024AndDoublesFourTimes) {
    SimMachine m;
    ScopedMachine use(m);
    useCapturingModule(m);
    tolvane::Logger log("client");
    // The format has 2 characters, so L is 1026 and the five buffers hold 1026, 2052, 4104, 8208
    // and 16416 bytes.
    const std::size_t L = std::strlen("%s") + 1024;
    struct Case {
        // The terminator takes one byte of the buffer, which puts the edge at L - 1: 1025
        // characters fit the first buffer of 1026, while 1026 characters need the second. In the
        // same way 2 * L, or 2052 characters, just misses the second buffer and takes a third.
        std::size_t length;
        std::size_t allocations;  // one per attempt
        std::size_t delivered;
    } cases[] = {
        {0, 1, 0},
        {L - 1, 1, L - 1},
        {L, 2, L},
        {2 * L, 3, 2 * L},
        {16 * L - 1, 5, 16 * L - 1},
        {16 * L, 5, 0},  // too long after the fifth attempt: the empty text
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        // Each case starts from an empty record, so a call count of 1 belongs to this case and not
        // to an earlier one.
        captured = Captured{};
        std::size_t allocations = 0;
        {
            // The counter lives only around print. The test string is made before it and the
            // expectations run after it, since both may allocate.
            ov::test::CountAllocations count;
            log.print(2, "%s", text.c_str());
            allocations = count.count();
        }
        EXPECT_EQ(captured.calls, 1) << c.length;
        EXPECT_EQ(captured.level, 2) << c.length;
        EXPECT_EQ(captured.length, c.delivered) << c.length;
        EXPECT_EQ(allocations, c.allocations) << c.length;
    }
}

TEST(Logger, EncodingErrorSendsTheEmptyTextWithItsLevel) {
    // A character the C locale cannot convert: which one depends on the C library.
    wchar_t bad[2] = {0, 0};
    // Looks for a character that snprintf refuses: a negative result means that the conversion
    // failed, whereas a text too long for out would give a positive length.
    for (unsigned c : {0xD800u, 0x100u, 0xFFFFu}) {
        const wchar_t probe[] = {static_cast<wchar_t>(c), 0};
        char out[8];
        if (std::snprintf(out, sizeof out, "%ls", probe) < 0) {
            bad[0] = probe[0];
            break;
        }
    }
    if (!bad[0]) GTEST_SKIP() << "this C library converts every probe character";
    SimMachine m;
    ScopedMachine use(m);
    tolvane::Logger log("client");
    log.print(1, "before %ls after", bad);
    const auto got = m.loader.logMessages();
    ASSERT_EQ(got.size(), 1u);
    // The part before the bad character is not sent either. The message arrives once, empty, with
    // level 1 intact.
    EXPECT_EQ(got[0], (LogMessage{"client", 1, ""}));
}

// The shared logger is reached through get() and not constructed here. Its messages must still
// arrive at the machine installed now, while the load count of zero requires that the logger was
// built before this machine was put in place.
TEST(Logger, ProcessWideLoggerNamesItselfLiborvel2) {
    SimMachine m;
    ScopedMachine use(m);
    OvLogger::get().print(2, "Screen update end, %d screen(s) detected", 2);
    OvLogger::get().write(2, "Screen update begin");
    const auto got = m.loader.logMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (LogMessage{"liborvel2", 2, "Screen update end, 2 screen(s) detected"}));
    EXPECT_EQ(got[1], (LogMessage{"liborvel2", 2, "Screen update begin"}));
    EXPECT_EQ(m.core.callCount("LoadLibraryExW"), 0u) << "loaded once per process, not per message";
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// ---- The logging library itself ------------------------------------------

namespace {

// Reads in binary, so that line ends reach the comparison unchanged. A file that cannot be opened
// yields an empty string, not an error.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using SetOutputDirFn = int (*)(const char*);
using SetOutputLevelFn = void (*)(int);

// Runs the library's file output through a logger and the library's own
// configuration entry points.
void checkFileOutput(tolvane::Logger& log, void* setDir, void* setLevel) {
    // A failed ASSERT leaves this helper only; the calling test goes on after the call.
    ASSERT_NE(setDir, nullptr);
    ASSERT_NE(setLevel, nullptr);
    const auto dir = std::filesystem::temp_directory_path() / "tolvane2-test";
    // The folder has a fixed name, so remains of an interrupted run are removed first; old lines
    // in the log would upset the exact comparison below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(reinterpret_cast<SetOutputDirFn>(setDir)(dir.string().c_str()), 1);
    log.print(2, "Screen (%d, %d) %d x %d", 0, 0, 1920, 1080);
    // From here on level 1 is held back and level 2 still written, which is why the expected file
    // has two lines for three messages.
    reinterpret_cast<SetOutputLevelFn>(setLevel)(2);
    log.print(1, "below the output level");
    log.write(2, "Screen update begin");
    // The level is set without naming a logger, so it is not tied to this one; it goes back to 0
    // before the helper ends.
    reinterpret_cast<SetOutputLevelFn>(setLevel)(0);
    reinterpret_cast<SetOutputDirFn>(setDir)(nullptr);  // closes the file
    EXPECT_EQ(readFile(dir / "tolvane2.log"),
              "2 [liborvel2] Screen (0, 0) 1920 x 1080\n2 [liborvel2] Screen update begin\n");
    std::filesystem::remove_all(dir);
}

}  // namespace

#if defined(_WIN32)
TEST(LoggingWine, RealLibraryBesideTheProgramReceivesTheMessages) {
    if (!inScenario("logging")) GTEST_SKIP() << "Wine scenario 'logging' only";
    installSystem(&ov::win32::system());
    {
        tolvane::Logger log("liborvel2");
        LoaderApi& loader = ov::win32::loader();
        // The module is looked up, not loaded again. A reference taken here would keep the library
        // in memory and fail the check after the block.
        const Handle module = loader.getModuleHandle(tolvane::kLoggingLibraryName);
        ASSERT_NE(module, kNullHandle) << "libtolvane2.dll not loaded from beside the program";
        checkFileOutput(log, loader.getProcAddress(module, "tolvane_set_output_dir"),
                        loader.getProcAddress(module, "tolvane_set_output_level"));
    }
    EXPECT_EQ(ov::win32::loader().getModuleHandle(tolvane::kLoggingLibraryName), kNullHandle)
        << "the logger's destructor left the library loaded";
    // The system was installed for the whole process, so it is taken out again for whatever runs
    // next.
    installSystem(nullptr);
}

namespace {

// What the probe says of the library's libtolvane2.dll and of the ordinary
// search's: each path in lower case (as the system spells it, compared
// without case), or "none".
struct ProbeReport {
    std::string library, ordinary;
};

// Runs the program with another folder as its current one and reads the two paths it prints. If
// the run fails, the expectation records it and the fields may stay empty, which differs from the
// printed answer none.
ProbeReport runProbe(const std::filesystem::path& program, const std::filesystem::path& from,
                     const std::filesystem::path& output) {
    // The /d switch lets cd change the drive too, in case the folder lies on another one. The
    // quotes keep paths with spaces in one piece.
    const std::string command =
        "cd /d \"" + from.string() + "\" && \"" + program.string() + "\" > \"" + output.string() + "\" 2>NUL";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ProbeReport report;
    std::istringstream lines(readFile(output));
    for (std::string line; std::getline(lines, line);) {
        // The cast matters because tolower is undefined for negative values other than EOF, and a
        // plain char may be negative for letters outside ASCII. Prefixes and expected paths must
        // be lower case as well.
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // readFile does not translate line ends, so the carriage return of a Windows line is still
        // there and would spoil the comparison of path ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("library: ", 0) == 0) report.library = line.substr(9);
        if (line.rfind("ordinary search: ", 0) == 0) report.ordinary = line.substr(17);
    }
    return report;
}

// The size check comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// A planted DLL must not run in the caller's process: the program is
// started from a folder that holds a libtolvane2.dll (which the ordinary
// search reaches, as the program itself shows), and the library leaves it
// alone; once one lies beside the program, the library loads that one.
TEST(LoggingWine, PlantedInTheCurrentFolderIsNotLoaded) {
    if (!inScenario("logging-search")) GTEST_SKIP() << "Wine scenario 'logging-search' only";
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "ov-logging-search";
    fs::remove_all(root);
    // The program's folder and the folder it is started from are kept apart. At first only
    // downloads holds the logging library, so the path found tells which folder was searched.
    fs::create_directories(root / "app");
    fs::create_directories(root / "downloads");
    fs::copy_file(OV_LOGGING_PROBE, root / "app" / "probe.exe");
    fs::copy_file(OV_LIBRARY_DLL, root / "app" / "liborvel2.dll");
    fs::copy_file(OV_LOGGING_DLL, root / "downloads" / "libtolvane2.dll");
    // Only the tail of each path is compared, since the temporary folder in front of it differs
    // between systems. It is written in lower case to match what runProbe returns.
    const std::string planted = "ov-logging-search\\downloads\\libtolvane2.dll";
    const std::string beside = "ov-logging-search\\app\\libtolvane2.dll";

    const ProbeReport first = runProbe(root / "app" / "probe.exe", root / "downloads", root / "first.txt");
    EXPECT_EQ(first.library, "none") << "the library loaded " << first.library;
    EXPECT_TRUE(endsWith(first.ordinary, planted))
        << "the ordinary search reaches the planted DLL, so the check above means something: " << first.ordinary;

    // This copy must wait until the first run is over, as that run depends on there being no
    // library beside the program. The second run starts from the same folder, so this file is the
    // only change.
    fs::copy_file(OV_LOGGING_DLL, root / "app" / "libtolvane2.dll");
    const ProbeReport second = runProbe(root / "app" / "probe.exe", root / "downloads", root / "second.txt");
    EXPECT_TRUE(endsWith(second.library, beside)) << second.library;
    fs::remove_all(root);
}
#else
// The library's loader is the simulated one on this host, so the real
// library is reached through the host's loader, with a module of its
// entry points.
TEST(LoggingLibrary, WritesLinesToTheOutputFolderAndFilters) {
    // readlink writes no terminator. The zeroed array and the one byte held back guarantee that
    // the path ends properly.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto path = std::filesystem::path(self).parent_path() / tolvane::kLoggingLibraryName;
    // RTLD_NOW resolves the library's undefined functions at once, so an unmet one shows up here
    // and not in the middle of a message.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    SimMachine m;
    ScopedMachine use(m);
    std::map<std::string, void*> entries;
    // These are the same ten names the logger resolves in its constructor; one that is not
    // exported is reported by name.
    for (const char* name : {"tolvane_get_logger", "tolvane_create", "tolvane_release", "tolvane_log",
                             "tolvane_set_output_dir", "tolvane_set_output_level", "tolvane_set_enabled_console_out",
                             "tolvane_set_pool_size", "tolvane_set_rotation", "tolvane_sync"}) {
        entries[name] = dlsym(lib, name);
        EXPECT_NE(entries[name], nullptr) << name << " not exported";
    }
    // The simulated loader now hands out the real functions under the library's usual name, so the
    // logger runs its normal path but writes through the real library.
    m.loader.addModule(tolvane::kLoggingLibraryName, entries, false);
    {
        tolvane::Logger log("liborvel2");
        checkFileOutput(log, entries["tolvane_set_output_dir"], entries["tolvane_set_output_level"]);
    }
    // The library is closed only after the logger's block has ended, because the logger holds
    // pointers into it and must be destroyed first.
    dlclose(lib);
}
#endif
