// Colour management: profile installation and the gamma ramp's full scale.
#pragma once

// Replaces the profile of one monitor: disassociate, uninstall, perhaps
// delete the installed copy, install, associate.
bool setProfileForDevice(const char* profilePath, const char* deviceId);

// The full scale of the system's gamma ramp, fixed once per process by the
// system's build number.
double getGammaMaxValue();

namespace ov::testing {
// Forgets the cached full scale so that a test can read the version again.
void resetGammaMaxValue();
}  // namespace ov::testing
