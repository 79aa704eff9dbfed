// A simulated machine: an in-memory Windows as the library's logic sees it.
//
// Tests build one, describe its adapters, monitors, EDIDs, DPI settings,
// colour profiles, gamma ramps and loadable modules through the areas'
// builder methods, install it for the process, and read the journal, the
// injected faults and the open handles afterwards.
#pragma once

#include "platform/sim/sim_color.h"
#include "platform/sim/sim_core.h"
#include "platform/sim/sim_device_setup.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_dpi.h"
#include "platform/sim/sim_gdi.h"
#include "platform/sim/sim_loader.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_text.h"
#include "platform/sim/sim_thread.h"
#include "platform/sim/sim_testing.h"
#include "platform/sim/sim_wmi.h"
#include "platform/system.h"

namespace ov::sim {

class SimMachine {
public:
    SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    SimCore core;
    SimRegistry registry{core};
    SimDisplay display{core};
    SimDpi dpi{core, display};
    SimColor color{core};
    SimGdi gdi{core, display, color};
    SimDeviceSetup setup{core, registry};
    SimWmi wmi{core};
    SimLoader loader{core, dpi};
    SimText text{core};
    SimThread thread;

    const platform::System& system() const { return system_; }

private:
    platform::System system_;
};

// The machine installed by the innermost ScopedMachine, or null. Simulated
// entry points of loadable modules (plain function pointers) find their
// machine through it. So a module that a process-wide object loaded once
// (the logger, the "Shcore.dll" wrapper) answers from whichever machine is
// installed now; the test program loads those once, before any test, from a
// machine of their own (see tests/test_sim_core.cpp).
SimMachine* currentMachine();

// Installs a machine for the process while it lives, then restores the one
// that was installed before.
class ScopedMachine {
public:
    explicit ScopedMachine(SimMachine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    const platform::System* previous_;
    SimMachine* previousMachine_;
};

}  // namespace ov::sim
