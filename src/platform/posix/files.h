// The files area on POSIX hosts.
#pragma once

#include "platform/files_api.h"

namespace ov::platform {

FileApi& posixFiles();

}  // namespace ov::platform
