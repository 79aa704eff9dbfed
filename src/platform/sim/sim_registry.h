// Simulated registry area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimRegistry : public platform::RegistryApi {
public:
    explicit SimRegistry(SimCore& core) : core_(core) {}

    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access, Handle* result) override;
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t closeKey(Handle key) override;
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags, std::uint32_t* type, void* data, std::uint32_t* size) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
