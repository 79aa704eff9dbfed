// Simulated display area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

#include <string>
#include <vector>

namespace ov::sim {

// A monitor as the display functions report it.
struct SimMonitor {
    std::string deviceId;       // DeviceID enumerated without flags: MONITOR\ABC1234\{class guid}\0001
    std::string interfacePath;  // DeviceID with EDD_GET_DEVICE_INTERFACE_NAME; empty makes that call fail
    std::string deviceString = "Generic PnP Monitor";
    std::uint32_t stateFlags = 3;  // bit 0: active
    std::string deviceKey;         // DeviceKey, the driver's registry key
};

// A display adapter with its current mode and its monitors.
struct SimAdapter {
    std::string deviceName;  // \\.\DISPLAY1
    std::string deviceString = "Simulated Display Adapter";
    std::string deviceId = "PCI\\VEN_0000&DEV_0000&SUBSYS_00000000&REV_00";
    std::uint32_t stateFlags = 5;  // bit 0: attached to the desktop; 4: primary device
    std::string deviceKey;         // DeviceKey, the driver's registry key
    bool settingsReadable = true;  // EnumDisplaySettingsA(ENUM_CURRENT_SETTINGS) succeeds
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t bitsPerPixel = 32;
    std::uint32_t frequency = 60;
    std::uint32_t orientation = 0;  // DMDO_DEFAULT
    std::vector<SimMonitor> monitors;
};

// EnumDisplayDevicesA answers adapters by index for a null device, and the
// monitors of the adapter named by device by index; DeviceID is the
// monitor's interface path with EDD_GET_DEVICE_INTERFACE_NAME. Both calls
// refuse a record whose cb / dmSize is not its size, so that a caller that
// forgets to set it is seen.
// EnumDisplaySettingsA answers ENUM_CURRENT_SETTINGS only.
class SimDisplay : public platform::DisplayApi {
public:
    explicit SimDisplay(SimCore& core) : core_(core) {}

    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record, std::uint32_t flags) override;
    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override;

    // Adapters in enumeration order; tests and machine files fill them.
    std::vector<SimAdapter> adapters;
    // The adapter named deviceName, or null.
    const SimAdapter* findAdapter(const char* deviceName) const;

    // Memory running out: the n-th call (1-based, counted from now) of this
    // area throws std::bad_alloc, as a layer copying its texts would; 0 never.
    void outOfMemoryAtCall(std::size_t n) {
        outOfMemoryAt_ = n;
        calls_ = 0;
    }

private:
    void countCall();

    SimCore& core_;
    mutable FirstMatchIndex<std::string> adapterIndex_;  // by device name
    std::size_t outOfMemoryAt_ = 0;
    std::size_t calls_ = 0;
};

}  // namespace ov::sim
