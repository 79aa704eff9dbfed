// The Linux library's backend: a Wayland session's compositor where one
// answers (WAYLAND_DISPLAY, else wayland-0 in XDG_RUNTIME_DIR), else the X
// server's screens where the system has one, else none (an empty list, every
// screen function answering its zero value).
#include <memory>

#include "platform/system.h"
#include "wayland/screen_wayland.h"
#include "x11/screen_x11.h"

OvScreenManager* createScreenManager() {
    if (ov::platform::system().wayland) {
        auto wayland = std::make_unique<OvScreenManagerWayland>();
        if (wayland->connect()) return wayland.release();
    }
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return new OvScreenManager();
}
