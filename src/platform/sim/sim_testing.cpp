/*
 * Each function overwrites one process-wide variable without saving its old value.
 */
#include "platform/sim/sim_testing.h"

#include "windows/color.h"

namespace ov::platform {
// Stores only the pointer, so the System must outlive its installation.
void installSystem(const System* system) { detail::installedSystem.store(system, std::memory_order_release); }
}  // namespace ov::platform

namespace ov::testing {
void resetGammaMaxValue() { ov::detail::gammaMaxValue = -1.0; }
}  // namespace ov::testing
