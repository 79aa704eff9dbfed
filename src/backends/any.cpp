// The backend of the native tests, tools and benchmarks: whichever system is
// installed. An X server is answered by the X11 logic; the simulated machine
// (and the empty system) by the Windows logic, whose rules the tests check.
#include "platform/system.h"
#include "windows/screen_win.h"
#include "x11/screen_x11.h"

OvScreenManager* createScreenManager() {
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return new OvScreenManagerWin();
}
