#include "platform/sim/sim_color.h"

namespace ov::sim {

using namespace platform;

int SimColor::getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) {
    (void)machine;
    (void)buffer;
    (void)size;
    core_.enter("getColorDirectory");
    return 0;
}

int SimColor::installColorProfile(const char16_t* machine, const char16_t* profile) {
    (void)machine;
    (void)profile;
    core_.enter("installColorProfile");
    return 0;
}

int SimColor::uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) {
    (void)machine;
    (void)profile;
    (void)deleteFile;
    core_.enter("uninstallColorProfile");
    return 0;
}

int SimColor::associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) {
    (void)machine;
    (void)profile;
    (void)device;
    core_.enter("associateColorProfileWithDevice");
    return 0;
}

int SimColor::disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) {
    (void)machine;
    (void)profile;
    (void)device;
    core_.enter("disassociateColorProfileFromDevice");
    return 0;
}

int SimColor::deleteFile(const char16_t* path) {
    (void)path;
    core_.enter("deleteFile");
    return 0;
}

}  // namespace ov::sim
