// Win32 loader area: LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleHandleA,
// LoadLibraryExW, GetModuleFileNameW, GetModuleHandleExW.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

HMODULE toModule(Handle h) { return reinterpret_cast<HMODULE>(h); }
Handle fromModule(HMODULE m) { return reinterpret_cast<Handle>(m); }

class Win32Loader final : public LoaderApi {
public:
    Handle loadLibrary(const char* name) override { return fromModule(LoadLibraryA(name)); }
    void* getProcAddress(Handle module, const char* name) override {
        // Takes FARPROC to void*; the caller must cast it back to the export's exact signature and
        // calling convention.
        return reinterpret_cast<void*>(GetProcAddress(toModule(module), name));
    }
    // Drops one reference; once the count reaches zero the module unloads and addresses obtained
    // from getProcAddress dangle.
    int freeLibrary(Handle module) override { return FreeLibrary(toModule(module)); }
    // Adds no reference, so the result must not be passed to freeLibrary; a null name gives the
    // process's executable.
    Handle getModuleHandle(const char* name) override { return fromModule(GetModuleHandleA(name)); }
    Handle loadLibraryEx(const char16_t* name, std::uint32_t flags) override {
        return fromModule(LoadLibraryExW(reinterpret_cast<LPCWSTR>(name), nullptr, flags));
    }
    std::uint32_t getModuleFileName(Handle module, char16_t* buffer, std::uint32_t size) override {
        // size counts UTF-16 units, not bytes: with 260, a result of 260 means the path was cut, 0
        // means failure.
        return GetModuleFileNameW(toModule(module), reinterpret_cast<LPWSTR>(buffer), size);
    }
    int getModuleHandleEx(std::uint32_t flags, const void* nameOrAddress, Handle* module) override {
        HMODULE found = nullptr;
        // With the from-address flag this is an address inside the module, otherwise a UTF-16
        // name.
        const BOOL ok = GetModuleHandleExW(flags, static_cast<LPCWSTR>(nameOrAddress), &found);
        if (module) *module = fromModule(found);
        return ok;
    }
};

}  // namespace

LoaderApi& loader() {
    static Win32Loader instance;
    return instance;
}

}  // namespace ov::win32
