// The Linux library's backend: the X server's screens where the system has
// one, else none (an empty list, every screen function answering its zero
// value).
#include "platform/system.h"
#include "support/logger.h"
#include "x11/screen_x11.h"

OvScreenManager* createScreenManager() {
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return new OvScreenManager();
}

// By the library path only: installed, the logging library lies in a
// folder of its own, so a program logs when it asks for it
// (LD_LIBRARY_PATH, or loading it itself first).
std::uintptr_t ov::loadLoggingLibrary() {
    return ov::platform::system().loader->loadLibrary(tolvane::kLoggingLibraryName);
}
