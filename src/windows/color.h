// Colour management: profile installation and the gamma ramp's full scale.
#pragma once

// Replaces the profile of one monitor: disassociate, uninstall, perhaps
// delete the installed copy, install, associate.
bool setProfileForDevice(const char* profilePath, const char* deviceId);

// The full scale of the system's gamma ramp, fixed once per process by the
// system's build number.
double getGammaMaxValue();

namespace ov::detail {
// The full scale once fixed for the process, -1.0 until then. Only the
// simulated machine's library sets it back (ov::testing::resetGammaMaxValue).
extern double gammaMaxValue;
}  // namespace ov::detail
