// Win32 color area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Color final : public ColorApi {
public:
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override { (void)machine; (void)buffer; (void)size; return 0; }
    int installColorProfile(const char16_t* machine, const char16_t* profile) override { (void)machine; (void)profile; return 0; }
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override { (void)machine; (void)profile; (void)deleteFile; return 0; }
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override { (void)machine; (void)profile; (void)device; return 0; }
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override { (void)machine; (void)profile; (void)device; return 0; }
    int deleteFile(const char16_t* path) override { (void)path; return 0; }
};

}  // namespace

ColorApi& color() {
    static Win32Color instance;
    return instance;
}

}  // namespace ov::win32
