// Tests of the real Win32 layer run only inside their Wine scenario, which
// names itself in OV_WINE_SCENARIO (see tests/wine/*.cmake).
#pragma once

#include <cstdlib>
#include <string>

inline bool inScenario(const char* name) {
    const char* current = std::getenv("OV_WINE_SCENARIO");
    return current != nullptr && std::string(current) == name;
}
