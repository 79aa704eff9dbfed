/*
 * Sets up the library's logging for one run, on a simulated machine or through the real logging
 * module. The constructor picks the path once, from machineInstalled(), so a machine must be
 * installed before it runs. After that, flush() has an effect only on the simulated path.
 */
#include "verbose.h"

#include <ostream>

#include "machine.h"
#include "support/logger.h"

namespace ovinfo {

namespace {
using SetLevelFn = void (*)(int);
// Above every level the library sends (1 and 2).
constexpr int kQuietLevel = 1000;
}  // namespace

VerboseLog::VerboseLog(bool enabled, std::ostream& err)
    : enabled_(enabled), simulated_(machineInstalled()), err_(err) {
    if (simulated_) {
        clearMachineLog();
        return;
    }
    // The library loads the same module again later and shares its state.
    const ov::platform::System& system = ov::platform::system();
    module_ = system.loader->loadLibrary(tolvane::kLoggingLibraryName);
    if (!module_) {
        if (enabled_)
            err_ << "ovinfo: --verbose: " << tolvane::kLoggingLibraryName
                 << " was not found beside ovinfo; the library logs nothing without it\n";
        return;
    }
    auto setLevel = reinterpret_cast<SetLevelFn>(system.loader->getProcAddress(module_, "tolvane_set_output_level"));
    if (setLevel) setLevel(enabled_ ? 0 : kQuietLevel);
}

VerboseLog::~VerboseLog() {
    // Held until here because the level set in the constructor lives in the module and would go
    // with an unload.
    if (module_) ov::platform::system().loader->freeLibrary(module_);
}

void VerboseLog::flush() {
    if (enabled_ && simulated_) writeMachineLog(err_);
}

}  // namespace ovinfo
