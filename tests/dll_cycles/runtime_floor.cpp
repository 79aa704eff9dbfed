// The least a C++ DLL built with the library's compiler and static run time
// can be: the two functions ov_dll_cycles calls, with the exception support
// every C++ DLL of this toolchain links (never used: like the library, it
// throws nothing on its way). What loading and freeing it leaves open is the
// run time's share (on i686 its unwinder's frame registration, two handles
// per load); liborvel2.dll may leave no more.
#include <stdexcept>

namespace {
volatile bool never = false;
}

extern "C" __declspec(dllexport) int OvFindScreens() {
    try {
        if (never) throw std::runtime_error("");
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

extern "C" __declspec(dllexport) void OvReleaseScreens() {}
