// The Win32 implementation of each platform area (Windows builds only).
#pragma once

#include "platform/system.h"

namespace ov::win32 {

platform::DisplayApi& display();
platform::DpiApi& dpi();
platform::GdiApi& gdi();
platform::ColorApi& color();
platform::DeviceSetupApi& setup();
platform::RegistryApi& registry();
platform::WmiApi& wmi();
platform::LoaderApi& loader();
platform::TextApi& text();
platform::ThreadApi& thread();

// The real system: every area above.
const platform::System& system();

}  // namespace ov::win32
