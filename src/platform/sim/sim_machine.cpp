#include "platform/sim/sim_machine.h"

namespace ov::sim {

SimMachine::SimMachine()
    : system_{&display, &dpi, &gdi, &color, &setup, &registry, &wmi, &loader, &text} {}

ScopedMachine::ScopedMachine(SimMachine& machine) : previous_(&platform::system()) {
    platform::installSystem(&machine.system());
}

ScopedMachine::~ScopedMachine() { platform::installSystem(previous_); }

}  // namespace ov::sim
