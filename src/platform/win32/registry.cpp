// Win32 registry area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Registry final : public RegistryApi {
public:
    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access, Handle* result) override { (void)key; (void)subKey; (void)options; (void)access; (void)result; return kErrorFileNotFound; }
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override { (void)key; (void)valueName; (void)reserved; (void)type; (void)data; (void)size; return kErrorFileNotFound; }
    std::int32_t closeKey(Handle key) override { (void)key; return kErrorFileNotFound; }
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags, std::uint32_t* type, void* data, std::uint32_t* size) override { (void)key; (void)subKey; (void)value; (void)flags; (void)type; (void)data; (void)size; return kErrorFileNotFound; }
};

}  // namespace

RegistryApi& registry() {
    static Win32Registry instance;
    return instance;
}

}  // namespace ov::win32
