// Win32 loader area: LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleHandleA.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Loads modules and looks up their functions, passing each HMODULE as a Handle by cast. Each
// successful loadLibrary needs its own freeLibrary, while getModuleHandle adds no reference and
// its result must not be freed. Addresses from getProcAddress are valid only while the module
// stays loaded.
HMODULE toModule(Handle h) { return reinterpret_cast<HMODULE>(h); }
Handle fromModule(HMODULE m) { return reinterpret_cast<Handle>(m); }

class Win32Loader final : public LoaderApi {
public:
    Handle loadLibrary(const char* name) override { return fromModule(LoadLibraryA(name)); }
    void* getProcAddress(Handle module, const char* name) override {
        return reinterpret_cast<void*>(GetProcAddress(toModule(module), name));
    }
    int freeLibrary(Handle module) override { return FreeLibrary(toModule(module)); }
    Handle getModuleHandle(const char* name) override { return fromModule(GetModuleHandleA(name)); }
};

}  // namespace

LoaderApi& loader() {
    static Win32Loader instance;
    return instance;
}

}  // namespace ov::win32
