#include "platform/sim/sim_registry.h"

namespace ov::sim {

using namespace platform;

std::int32_t SimRegistry::openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access, Handle* result) {
    (void)key;
    (void)subKey;
    (void)options;
    (void)access;
    (void)result;
    core_.enter("openKeyEx");
    return kErrorFileNotFound;
}

std::int32_t SimRegistry::queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    (void)key;
    (void)valueName;
    (void)reserved;
    (void)type;
    (void)data;
    (void)size;
    core_.enter("queryValueEx");
    return kErrorFileNotFound;
}

std::int32_t SimRegistry::closeKey(Handle key) {
    (void)key;
    core_.enter("closeKey");
    return kErrorFileNotFound;
}

std::int32_t SimRegistry::getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags, std::uint32_t* type, void* data, std::uint32_t* size) {
    (void)key;
    (void)subKey;
    (void)value;
    (void)flags;
    (void)type;
    (void)data;
    (void)size;
    core_.enter("getValue");
    return kErrorFileNotFound;
}

}  // namespace ov::sim
