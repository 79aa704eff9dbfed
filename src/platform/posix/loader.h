// The loader area on POSIX hosts.
#pragma once

#include "platform/system.h"

namespace ov::platform {

// dlopen and friends; library names are the host's ("libtolvane2.so").
LoaderApi& posixLoader();

}  // namespace ov::platform
