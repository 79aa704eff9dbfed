// Win32 colour area: the colour management system's GetColorDirectoryA,
// InstallColorProfileW, UninstallColorProfileW,
// AssociateColorProfileWithDeviceW, DisassociateColorProfileFromDeviceW, and
// kernel32's DeleteFileW.
#include <windows.h>
#include <icm.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Passes each colour call straight to the system. The helper wide reinterprets char16_t text as
// wchar_t without copying it, which holds only while both characters have the same size, as
// asserted here. BOOL results come back as int, nonzero for success. The single object that color
// hands out adds no fields, so calls share no state through it.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

class Win32Color final : public ColorApi {
public:
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override {
        // DWORD is unsigned long, a different type from std::uint32_t, so the size travels through
        // a local. It is written back on failure too, which is how a caller with too small a
        // buffer learns the size it needs.
        DWORD s = size ? *size : 0;
        const BOOL ok = GetColorDirectoryA(machine, buffer, size ? &s : nullptr);
        if (size) *size = s;
        return ok;
    }
    int installColorProfile(const char16_t* machine, const char16_t* profile) override {
        return InstallColorProfileW(wide(machine), wide(profile));
    }
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override {
        return UninstallColorProfileW(wide(machine), wide(profile), deleteFile ? TRUE : FALSE);
    }
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile,
                                        const char16_t* device) override {
        return AssociateColorProfileWithDeviceW(wide(machine), wide(profile), wide(device));
    }
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile,
                                           const char16_t* device) override {
        return DisassociateColorProfileFromDeviceW(wide(machine), wide(profile), wide(device));
    }
    int deleteFile(const char16_t* path) override { return DeleteFileW(wide(path)); }
};

}  // namespace

ColorApi& color() {
    static Win32Color instance;
    return instance;
}

}  // namespace ov::win32
