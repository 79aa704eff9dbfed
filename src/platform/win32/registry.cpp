// Win32 registry area: RegOpenKeyExA, RegQueryValueExA, RegCloseKey, RegGetValueA.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Handles are HKEYs by value. The predefined roots are the platform's own
// constants: on 64-bit Windows they are sign-extended (HKEY_CURRENT_USER is
// 0xFFFFFFFF80000001), so the layer's 32-bit values are mapped, not cast.
HKEY toKey(Handle h) {
    if (h == kHkeyCurrentUser) return HKEY_CURRENT_USER;
    if (h == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
    return reinterpret_cast<HKEY>(h);
}

class Win32Registry final : public RegistryApi {
public:
    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access,
                           Handle* result) override {
        HKEY opened = nullptr;
        const LONG rc = RegOpenKeyExA(toKey(key), subKey, options, access, result ? &opened : nullptr);
        if (result) *result = reinterpret_cast<Handle>(opened);
        return rc;
    }
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size) override {
        DWORD t = type ? *type : 0;
        DWORD s = size ? *size : 0;
        const LONG rc = RegQueryValueExA(toKey(key), valueName, reinterpret_cast<LPDWORD>(reserved),
                                         type ? &t : nullptr, data, size ? &s : nullptr);
        if (type) *type = t;
        if (size) *size = s;
        return rc;
    }
    std::int32_t closeKey(Handle key) override { return RegCloseKey(toKey(key)); }
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags,
                          std::uint32_t* type, void* data, std::uint32_t* size) override {
        DWORD t = type ? *type : 0;
        DWORD s = size ? *size : 0;
        const LONG rc = RegGetValueA(toKey(key), subKey, value, flags, type ? &t : nullptr, data, size ? &s : nullptr);
        if (type) *type = t;
        if (size) *size = s;
        return rc;
    }
};

}  // namespace

RegistryApi& registry() {
    static Win32Registry instance;
    return instance;
}

}  // namespace ov::win32
