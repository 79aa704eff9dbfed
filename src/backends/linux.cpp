// The Linux library's backend: the X server's screens where the system has
// one, else none (an empty list, every screen function answering its zero
// value).
#include "platform/system.h"
#include "x11/screen_x11.h"

OvScreenManager* createScreenManager() {
    if (ov::platform::system().x11) return new OvScreenManagerX11();
    return new OvScreenManager();
}
