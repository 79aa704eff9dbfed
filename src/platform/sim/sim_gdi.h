// Simulated gdi area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_color.h"
#include "platform/system.h"

namespace ov::sim {

class SimGdi : public platform::GdiApi {
public:
    SimGdi(SimCore& core, SimDisplay& display, SimColor& color)
        : core_(core), display_(display), color_(color) {}

    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override;
    int deleteDC(Handle dc) override;
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override;
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override;
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override;

private:
    SimCore& core_;
    SimDisplay& display_;
    SimColor& color_;
};

}  // namespace ov::sim
