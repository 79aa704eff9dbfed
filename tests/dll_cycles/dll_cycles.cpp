// Loads and frees liborvel2.dll many times, as a calibration program that
// loads the library for one task does, in two runs of CYCLES cycles:
//   - plain: OvFindScreens and OvReleaseScreens;
//   - throwing: OvCreateEdidFromBytes of a valid EDID while the DLL's next
//     allocation fails, so that the parser's allocation throws
//     std::bad_alloc inside the DLL and the interface's guard catches it on
//     the caller's thread (the call must answer null), then the same call
//     with memory to spare (it must answer a record, which is released).
//     The failure is made by pointing the loaded DLL's import of the C run
//     time's malloc at a function of this program.
// Then, on one load of the DLL, CYCLES threads one after the other make the
// throwing calls and end: the handles and the heap must be where they were
// before the threads, while the DLL stays loaded.
// After each run the process must hold exactly the kernel handles it held
// before, as many thread-local storage slots must be free as before, and the
// C run time's heap (msvcrt.dll's, shared by the DLLs) may have grown by at
// most HEAP_BYTES bytes a cycle: an unload leaves nothing behind (each plain
// cycle loads and frees the logging library too).
//
//   ov_dll_cycles DLL [CYCLES [HEAP_BYTES]]      (default 1,000 cycles, 0 bytes)
//
// The handles are counted in the system's handle list
// (NtQuerySystemInformation, SystemHandleInformation), filtered by this
// process's id; GetProcessHandleCount is not answered by every system.
#include <windows.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004u);

struct HandleEntry {
    USHORT UniqueProcessId;
    USHORT CreatorBackTraceIndex;
    UCHAR ObjectTypeIndex;
    UCHAR HandleAttributes;
    USHORT HandleValue;
    PVOID Object;
    ULONG GrantedAccess;
};
struct HandleList {
    ULONG NumberOfHandles;
    HandleEntry Handles[1];
};

using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// An entry point as the function type it has.
template <typename Fn>
Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The number of handles this process holds, or -1 when it cannot be read.
long handlesOfThisProcess() {
    static const auto query = entry<QueryFn>(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kStatusInfoLengthMismatch) {
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        if (status < 0) return -1;
        break;
    }
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    long n = 0;
    for (ULONG i = 0; i < list->NumberOfHandles; ++i)
        if (list->Handles[i].UniqueProcessId == self) ++n;
    return n;
}

// The number of free thread-local storage slots (a process has about a
// thousand): all taken, counted, and given back.
long freeTlsSlots() {
    std::vector<DWORD> slots;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
    for (const DWORD slot : slots) TlsFree(slot);
    return static_cast<long>(slots.size());
}

// The bytes of the C run time's heap in use, or -1 when it cannot be walked.
long long heapInUse() {
    _HEAPINFO entry{};
    long long used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += static_cast<long long>(entry._size);
    return status == _HEAPEND ? used : -1;
}

using FindFn = int (*)();
using ReleaseFn = void (*)();
using CreateEdidFn = void* (*)(const void*, int);
using ReleaseEdidFn = void (*)(void*);
using MallocFn = void* (*)(std::size_t);

// A base block that parses: the header, the manufacturer "ABC", a checksum
// that makes the bytes sum to zero.
std::vector<unsigned char> validEdid() {
    std::vector<unsigned char> edid(128, 0);
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(edid.data(), header, sizeof header);
    edid[8] = 0x04;
    edid[9] = 0x43;
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += edid[i];
    edid[127] = static_cast<unsigned char>(-sum);
    return edid;
}

// The allocator the hooked DLL calls: the C run time's, except that the
// next call fails when failNext is set.
MallocFn realMalloc = nullptr;
bool failNext = false;
void* failingMalloc(std::size_t size) {
    if (failNext) {
        failNext = false;
        return nullptr;
    }
    return realMalloc(size);
}

