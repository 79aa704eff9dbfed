// Win32 dpi area: MonitorFromPoint, GetDC, GetDeviceCaps, ReleaseDC.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Finds the monitor at a point and reads device capabilities such as resolution from a device
// context. A context from getDC must go back through releaseDC with the same window; a null window
// means the whole screen. Handles are only cast, never tracked here.
class Win32Dpi final : public DpiApi {
public:
    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override {
        POINT pt{x, y};
        return reinterpret_cast<Handle>(MonitorFromPoint(pt, flags));
    }
    Handle getDC(Handle window) override { return reinterpret_cast<Handle>(GetDC(reinterpret_cast<HWND>(window))); }
    int getDeviceCaps(Handle dc, int index) override { return GetDeviceCaps(reinterpret_cast<HDC>(dc), index); }
    int releaseDC(Handle window, Handle dc) override {
        return ReleaseDC(reinterpret_cast<HWND>(window), reinterpret_cast<HDC>(dc));
    }
};

}  // namespace

DpiApi& dpi() {
    static Win32Dpi instance;
    return instance;
}

}  // namespace ov::win32
