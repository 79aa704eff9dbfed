// The Linux desktop session's manager, shared by the Linux library's choice
// and that of the native tests and tools: a Wayland compositor that answers
// (WAYLAND_DISPLAY, else wayland-0 in XDG_RUNTIME_DIR), else the X server
// where the system has one; null when the session has neither.
#pragma once

#include <memory>

#include "platform/system.h"
#include "wayland/screen_wayland.h"
#include "x11/screen_x11.h"

inline OvScreenManager* createSessionScreenManager() {
    if (ov::platform::system().wayland) {
        auto wayland = std::make_unique<OvScreenManagerWayland>();
        if (wayland->connect()) return wayland.release();
    }
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return nullptr;
}
