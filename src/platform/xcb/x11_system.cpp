// The default system of hosts other than Windows: the Wayland compositor of
// the session (through libwayland-client) and the X server that $DISPLAY
// names (through XCB), both loaded at run time, the host's files and its
// loader, which finds the logging library; every Windows area is the null
// platform's. Without either client library or server there are no screens.
// The system bus (libdbus-1, loaded at run time too) reaches colord for
// profiles.
#include "platform/dbus/libdbus_layer.h"
#include "platform/null/null_system.h"
#include "platform/posix/files.h"
#include "platform/posix/loader.h"
#include "platform/wayland/wayland_client.h"
#include "platform/xcb/xcb_layer.h"

namespace ov::platform {

const System& defaultSystem() {
    static const System host = [] {
        System s = nullSystem();
        s.loader = &posixLoader();
        s.x11 = &xcbLayer();
        s.wayland = &waylandClient();
        s.files = &posixFiles();
        s.dbus = &libdbusLayer();
        return s;
    }();
    return host;
}

}  // namespace ov::platform
