// Simulated display area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimDisplay : public platform::DisplayApi {
public:
    explicit SimDisplay(SimCore& core) : core_(core) {}

    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record, std::uint32_t flags) override;
    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
