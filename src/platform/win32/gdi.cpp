// Win32 gdi area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Gdi final : public GdiApi {
public:
    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override { (void)driver; (void)device; (void)output; (void)mode; return kNullHandle; }
    int deleteDC(Handle dc) override { (void)dc; return 0; }
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override { (void)dc; (void)proc; (void)param; return 0; }
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override { (void)dc; (void)ramp; return 0; }
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override { (void)dc; (void)ramp; return 0; }
};

}  // namespace

GdiApi& gdi() {
    static Win32Gdi instance;
    return instance;
}

}  // namespace ov::win32
