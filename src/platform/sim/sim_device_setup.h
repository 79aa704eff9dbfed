// Simulated devicesetup area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/sim/sim_registry.h"
#include "platform/system.h"

namespace ov::sim {

class SimDeviceSetup : public platform::DeviceSetupApi {
public:
    SimDeviceSetup(SimCore& core, SimRegistry& registry)
        : core_(core), registry_(registry) {}

    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize, const char* machine, void* reserved) override;
    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) override;
    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override;
    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize, std::uint32_t* requiredSize) override;
    int destroyDeviceInfoList(Handle set) override;
    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override;
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type, void* buffer, std::uint32_t* length, std::uint32_t flags, Handle machine) override;
    std::uint32_t disconnectMachine(Handle machine) override;

private:
    SimCore& core_;
    SimRegistry& registry_;
};

}  // namespace ov::sim
