// Simulated dpi area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/sim/sim_display.h"
#include "platform/system.h"

namespace ov::sim {

class SimDpi : public platform::DpiApi {
public:
    SimDpi(SimCore& core, SimDisplay& display)
        : core_(core), display_(display) {}

    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override;
    Handle getDC(Handle window) override;
    int getDeviceCaps(Handle dc, int index) override;
    int releaseDC(Handle window, Handle dc) override;

private:
    SimCore& core_;
    SimDisplay& display_;
};

}  // namespace ov::sim
