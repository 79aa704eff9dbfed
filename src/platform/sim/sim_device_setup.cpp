#include "platform/sim/sim_device_setup.h"

namespace ov::sim {

using namespace platform;

int SimDeviceSetup::classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize, const char* machine, void* reserved) {
    (void)className;
    (void)list;
    (void)listSize;
    (void)requiredSize;
    (void)machine;
    (void)reserved;
    core_.enter("classGuidsFromNameEx");
    return 0;
}

Handle SimDeviceSetup::getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) {
    (void)classGuid;
    (void)enumerator;
    (void)parent;
    (void)flags;
    (void)existingSet;
    (void)machine;
    (void)reserved;
    core_.enter("getClassDevsEx");
    return kNullHandle;
}

int SimDeviceSetup::enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) {
    (void)set;
    (void)index;
    (void)data;
    core_.enter("enumDeviceInfo");
    return 0;
}

int SimDeviceSetup::getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize, std::uint32_t* requiredSize) {
    (void)set;
    (void)data;
    (void)buffer;
    (void)bufferSize;
    (void)requiredSize;
    core_.enter("getDeviceInstanceId");
    return 0;
}

int SimDeviceSetup::destroyDeviceInfoList(Handle set) {
    (void)set;
    core_.enter("destroyDeviceInfoList");
    return 0;
}

std::uint32_t SimDeviceSetup::connectMachine(const char* machine, Handle* machineHandle) {
    (void)machine;
    (void)machineHandle;
    core_.enter("connectMachine");
    return kCrFailure;
}

std::uint32_t SimDeviceSetup::getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type, void* buffer, std::uint32_t* length, std::uint32_t flags, Handle machine) {
    (void)devInst;
    (void)property;
    (void)type;
    (void)buffer;
    (void)length;
    (void)flags;
    (void)machine;
    core_.enter("getDevNodeRegistryPropertyEx");
    return kCrFailure;
}

std::uint32_t SimDeviceSetup::disconnectMachine(Handle machine) {
    (void)machine;
    core_.enter("disconnectMachine");
    return kCrFailure;
}

}  // namespace ov::sim
