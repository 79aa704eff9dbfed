// The null platform: every area with nothing in it.
#pragma once

#include "platform/system.h"

namespace ov::platform {

// No display devices, no registry, no management service, no loadable
// modules, no X server; nothing kept between calls.
const System& nullSystem();

}  // namespace ov::platform
