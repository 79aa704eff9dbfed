// What tests may change for the whole process beyond the simulated machine
// itself. Part of the simulated machine's library, never of the shipped one.
#pragma once

#include "platform/system.h"

namespace ov::platform {
// Installs a system for the whole process in place of the default (null
// restores the default). ScopedMachine uses it; tests that wrap a machine's
// system in a layer of their own call it directly.
void installSystem(const System* system);
}  // namespace ov::platform

namespace ov::testing {
// Forgets the cached full scale of the gamma ramp so that a test can read the
// system's version again.
void resetGammaMaxValue();
}  // namespace ov::testing
