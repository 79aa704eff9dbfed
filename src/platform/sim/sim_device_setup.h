// Simulated device setup and configuration manager of the machine: the
// devices of the monitor class with their driver keys and instance ids.
// A device's "EDID" value lives in the simulated registry, under
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\<instance id>\Device Parameters.
//
// Device information sets are "devinfo" handles, configuration-manager
// connections "machine" handles. Misuse the real system would not report (a
// set destroyed twice, a disconnect of a connection never made) is collected
// in misuses().
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_core.h"
#include "platform/sim/sim_registry.h"
#include "platform/system.h"

namespace ov::sim {

// The monitor device class: {4D36E96E-E325-11CE-BFC1-08002BE10318}.
inline constexpr Guid kMonitorClassGuid = {0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

struct SimMonitorDevice {
    std::string instanceId;  // DISPLAY\ABC1234\5&2a&0&UID4353
    std::string driverKey;   // {class GUID}\0003; empty: CM_DRP_DRIVER is not readable
    std::uint32_t devInst = 0;
    bool present = true;     // only present devices are in a DIGCF_PRESENT set
};

class SimDeviceSetup : public platform::DeviceSetupApi {
public:
    SimDeviceSetup(SimCore& core, SimRegistry& registry)
        : core_(core), registry_(registry) {}

    // ---- Builder -----------------------------------------------------------
    // A present monitor device. With edid, its "EDID" value (REG_BINARY) is
    // written; without, only its "Device Parameters" key is made.
    SimMonitorDevice& addMonitorDevice(const std::string& instanceId, const std::string& driverKey,
                                       std::optional<std::vector<std::uint8_t>> edid = std::nullopt);
    // The registry path of a device's parameters, below HKEY_LOCAL_MACHINE.
    static std::string parametersPath(const std::string& instanceId);
    // What CM_Connect_MachineA answers (CR_SUCCESS by default; Wine gives
    // CR_ACCESS_DENIED).
    void setConnectResult(std::uint32_t cr) { connectResult_ = cr; }

    std::deque<SimMonitorDevice> devices;

    std::vector<std::string> misuses() const;

    // ---- DeviceSetupApi ------------------------------------------------------
    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize, const char* machine, void* reserved) override;
    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) override;
    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override;
    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize, std::uint32_t* requiredSize) override;
    int destroyDeviceInfoList(Handle set) override;
    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override;
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type, void* buffer, std::uint32_t* length, std::uint32_t flags, Handle machine) override;
    std::uint32_t disconnectMachine(Handle machine) override;

private:
    const SimMonitorDevice* byDevInst(std::uint32_t devInst) const;

    SimCore& core_;
    SimRegistry& registry_;
    mutable std::recursive_mutex mutex_;
    std::uint32_t connectResult_ = platform::kCrSuccess;
    std::uint32_t nextDevInst_ = 0x100;
    mutable FirstMatchIndex<std::uint32_t> devInstIndex_;  // devices by devInst
    std::map<Handle, std::vector<std::uint32_t>> sets_;  // set -> devInst of its devices
    std::vector<std::string> misuses_;
};

}  // namespace ov::sim