// The import address table entry through which module calls msvcrt.dll's
// malloc, or null.
void** mallocImportOf(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "malloc") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Points an import address table entry at fn; false when it cannot be written.
bool redirect(void** slot, void* fn) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = fn;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

// The throwing calls on a loaded DLL; false with a message when one answers
// other than it must.
bool throwingCalls(HMODULE module, const char* dll) {
    const auto create = entry<CreateEdidFn>(module, "OvCreateEdidFromBytes");
    const auto releaseEdid = entry<ReleaseEdidFn>(module, "OvReleaseEdid");
    void** import = mallocImportOf(module);
    if (!create || !releaseEdid || !import) {
        std::fprintf(stderr, "ov_dll_cycles: %s lacks OvCreateEdidFromBytes, OvReleaseEdid or an import of malloc\n",
                     dll);
        return false;
    }
    static const std::vector<unsigned char> edid = validEdid();
    realMalloc = reinterpret_cast<MallocFn>(*import);
    if (!redirect(import, reinterpret_cast<void*>(&failingMalloc))) {
        std::fprintf(stderr, "ov_dll_cycles: the import of malloc cannot be written (error %lu)\n", GetLastError());
        return false;
    }
    failNext = true;
    void* refused = create(edid.data(), static_cast<int>(edid.size()));
    const bool failed = !failNext;
    failNext = false;
    void* record = create(edid.data(), static_cast<int>(edid.size()));
    redirect(import, reinterpret_cast<void*>(realMalloc));
    if (record) releaseEdid(record);
    if (refused || !failed || !record) {
        std::fprintf(stderr,
                     "ov_dll_cycles: OvCreateEdidFromBytes answered %s when its allocation failed%s, %s with memory\n",
                     refused ? "a record" : "null", failed ? "" : " (it allocated nothing)",
                     record ? "a record" : "null");
        if (refused) releaseEdid(refused);
        return false;
    }
    return true;
}

// One load, calls, unload; false with a message when a step fails. The
// calls are OvFindScreens and OvReleaseScreens, or the throwing calls.
bool cycle(const char* dll, bool throwing, int* screens) {
    HMODULE module = LoadLibraryA(dll);
    if (!module) {
        std::fprintf(stderr, "ov_dll_cycles: cannot load %s (error %lu)\n", dll, GetLastError());
        return false;
    }
    bool ok = true;
    if (throwing) {
        ok = throwingCalls(module, dll);
    } else {
        const auto find = entry<FindFn>(module, "OvFindScreens");
        const auto release = entry<ReleaseFn>(module, "OvReleaseScreens");
        if (!find || !release) {
            std::fprintf(stderr, "ov_dll_cycles: %s lacks OvFindScreens or OvReleaseScreens\n", dll);
            ok = false;
        } else {
            *screens = find();
            release();
        }
    }
    if (!FreeLibrary(module)) {
        std::fprintf(stderr, "ov_dll_cycles: FreeLibrary failed (error %lu)\n", GetLastError());
        return false;
    }
    return ok;
}

