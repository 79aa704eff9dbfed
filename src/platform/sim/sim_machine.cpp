#include "platform/sim/sim_machine.h"

#include <atomic>

namespace ov::sim {

SimMachine::SimMachine()
    : system_{&display, &dpi, &gdi, &color, &setup, &registry, &wmi, &loader, &text, &thread} {}

namespace {
std::atomic<SimMachine*> current{nullptr};
}  // namespace

SimMachine* currentMachine() { return current.load(std::memory_order_acquire); }

ScopedMachine::ScopedMachine(SimMachine& machine)
    : previous_(platform::detail::installedSystem.load(std::memory_order_acquire)), previousMachine_(current.load()) {
    // The default system is made now, before any process-wide object that
    // is created while this machine is installed: such an object still calls
    // the default from its destructor at exit, so the default must outlive it
    // (a default first made during exit would be registered for destruction
    // while the process is already destroying its statics).
    platform::defaultSystem();
    current.store(&machine, std::memory_order_release);
    platform::installSystem(&machine.system());
}

ScopedMachine::~ScopedMachine() {
    platform::installSystem(previous_);
    current.store(previousMachine_, std::memory_order_release);
}

}  // namespace ov::sim
