// Win32 display area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Display final : public DisplayApi {
public:
    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record, std::uint32_t flags) override { (void)device; (void)index; (void)record; (void)flags; return 0; }
    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override { (void)device; (void)modeNumber; (void)mode; return 0; }
};

}  // namespace

DisplayApi& display() {
    static Win32Display instance;
    return instance;
}

}  // namespace ov::win32
