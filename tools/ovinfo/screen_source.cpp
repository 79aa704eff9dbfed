// Which part of the system answered a screen. The Windows ovinfo.exe sees
// only the DLL's Windows screens; the native ovinfo, which links the
// library's code, tells the Linux backends apart.
#include "ovinfo.h"

#if !defined(_WIN32)
#include "wayland/screen_wayland.h"
#include "x11/screen_x11.h"
#endif

namespace ovinfo {

const char* screenSource(OvScreenRef screen) {
    if (!screen) return "";
#if !defined(_WIN32)
    const auto* record = reinterpret_cast<const OvScreen*>(screen);
    if (dynamic_cast<const OvScreenWayland*>(record)) return "wayland";
    if (dynamic_cast<const OvScreenX11*>(record)) return "x11";
#endif
    return "windows";
}

const char* profileSourceOf(OvScreenRef screen) {
#if !defined(_WIN32)
    if (screen) return reinterpret_cast<OvScreen*>(screen)->profileSource();
#else
    (void)screen;
#endif
    return nullptr;
}

}  // namespace ovinfo
