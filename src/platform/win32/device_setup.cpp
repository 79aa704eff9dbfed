// Win32 devicesetup area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32DeviceSetup final : public DeviceSetupApi {
public:
    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize, const char* machine, void* reserved) override { (void)className; (void)list; (void)listSize; (void)requiredSize; (void)machine; (void)reserved; return 0; }
    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) override { (void)classGuid; (void)enumerator; (void)parent; (void)flags; (void)existingSet; (void)machine; (void)reserved; return kNullHandle; }
    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override { (void)set; (void)index; (void)data; return 0; }
    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize, std::uint32_t* requiredSize) override { (void)set; (void)data; (void)buffer; (void)bufferSize; (void)requiredSize; return 0; }
    int destroyDeviceInfoList(Handle set) override { (void)set; return 0; }
    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override { (void)machine; (void)machineHandle; return kCrFailure; }
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type, void* buffer, std::uint32_t* length, std::uint32_t flags, Handle machine) override { (void)devInst; (void)property; (void)type; (void)buffer; (void)length; (void)flags; (void)machine; return kCrFailure; }
    std::uint32_t disconnectMachine(Handle machine) override { (void)machine; return kCrFailure; }
};

}  // namespace

DeviceSetupApi& setup() {
    static Win32DeviceSetup instance;
    return instance;
}

}  // namespace ov::win32
