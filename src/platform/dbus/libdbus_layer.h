// The D-Bus area of the Linux build: libdbus-1, loaded at run time.
#pragma once

#include "platform/dbus/dbus_api.h"

namespace ov::platform {

// The process-wide libdbus layer. Without libdbus-1.so.3 every connection is
// 0 with the error kDBusErrorNoServer, and nothing else is called.
DBusApi& libdbusLayer();

}  // namespace ov::platform
