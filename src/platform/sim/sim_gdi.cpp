#include "platform/sim/sim_gdi.h"

namespace ov::sim {

using namespace platform;

Handle SimGdi::createDC(const char* driver, const char* device, const char* output, const void* mode) {
    (void)driver;
    (void)device;
    (void)output;
    (void)mode;
    core_.enter("createDC");
    return kNullHandle;
}

int SimGdi::deleteDC(Handle dc) {
    (void)dc;
    core_.enter("deleteDC");
    return 0;
}

int SimGdi::enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) {
    (void)dc;
    (void)proc;
    (void)param;
    core_.enter("enumICMProfiles");
    return 0;
}

int SimGdi::getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) {
    (void)dc;
    (void)ramp;
    core_.enter("getDeviceGammaRamp");
    return 0;
}

int SimGdi::setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) {
    (void)dc;
    (void)ramp;
    core_.enter("setDeviceGammaRamp");
    return 0;
}

}  // namespace ov::sim
