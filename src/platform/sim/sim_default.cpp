// Hosts without a real layer start with an empty simulated machine.
#include "platform/sim/sim_machine.h"

#if !defined(_WIN32)
namespace ov::platform {
const System& defaultSystem() {
    static sim::SimMachine empty;
    return empty.system();
}
}  // namespace ov::platform
#endif
