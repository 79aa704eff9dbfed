// Win32 gdi area: CreateDCA, DeleteDC, EnumICMProfilesW, GetDeviceGammaRamp,
// SetDeviceGammaRamp.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

HDC toDc(Handle h) { return reinterpret_cast<HDC>(h); }

// The portable callback and its parameter, carried through the system's
// LPARAM to a callback with the system's calling convention.
struct IcmEnumContext {
    IcmEnumProc proc;
    std::intptr_t param;
};

int CALLBACK icmEnumTrampoline(LPWSTR fileName, LPARAM lParam) {
    const auto* context = reinterpret_cast<const IcmEnumContext*>(lParam);
    return context->proc(reinterpret_cast<const char16_t*>(fileName), context->param);
}

class Win32Gdi final : public GdiApi {
public:
    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override {
        return reinterpret_cast<Handle>(CreateDCA(driver, device, output, static_cast<const DEVMODEA*>(mode)));
    }
    int deleteDC(Handle dc) override { return DeleteDC(toDc(dc)); }
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override {
        IcmEnumContext context{proc, param};
        return EnumICMProfilesW(toDc(dc), proc ? &icmEnumTrampoline : nullptr, reinterpret_cast<LPARAM>(&context));
    }
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override { return GetDeviceGammaRamp(toDc(dc), ramp); }
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override {
        // The system only reads the block; its prototype is not const.
        return SetDeviceGammaRamp(toDc(dc), const_cast<std::uint16_t*>(ramp));
    }
};

}  // namespace

GdiApi& gdi() {
    static Win32Gdi instance;
    return instance;
}

}  // namespace ov::win32
