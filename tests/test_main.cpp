// The test program's entry point and its process-wide environment.
//
// On Windows gtest gives each thread that reports results a watcher thread,
// started with CreateThread from this program's code, which waits for that
// thread to end and then frees its gtest values. A watcher still waiting when
// the process exits is killed by the system, and 32-bit Wine can crash while
// it kills a thread blocked in a wait: a test that passed or skipped then
// ends with a segmentation fault. So on Windows the tests run on a thread of
// their own; once it has ended its watcher ends by itself, and the process
// exits only after that.
#include <gtest/gtest.h>

#include "platform/sim/sim_machine.h"
#include "windows/dynamic_library.h"
#include "support/logger.h"
#include "wine_scenario.h"

namespace {

// The library's two process-wide objects (the logger and the "Shcore.dll"
// wrapper) load their modules once per process. They are made here, before
// any test, against a machine of their own, so that no test's machine holds
// their modules; afterwards the simulated modules' entry points answer from
// whichever machine a test has installed. Wine scenarios test the real layer
// and let the objects load the real modules instead.
class ProcessWideObjects : public ::testing::Environment {
public:
    void SetUp() override {
        if (!currentScenario().empty()) return;
        static ov::sim::SimMachine* const bootstrap = new ov::sim::SimMachine;  // outlives the objects
        ov::sim::ScopedMachine use(*bootstrap);
        OvLogger::get();
        OvDllShcore::get();
    }
};

int runTests(int& argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ProcessWideObjects);
    return RUN_ALL_TESTS();
}

}  // namespace

#if defined(_WIN32)
#include <thread>

#include <windows.h>
#include <tlhelp32.h>

namespace {

// Waits for the threads whose start routine lies in this program's image:
// gtest's watchers. The C runtime's threads (std::thread, std::async) start
// in the runtime, the system's own in their DLLs; those are not waited for.
void waitForWatcherThreads() {
    using QueryThreadFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG kThreadQuerySetWin32StartAddress = 9;
    // A watcher of a thread that is still alive would wait forever.
    constexpr DWORD kPatienceMs = 5000;
    const auto query = reinterpret_cast<QueryThreadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    if (!query) return;

    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const auto begin = reinterpret_cast<ULONG_PTR>(image);
    const ULONG_PTR end = begin + nt->OptionalHeader.SizeOfImage;

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        ULONG_PTR start = 0;
        if (query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) == 0 && start >= begin &&
            start < end)
            WaitForSingleObject(thread, kPatienceMs);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

}  // namespace

int main(int argc, char** argv) {
    int result = 1;
    std::thread tests([&] { result = runTests(argc, argv); });
    tests.join();
    waitForWatcherThreads();
    return result;
}

#else

int main(int argc, char** argv) { return runTests(argc, argv); }

#endif
