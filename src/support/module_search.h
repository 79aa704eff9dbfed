// Where the library looks for the modules it loads at run time on Windows.
#pragma once

#include <string>

#include "platform/system.h"

// Loads a module by its file name from the folders the library trusts: the
// program's folder, liborvel2.dll's own folder and the system folder, in
// this order; never the current folder or PATH, whose DLLs anyone may have
// put there. A module of that name already loaded is the one used.
ov::platform::Handle loadFromTrustedFolders(const std::string& name);