// One run of cycles, after one cycle that is not counted (what the system
// opens once per process on the first use of its display and management
// services, or of a thread's exception handling, is there before
// counting); false when the run leaves anything behind.
bool run(const char* dll, bool throwing, int cycles, long long heapPerCycle) {
    const char* name = throwing ? "throwing" : "plain";
    int screens = -1;
    if (!cycle(dll, throwing, &screens)) return false;
    if (GetModuleHandleA(dll)) {
        std::fprintf(stderr, "ov_dll_cycles: %s is still loaded after FreeLibrary\n", dll);
        return false;
    }
    const long before = handlesOfThisProcess();
    if (before < 0) {
        std::fprintf(stderr, "ov_dll_cycles: the system's handle list cannot be read\n");
        return false;
    }
    const long slotsBefore = freeTlsSlots();
    const long long heapBefore = heapInUse();
    if (heapBefore < 0) {
        std::fprintf(stderr, "ov_dll_cycles: the C run time's heap cannot be walked\n");
        return false;
    }
    for (int i = 0; i < cycles; ++i)
        if (!cycle(dll, throwing, &screens)) return false;
    const long after = handlesOfThisProcess();
    const long slotsAfter = freeTlsSlots();
    const long long heapAfter = heapInUse();
    if (throwing)
        std::printf("%s: %d cycles", name, cycles);
    else
        std::printf("%s: %d cycles (%d screens each)", name, cycles, screens);
    std::printf(": %ld handles before, %ld after; %ld free TLS slots before, %ld after; "
                "%lld heap bytes in use before, %lld after\n",
                before, after, slotsBefore, slotsAfter, heapBefore, heapAfter);
    bool ok = true;
    if (after != before) {
        std::printf("FAIL: the %s cycles changed the process's handles by %+ld\n", name, after - before);
        ok = false;
    }
    if (slotsAfter != slotsBefore) {
        std::printf("FAIL: the %s cycles kept %ld thread-local storage slots\n", name, slotsBefore - slotsAfter);
        ok = false;
    }
    if (heapAfter < 0 || heapAfter - heapBefore > heapPerCycle * cycles) {
        std::printf("FAIL: the %s cycles kept %lld bytes of the heap (%lld allowed)\n", name, heapAfter - heapBefore,
                    heapPerCycle * cycles);
        ok = false;
    }
    return ok;
}

// Threads that each go through the throwing calls on one loaded DLL, one
// after the other, and end: each thread's state of the DLL is given back
// when it ends, not only when the DLL is freed. False when the threads leave
// handles or heap behind while the DLL stays loaded.
struct ThreadTask {
    HMODULE module;
    const char* dll;
    bool ok;
};

DWORD WINAPI throwingThread(void* argument) {
    auto* task = static_cast<ThreadTask*>(argument);
    task->ok = throwingCalls(task->module, task->dll);
    return 0;
}

bool oneThread(ThreadTask* task) {
    HANDLE thread = CreateThread(nullptr, 0, throwingThread, task, 0, nullptr);
    if (!thread) {
        std::fprintf(stderr, "ov_dll_cycles: CreateThread failed (error %lu)\n", GetLastError());
        return false;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return task->ok;
}

bool threadRun(const char* dll, int threads) {
    HMODULE module = LoadLibraryA(dll);
    if (!module) {
        std::fprintf(stderr, "ov_dll_cycles: cannot load %s (error %lu)\n", dll, GetLastError());
        return false;
    }
    ThreadTask task{module, dll, false};
    bool ok = oneThread(&task);
    const long before = handlesOfThisProcess();
    const long long heapBefore = heapInUse();
    for (int i = 0; ok && i < threads; ++i) ok = oneThread(&task);
    const long after = handlesOfThisProcess();
    const long long heapAfter = heapInUse();
    FreeLibrary(module);
    if (!ok) return false;
    std::printf("threads: %d threads that throw inside the DLL and end: %ld handles before, %ld after; "
                "%lld heap bytes in use before, %lld after\n",
                threads, before, after, heapBefore, heapAfter);
    if (before < 0 || after != before) {
        std::printf("FAIL: the threads changed the process's handles by %+ld\n", after - before);
        ok = false;
    }
    if (heapBefore < 0 || heapAfter != heapBefore) {
        std::printf("FAIL: the threads kept %lld bytes of the heap\n", heapAfter - heapBefore);
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ov_dll_cycles DLL [CYCLES [HEAP_BYTES]]\n");
        return 2;
    }
    const char* dll = argv[1];
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
    const long long heapPerCycle = argc > 3 ? std::atoll(argv[3]) : 0;
    const bool plain = run(dll, false, cycles, heapPerCycle);
    const bool throwing = run(dll, true, cycles, heapPerCycle);
    const bool threads = threadRun(dll, cycles);
    return plain && throwing && threads ? 0 : 1;
}
