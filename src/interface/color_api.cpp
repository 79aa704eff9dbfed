// The colour functions of the interface: profiles and gamma ramps of a
// screen, forwarded to its record, each through the guard of
// interface/guard.h. The arguments of the gamma functions are checked here,
// for every backend, before the record is called.
#include <algorithm>
#include <cstring>
#include <string>

#include "interface/gamma_ramp.h"
#include "interface/guard.h"
#include "orvel2.h"
#include "screen/screen.h"

using ov::api::withScreen;

extern "C" {

OV_API int OV_CALL OvSupportsScreenProfile(OvScreenRef screen) {
    return withScreen(screen, 0, [](OvScreen& s) { return s.supportsProfile() ? 1 : 0; });
}

// With a null buffer *length receives the bytes needed, terminator included.
// With a buffer, *length bytes are cleared and as much of the text as fits
// is copied; it is terminated only when a byte is left for that.
OV_API int OV_CALL OvGetScreenProfile(OvScreenRef screen, char* buffer, unsigned int* length) {
    return withScreen(screen, 0, [&](OvScreen& s) {
        if (!length) return 0;
        const std::string profile = s.getProfile();
        if (profile.empty()) return 0;
        if (!buffer) {
            *length = static_cast<unsigned int>(profile.size() + 1);
            return 1;
        }
        const std::size_t size = *length;
        std::memset(buffer, 0, size);
        std::memcpy(buffer, profile.data(), std::min(size, profile.size()));
        return 1;
    });
}

OV_API int OV_CALL OvSetScreenProfile(OvScreenRef screen, const char* profilePath) {
    return withScreen(screen, 0, [&](OvScreen& s) { return s.setProfile(profilePath) ? 1 : 0; });
}

OV_API int OV_CALL OvSupportsScreenGraphicsCardGamma(OvScreenRef screen) {
    return withScreen(screen, 0, [](OvScreen& s) { return s.supportsGraphicsCardGamma() ? 1 : 0; });
}

// A null array skips its channel: the record fills a scratch channel in its
// place, which nobody reads, so that it always receives three arrays.
OV_API int OV_CALL OvGetScreenGraphicsCardGamma(OvScreenRef screen, double* red, double* green, double* blue) {
    return withScreen(screen, 0, [&](OvScreen& s) {
        double skipped[ov::kGammaRampSize];
        return s.getGraphicsCardGamma(red ? red : skipped, green ? green : skipped, blue ? blue : skipped) ? 1 : 0;
    });
}

// A null array is no ramp: 0, and the record is not asked.
OV_API int OV_CALL OvSetScreenGraphicsCardGamma(OvScreenRef screen, const double* red, const double* green,
                                                const double* blue) {
    return withScreen(screen, 0, [&](OvScreen& s) {
        if (!red || !green || !blue) return 0;
        return s.setGraphicsCardGamma(red, green, blue) ? 1 : 0;
    });
}

}  // extern "C"
