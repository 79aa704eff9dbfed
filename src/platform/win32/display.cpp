// Win32 display area: EnumDisplayDevicesA and EnumDisplaySettingsA, with the
// portable records copied to and from the system's.
#include <windows.h>

#include <cstring>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Enumerates display adapters, monitors and their modes through zeroed native records. The
// caller's size field goes in, the system fills the native record, and selected members are copied
// out only on success, so a failed call leaves the caller's record untouched.
static_assert(sizeof(DISPLAY_DEVICEA) == sizeof(DisplayDevice));
static_assert(sizeof(DEVMODEA) == kDevModeSize);

template <std::size_t N, std::size_t M>
void copyText(char (&to)[N], const CHAR (&from)[M]) {
    // Both lengths are deduced from the arrays, so a field whose size differs from the system's
    // stops the build instead of overrunning or cutting the text.
    static_assert(N == M);
    std::memcpy(to, from, N);
}

class Win32Display final : public DisplayApi {
public:
    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record,
                           std::uint32_t flags) override {
        DISPLAY_DEVICEA dd;
        std::memset(&dd, 0, sizeof dd);
        // The system requires cb to hold the structure's size, so the caller must set it before
        // each first use of a record.
        dd.cb = record.cb;
        const BOOL ok = EnumDisplayDevicesA(device, index, &dd, flags);
        if (!ok) return 0;
        copyText(record.DeviceName, dd.DeviceName);
        copyText(record.DeviceString, dd.DeviceString);
        record.StateFlags = dd.StateFlags;
        copyText(record.DeviceID, dd.DeviceID);
        copyText(record.DeviceKey, dd.DeviceKey);
        return ok;
    }

    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override {
        DEVMODEA dm;
        std::memset(&dm, 0, sizeof dm);
        dm.dmSize = mode.dmSize;
        dm.dmDriverExtra = 0;  // the portable record has no room for driver data
        const BOOL ok = EnumDisplaySettingsA(device, modeNumber, &dm);
        if (!ok) return 0;
        // Only these seven values reach the caller; a further DevMode member stays unchanged until
        // it is copied here. Positions are signed, as a monitor left of the primary one has a
        // negative x.
        mode.dmPositionX = dm.dmPosition.x;
        mode.dmPositionY = dm.dmPosition.y;
        mode.dmDisplayOrientation = dm.dmDisplayOrientation;
        mode.dmBitsPerPel = dm.dmBitsPerPel;
        mode.dmPelsWidth = dm.dmPelsWidth;
        mode.dmPelsHeight = dm.dmPelsHeight;
        mode.dmDisplayFrequency = dm.dmDisplayFrequency;
        return ok;
    }
};

}  // namespace

DisplayApi& display() {
    static Win32Display instance;
    return instance;
}

}  // namespace ov::win32
