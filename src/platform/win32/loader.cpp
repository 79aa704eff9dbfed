// Win32 loader area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Loader final : public LoaderApi {
public:
    Handle loadLibrary(const char* name) override { (void)name; return kNullHandle; }
    void* getProcAddress(Handle module, const char* name) override { (void)module; (void)name; return nullptr; }
    int freeLibrary(Handle module) override { (void)module; return 0; }
    Handle getModuleHandle(const char* name) override { (void)name; return kNullHandle; }
};

}  // namespace

LoaderApi& loader() {
    static Win32Loader instance;
    return instance;
}

}  // namespace ov::win32
