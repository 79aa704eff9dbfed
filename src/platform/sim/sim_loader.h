// Simulated loader area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimLoader : public platform::LoaderApi {
public:
    explicit SimLoader(SimCore& core) : core_(core) {}

    Handle loadLibrary(const char* name) override;
    void* getProcAddress(Handle module, const char* name) override;
    int freeLibrary(Handle module) override;
    Handle getModuleHandle(const char* name) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
