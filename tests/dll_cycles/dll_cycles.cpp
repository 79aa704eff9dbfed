// Loads and frees liborvel2.dll many times, each time around OvFindScreens
// and OvReleaseScreens, as a calibration program that loads the library for
// one task does. Afterwards the process must hold exactly the kernel handles
// it held before, as many thread-local storage slots must be free as before,
// and the C run time's heap (msvcrt.dll's, shared by the DLLs) may have grown
// by at most HEAP_BYTES bytes a cycle: an unload leaves nothing behind (each
// cycle loads and frees the logging library too).
//
//   ov_dll_cycles DLL [CYCLES [HEAP_BYTES]]      (default 1,000 cycles, 0 bytes)
//
// The handles are counted in the system's handle list
// (NtQuerySystemInformation, SystemHandleInformation), filtered by this
// process's id; GetProcessHandleCount is not answered by every system.
#include <windows.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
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

// One load, enumeration, release and unload; false with a message when a
// step fails.
bool cycle(const char* dll, int* screens) {
    HMODULE module = LoadLibraryA(dll);
    if (!module) {
        std::fprintf(stderr, "ov_dll_cycles: cannot load %s (error %lu)\n", dll, GetLastError());
        return false;
    }
    const auto find = entry<FindFn>(module, "OvFindScreens");
    const auto release = entry<ReleaseFn>(module, "OvReleaseScreens");
    if (!find || !release) {
        std::fprintf(stderr, "ov_dll_cycles: %s lacks OvFindScreens or OvReleaseScreens\n", dll);
        FreeLibrary(module);
        return false;
    }
    *screens = find();
    release();
    if (!FreeLibrary(module)) {
        std::fprintf(stderr, "ov_dll_cycles: FreeLibrary failed (error %lu)\n", GetLastError());
        return false;
    }
    return true;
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
    int screens = -1;
    // One cycle first: what the system opens once per process on the first
    // use of its display and management services is there before counting.
    if (!cycle(dll, &screens)) return 1;
    if (GetModuleHandleA(dll)) {
        std::fprintf(stderr, "ov_dll_cycles: %s is still loaded after FreeLibrary\n", dll);
        return 1;
    }
    const long before = handlesOfThisProcess();
    if (before < 0) {
        std::fprintf(stderr, "ov_dll_cycles: the system's handle list cannot be read\n");
        return 1;
    }
    const long slotsBefore = freeTlsSlots();
    const long long heapBefore = heapInUse();
    if (heapBefore < 0) {
        std::fprintf(stderr, "ov_dll_cycles: the C run time's heap cannot be walked\n");
        return 1;
    }
    for (int i = 0; i < cycles; ++i)
        if (!cycle(dll, &screens)) return 1;
    const long after = handlesOfThisProcess();
    const long slotsAfter = freeTlsSlots();
    const long long heapAfter = heapInUse();
    std::printf("%d cycles (%d screens each): %ld handles before, %ld after; %ld free TLS slots before, %ld after; "
                "%lld heap bytes in use before, %lld after\n",
                cycles, screens, before, after, slotsBefore, slotsAfter, heapBefore, heapAfter);
    bool ok = true;
    if (after != before) {
        std::printf("FAIL: the cycles changed the process's handles by %+ld\n", after - before);
        ok = false;
    }
    if (slotsAfter != slotsBefore) {
        std::printf("FAIL: the cycles kept %ld thread-local storage slots\n", slotsBefore - slotsAfter);
        ok = false;
    }
    if (heapAfter < 0 || heapAfter - heapBefore > heapPerCycle * cycles) {
        std::printf("FAIL: the cycles kept %lld bytes of the heap (%lld allowed)\n", heapAfter - heapBefore,
                    heapPerCycle * cycles);
        ok = false;
    }
    return ok ? 0 : 1;
}
