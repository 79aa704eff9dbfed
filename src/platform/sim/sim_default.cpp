// Hosts without a real layer start with an empty simulated machine.
#include "platform/sim/sim_machine.h"

#if !defined(_WIN32)
namespace ov::platform {
const System& defaultSystem() {
    // Never destroyed: the logger and the "Shcore.dll" wrapper still call the
    // platform from their destructors at exit, whichever static came first.
    static sim::SimMachine* const empty = new sim::SimMachine;
    return empty->system();
}
}  // namespace ov::platform
#endif
