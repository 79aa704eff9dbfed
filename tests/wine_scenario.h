// Tests of the real Win32 layer run only inside their Wine scenario, which
// names itself in OV_WINE_SCENARIO (see tests/wine/*.cmake).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/system.h"

// The scenario running now, or "" outside every scenario.
inline std::string currentScenario() {
    const char* current = std::getenv("OV_WINE_SCENARIO");
    return current ? current : "";
}

inline bool inScenario(std::initializer_list<const char*> names) {
    const std::string current = currentScenario();
    if (current.empty()) return false;
    for (const char* name : names)
        if (current == name) return true;
    return false;
}

inline bool inScenario(const char* name) { return inScenario({name}); }

// What the system's own display calls say about adapter `index` and its
// first monitor, for comparing the library's answers with.
struct SystemAdapter {
    bool found = false;
    std::string name;
    std::uint32_t flags = 0;
    std::string monitorId;
    ov::platform::DevMode mode{};
};

inline SystemAdapter systemAdapter(std::uint32_t index) {
    using namespace ov::platform;
    SystemAdapter a;
    DisplayDevice dd{};
    dd.cb = sizeof dd;
    if (!system().display->enumDisplayDevices(nullptr, index, dd, 0)) return a;
    a.found = true;
    a.name = dd.DeviceName;
    a.flags = dd.StateFlags;
    a.mode.dmSize = kDevModeSize;
    if (!system().display->enumDisplaySettings(a.name.c_str(), kEnumCurrentSettings, a.mode)) a.mode = {};
    if (system().display->enumDisplayDevices(a.name.c_str(), 0, dd, 0)) a.monitorId = dd.DeviceID;
    return a;
}
