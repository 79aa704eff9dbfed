// The default system of hosts other than Windows: the X server that $DISPLAY
// names (through XCB, loaded at run time) and the host's loader, which finds
// the logging library; every Windows area is the null platform's. Without
// XCB or a display there are no screens. The system bus (libdbus-1, loaded
// at run time too) reaches colord for profiles.
#include "platform/dbus/libdbus_layer.h"
#include "platform/null/null_system.h"
#include "platform/posix/loader.h"
#include "platform/xcb/xcb_layer.h"

#if !defined(_WIN32)
namespace ov::platform {

const System& defaultSystem() {
    static const System host = [] {
        System s = nullSystem();
        s.loader = &posixLoader();
        s.x11 = &xcbLayer();
        s.dbus = &libdbusLayer();
        return s;
    }();
    return host;
}

}  // namespace ov::platform
#endif
