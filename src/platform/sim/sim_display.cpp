#include "platform/sim/sim_display.h"

namespace ov::sim {

using namespace platform;

const SimAdapter* SimDisplay::findAdapter(const char* deviceName) const {
    if (!deviceName) return nullptr;
    for (const auto& a : adapters)
        if (a.deviceName == deviceName) return &a;
    return nullptr;
}

int SimDisplay::enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record, std::uint32_t flags) {
    (void)device;
    (void)index;
    (void)record;
    (void)flags;
    core_.enter("enumDisplayDevices");
    return 0;
}

int SimDisplay::enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) {
    (void)device;
    (void)modeNumber;
    (void)mode;
    core_.enter("enumDisplaySettings");
    return 0;
}

}  // namespace ov::sim
