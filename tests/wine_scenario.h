// Tests of the real Win32 layer run only inside their Wine scenario, which
// names itself in OV_WINE_SCENARIO (see tests/wine/*.cmake).
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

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
