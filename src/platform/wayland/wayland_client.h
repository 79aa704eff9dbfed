// The Wayland area of the Linux build: libwayland-client, loaded at run time.
#pragma once

#include "platform/wayland/wayland_api.h"

namespace ov::platform {

// The process-wide layer. Without libwayland-client.so.0 every connection
// is 0.
WaylandApi& waylandClient();

}  // namespace ov::platform
