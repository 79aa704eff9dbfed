// Win32 device-setup area: setupapi's device information sets and the
// configuration manager of cfgmgr32. A set is its HDEVINFO, a connection its
// HMACHINE.
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// Lists devices and reads their properties, on this machine or a named one. getClassDevsEx yields
// a set, enumDeviceInfo fills a record from it by index, and that record serves
// getDeviceInstanceId, while its DevInst serves getDevNodeRegistryPropertyEx. A set ends with
// destroyDeviceInfoList, a connection with disconnectMachine. The setupapi calls return 1 for
// success, but the configuration manager calls return a CONFIGRET, where 0 is success.
static_assert(sizeof(GUID) == sizeof(Guid), "GUIDs have the platform's layout");
static_assert(sizeof(SP_DEVINFO_DATA) == sizeof(DevInfoData), "SP_DEVINFO_DATA has the portable layout");
// A 4-byte cbSize and a 16-byte GUID come first, so DevInst sits at offset 20 and Reserved at 24.
// Matching offsets let the record be copied whole as bytes.
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == offsetof(DevInfoData, DevInst), "DevInst in its place");
static_assert(offsetof(SP_DEVINFO_DATA, Reserved) == offsetof(DevInfoData, Reserved), "Reserved in its place");

HDEVINFO toSet(Handle h) { return reinterpret_cast<HDEVINFO>(h); }
HMACHINE toMachine(Handle h) { return reinterpret_cast<HMACHINE>(h); }

SP_DEVINFO_DATA toNative(const DevInfoData& data) {
    SP_DEVINFO_DATA out;
    // cbSize crosses as the caller set it. Setupapi refuses a record with the wrong size, so it
    // must be filled in before the call.
    std::memcpy(&out, &data, sizeof out);
    return out;
}

void fromNative(const SP_DEVINFO_DATA& native, DevInfoData& data) { std::memcpy(&data, &native, sizeof data); }

class Win32DeviceSetup final : public DeviceSetupApi {
public:
    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize,
                             const char* machine, void* reserved) override {
        DWORD required = requiredSize ? *requiredSize : 0;
        const BOOL ok = SetupDiClassGuidsFromNameExA(className, reinterpret_cast<LPGUID>(list), listSize,
                                                     requiredSize ? &required : nullptr, machine, reserved);
        // Written back on failure too, so a short list still reports how many GUIDs are needed.
        // Like listSize, this counts entries, not bytes.
        if (requiredSize) *requiredSize = required;
        return ok ? 1 : 0;
    }

    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags,
                          Handle existingSet, const char* machine, void* reserved) override {
        const HDEVINFO set = SetupDiGetClassDevsExA(reinterpret_cast<const GUID*>(classGuid), enumerator,
                                                    reinterpret_cast<HWND>(parent), flags, toSet(existingSet),
                                                    machine, reserved);
        return reinterpret_cast<Handle>(set);  // INVALID_HANDLE_VALUE is kInvalidHandle
    }

    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override {
        SP_DEVINFO_DATA native = toNative(data);
        // Callers start at index 0 and count up until the result is 0, which marks the end of the
        // set as well as an error.
        const BOOL ok = SetupDiEnumDeviceInfo(toSet(set), index, &native);
        fromNative(native, data);
        return ok ? 1 : 0;
    }

    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize,
                            std::uint32_t* requiredSize) override {
        SP_DEVINFO_DATA native = toNative(data);
        DWORD required = requiredSize ? *requiredSize : 0;
        const BOOL ok = SetupDiGetDeviceInstanceIdA(toSet(set), &native, buffer, bufferSize,
                                                    requiredSize ? &required : nullptr);
        fromNative(native, data);
        if (requiredSize) *requiredSize = required;
        return ok ? 1 : 0;
    }

    int destroyDeviceInfoList(Handle set) override { return SetupDiDestroyDeviceInfoList(toSet(set)) ? 1 : 0; }

    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override {
        HMACHINE connected = nullptr;
        const CONFIGRET cr = CM_Connect_MachineA(machine, machineHandle ? &connected : nullptr);
        // A failed connection leaves null here, and the configuration manager takes a null machine
        // as the local one. Check the returned code before using the handle, or later reads may
        // describe the wrong computer.
        if (machineHandle) *machineHandle = reinterpret_cast<Handle>(connected);
        return cr;
    }

    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type,
                                               void* buffer, std::uint32_t* length, std::uint32_t flags,
                                               Handle machine) override {
        ULONG t = type ? *type : 0;
        // The length goes in as the buffer's capacity in bytes and comes out as the property's
        // size, so one variable cannot be reused for a second read without resetting it.
        ULONG n = length ? *length : 0;
        const CONFIGRET cr = CM_Get_DevNode_Registry_Property_ExA(devInst, property, type ? &t : nullptr, buffer,
                                                                  length ? &n : nullptr, flags, toMachine(machine));
        if (type) *type = t;
        if (length) *length = n;
        return cr;
    }

    std::uint32_t disconnectMachine(Handle machine) override { return CM_Disconnect_Machine(toMachine(machine)); }
};

}  // namespace

DeviceSetupApi& setup() {
    static Win32DeviceSetup instance;
    return instance;
}

}  // namespace ov::win32
