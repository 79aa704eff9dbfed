// Simulated gdi area of the machine: device contexts of the display
// adapters, the profiles associated with their monitors, and a gamma ramp
// per adapter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/sim/sim_color.h"
#include "platform/sim/sim_core.h"
#include "platform/sim/sim_display.h"
#include "platform/system.h"

namespace ov::sim {

// The ramp of one adapter and how its driver treats ramps.
struct SimGammaRamp {
    SimGammaRamp();                     // the identity: word i of each channel is i x 257
    std::array<std::uint16_t, 768> words;  // red, green, blue; 256 each
    bool supported = true;              // false: get and set both fail (no ramp hardware)
    bool readable = true;               // false: get fails
    bool refuseDecreasing = false;      // set fails for a channel whose words ever decrease, as drivers do
    int precisionBits = 16;             // 8: words are kept as (v >> 8) * 257
};

class SimGdi : public platform::GdiApi {
public:
    SimGdi(SimCore& core, SimDisplay& display, SimColor& color)
        : core_(core), display_(display), color_(color) {}

    // CreateDCA: a "dc" handle for an adapter of the display, by device
    // name; null for an unknown name or a driver other than null/"DISPLAY".
    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override;
    int deleteDC(Handle dc) override;
    // EnumICMProfilesW: the paths in the colour directory of the profiles
    // associated with the adapter's monitors (file names only when the colour
    // area's reportPaths is false), monitor by monitor in enumeration order,
    // each once; -1 when there are none.
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override;
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override;
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override;

    // The ramp of the adapter named deviceName (made the identity on first use).
    SimGammaRamp& gamma(const std::string& deviceName);

private:
    // The adapter's name for an open dc of this area, or null.
    const std::string* adapterOf(Handle dc) const;

    SimCore& core_;
    SimDisplay& display_;
    SimColor& color_;
    std::map<Handle, std::string> dcs_;
    std::map<std::string, SimGammaRamp> ramps_;
};

}  // namespace ov::sim
