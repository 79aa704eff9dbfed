// The DLL's backend: the Windows logic, over the real calls or, in the
// Windows builds of the tests, a simulated machine.
#include "windows/screen_win.h"

OvScreenManager* createScreenManager() { return new OvScreenManagerWin(); }
