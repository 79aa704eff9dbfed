// Simulated color area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimColor : public platform::ColorApi {
public:
    explicit SimColor(SimCore& core) : core_(core) {}

    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override;
    int installColorProfile(const char16_t* machine, const char16_t* profile) override;
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override;
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override;
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override;
    int deleteFile(const char16_t* path) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
