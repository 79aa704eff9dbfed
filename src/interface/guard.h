// The one guard of the exported functions: no exception ever reaches the
// caller, and a null handle answers the function's zero value.
//
// Every exported function that reaches a record, the screen manager or the
// system runs its body through one of these. Only the value-type functions,
// OvLibraryVersion, OvSupportsScreen and the two macOS getters go without:
// they compute from their arguments alone (or answer a constant), allocate
// nothing and cannot throw.
#pragma once

#include "edid/edid.h"
#include "orvel2.h"
#include "screen/screen.h"

namespace ov::api {

// The result of body, or zero when it throws.
template <typename T, typename Body>
T guarded(T zero, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return zero;
    }
}

// For the functions without a result: body runs, and whatever it throws stops there.
template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

inline OvScreen* screenOf(OvScreenRef handle) { return reinterpret_cast<OvScreen*>(handle); }
inline OvScreenRef handleOf(OvScreen* screen) { return reinterpret_cast<OvScreenRef>(screen); }
inline OvEdid* edidOf(OvEdidRef handle) { return reinterpret_cast<OvEdid*>(handle); }
inline OvEdidRef handleOf(OvEdid* edid) { return reinterpret_cast<OvEdidRef>(edid); }

// read(record) for the screen behind the handle, guarded; zero for a null handle.
template <typename T, typename Read>
T withScreen(OvScreenRef handle, T zero, Read&& read) noexcept {
    return guarded(zero, [&]() -> T {
        OvScreen* screen = screenOf(handle);
        return screen ? read(*screen) : zero;
    });
}

// read(record) for the EDID record behind the handle, guarded; zero for a null handle.
template <typename T, typename Read>
T withEdid(OvEdidRef handle, T zero, Read&& read) noexcept {
    return guarded(zero, [&]() -> T {
        const OvEdid* edid = edidOf(handle);
        return edid ? read(*edid) : zero;
    });
}

}  // namespace ov::api
