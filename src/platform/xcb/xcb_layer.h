// The X11 area of the Linux build: XCB, loaded at run time.
#pragma once

#include "platform/xcb/x11_api.h"

namespace ov::platform {

// The process-wide XCB layer. Without libxcb.so.1 and libxcb-randr.so.0 every
// connection is 0 and every operation false.
X11Api& xcbLayer();

}  // namespace ov::platform
