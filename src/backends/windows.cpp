// The DLL's backend: the Windows logic, over the real calls or, in the
// Windows builds of the tests, a simulated machine.
#include "support/logger.h"
#include "windows/dynamic_library.h"
#include "windows/screen_win.h"

OvScreenManager* createScreenManager() { return new OvScreenManagerWin(); }

std::uintptr_t ov::loadLoggingLibrary() { return loadFromTrustedFolders(tolvane::kLoggingLibraryName); }
