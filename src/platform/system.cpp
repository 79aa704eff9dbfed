#include "platform/system.h"

#include <atomic>

namespace ov::platform {

namespace {
// Read from the EDID task's thread too, hence atomic.
std::atomic<const System*> installed{nullptr};
}  // namespace

const System& system() {
    const System* s = installed.load(std::memory_order_acquire);
    return s ? *s : defaultSystem();
}

void installSystem(const System* s) { installed.store(s, std::memory_order_release); }

}  // namespace ov::platform
