// Simulated dpi area of the machine: monitors found by desktop point among
// the attached adapters, a per-monitor effective DPI answered through the
// simulated "Shcore.dll", and the system DPI that GetDeviceCaps reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/sim/sim_core.h"
#include "platform/sim/sim_display.h"
#include "platform/system.h"

namespace ov::sim {

// What the machine's "Shcore.dll" is like.
enum class ShcoreMode {
    present,                  // loads, resolves, answers
    absent,                   // LoadLibraryA fails
    withoutGetDpiForMonitor,  // loads, but the entry point is missing
    failing,                  // GetDpiForMonitor returns E_FAIL
};

struct SimDpiValue {
    std::uint32_t x = 96;
    std::uint32_t y = 96;
};

class SimDpi : public platform::DpiApi {
public:
    SimDpi(SimCore& core, SimDisplay& display) : core_(core), display_(display) {}

    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override;
    Handle getDC(Handle window) override;
    int getDeviceCaps(Handle dc, int index) override;
    int releaseDC(Handle window, Handle dc) override;

    // The simulated "Shcore.dll" GetDpiForMonitor (journal "GetDpiForMonitor").
    HResult getDpiForMonitor(void* monitor, int dpiType, std::uint32_t* dpiX, std::uint32_t* dpiY);

    // Builder.
    // Effective DPI of the monitor of an adapter (by DeviceName); monitors
    // without one report the system DPI, as the platform does.
    void setMonitorDpi(const std::string& adapterName, std::uint32_t x, std::uint32_t y);
    // LOGPIXELSX / LOGPIXELSY of every device context; 96 by default.
    void setSystemDpi(int x, int y);
    ShcoreMode shcore = ShcoreMode::present;

    // The monitor handle of the adapter at that index of SimDisplay::adapters
    // (the value MonitorFromPoint gives for it), and back; -1 when unknown.
    static Handle monitorHandle(std::size_t adapterIndex);
    int adapterIndexOf(Handle monitor) const;

    const std::map<std::string, SimDpiValue>& monitorDpis() const { return monitorDpi_; }
    int systemDpiX() const { return systemX_; }
    int systemDpiY() const { return systemY_; }

private:
    SimCore& core_;
    SimDisplay& display_;
    std::map<std::string, SimDpiValue> monitorDpi_;
    int systemX_ = 96;
    int systemY_ = 96;
};

}  // namespace ov::sim
