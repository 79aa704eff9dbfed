// Win32 dpi area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Dpi final : public DpiApi {
public:
    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override { (void)x; (void)y; (void)flags; return kNullHandle; }
    Handle getDC(Handle window) override { (void)window; return kNullHandle; }
    int getDeviceCaps(Handle dc, int index) override { (void)dc; (void)index; return 0; }
    int releaseDC(Handle window, Handle dc) override { (void)window; (void)dc; return 0; }
};

}  // namespace

DpiApi& dpi() {
    static Win32Dpi instance;
    return instance;
}

}  // namespace ov::win32
