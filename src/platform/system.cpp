/*
 * Resolves the current System afresh on each call from one atomic pointer.
 */
#include "platform/system.h"

namespace ov::platform {

namespace detail {
std::atomic<const System*> installedSystem{nullptr};
}  // namespace detail

const System& system() {
    // Loaded once, so the null test and dereference see the same pointer.
    const System* s = detail::installedSystem.load(std::memory_order_acquire);
    return s ? *s : defaultSystem();
}

}  // namespace ov::platform
