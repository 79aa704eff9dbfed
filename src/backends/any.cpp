// The backend of the native tests, tools and benchmarks: whichever system is
// installed. A Wayland compositor that answers is answered by the Wayland
// logic, else an X server by the X11 logic; the simulated machine (and the
// empty system) by the Windows logic, whose rules the tests check.
#include <memory>

#include "platform/system.h"
#include "wayland/screen_wayland.h"
#include "windows/screen_win.h"
#include "x11/screen_x11.h"

OvScreenManager* createScreenManager() {
    if (ov::platform::system().wayland) {
        auto wayland = std::make_unique<OvScreenManagerWayland>();
        if (wayland->connect()) return wayland.release();
    }
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return new OvScreenManagerWin();
}
