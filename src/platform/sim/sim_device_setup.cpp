/*
 * Answers device setup and configuration manager calls from a list of monitor devices held in
 * memory. addMonitorDevice fills the list; getClassDevsEx copies the matching devInst values into
 * a set, enumDeviceInfo hands them out one by one, and getDeviceInstanceId and
 * getDevNodeRegistryPropertyEx use them to find the device again. Each simulated call is journaled
 * through the core before its arguments are checked, so refused calls appear there too. Sets and
 * connections are handles counted by the core and must be given back through destroyDeviceInfoList
 * and disconnectMachine. The object's own mutex is taken before the core's.
 */
#include "platform/sim/sim_device_setup.h"

#include <algorithm>
#include <cstring>

namespace ov::sim {

using namespace platform;

// ---- Builder ------------------------------------------------------------------

std::string SimDeviceSetup::parametersPath(const std::string& instanceId) {
    return "System\\CurrentControlSet\\Enum\\" + instanceId + "\\Device Parameters";
}

// Writes the registry part first, before taking mutex_, so the registry is not called with this
// lock held. The reference returned stays valid when more devices are added, because appending to
// a deque does not move its elements.
SimMonitorDevice& SimDeviceSetup::addMonitorDevice(const std::string& instanceId, const std::string& driverKey,
                                                   std::optional<std::vector<std::uint8_t>> edid) {
    if (edid)
        registry_.setValue(kHkeyLocalMachine, parametersPath(instanceId), "EDID", kRegBinary, std::move(*edid));
    else
        registry_.createKey(kHkeyLocalMachine, parametersPath(instanceId));
    std::lock_guard lock(mutex_);
    SimMonitorDevice d;
    d.instanceId = instanceId;
    d.driverKey = driverKey;
    d.devInst = nextDevInst_;
    // Devices get 0x100, 0x110, 0x120 and so on, which keeps the values distinct, as the lookup by
    // devInst needs.
    nextDevInst_ += 0x10;
    devices.push_back(std::move(d));
    return devices.back();
}

std::vector<std::string> SimDeviceSetup::misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

// Gives null when no device has the value, for example when it was taken out of the public list
// after a set was built. The search may rebuild the index even though the method is const, so
// callers hold mutex_. The pointer leads into the list itself and is meant for use under that same
// lock.
const SimMonitorDevice* SimDeviceSetup::byDevInst(std::uint32_t devInst) const {
    const std::size_t i = devInstIndex_.find(devices, devInst, [](const SimMonitorDevice& d) { return &d.devInst; });
    return i == devInstIndex_.npos ? nullptr : &devices[i];
}

// ---- setupapi -------------------------------------------------------------------

int SimDeviceSetup::classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize,
                                         std::uint32_t* requiredSize, const char* machine, void* reserved) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SetupDiClassGuidsFromNameExA",
                                  joinArgs({describe(className), describe(static_cast<const void*>(list)),
                                            describeNumber(listSize), describe(static_cast<const void*>(requiredSize)),
                                            describe(machine), describe(reserved)}));
    if (fail || !className || machine || reserved) return 0;
    // An unknown class is no error: the list stays as it was and the count is 0.
    const bool known = equalsIgnoringCase(className, "monitor");
    // Written before the list is checked, so a caller can ask with listSize 0: the call returns 0,
    // but the count of 1 tells how much room to bring.
    if (requiredSize) *requiredSize = known ? 1 : 0;
    if (!known) return 1;
    if (listSize < 1 || !list) return 0;  // ERROR_INSUFFICIENT_BUFFER
    list[0] = kMonitorClassGuid;
    return 1;
}

Handle SimDeviceSetup::getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent,
                                      std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SetupDiGetClassDevsExA",
                                  joinArgs({describe(classGuid), describe(enumerator), describeHandle(parent),
                                            describeNumber(flags), describeHandle(existingSet), describe(machine),
                                            describe(reserved)}));
    // Failure is kInvalidHandle, not 0. Adding to an existing set is refused, so each successful
    // call makes a new one.
    if (fail || machine || reserved || existingSet) return kInvalidHandle;
    // The set is a snapshot of devInst values: devices added later do not join it. Another class,
    // a null class or an enumerator name gives an open but empty set rather than an error, and
    // that set must be destroyed like any other.
    std::vector<std::uint32_t> members;
    if (classGuid && *classGuid == kMonitorClassGuid && !enumerator)
        for (const auto& d : devices)
            if (d.present || !(flags & kDigcfPresent)) members.push_back(d.devInst);
    const Handle set = core_.openHandle(kind::deviceInfoSet);
    sets_.emplace(set, std::move(members));
    return set;
}

// Callers count index up from 0 until the call returns 0. That result also stands for an injected
// fault, a closed set or a wrong cbSize, and in those cases data is left unchanged.
int SimDeviceSetup::enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SetupDiEnumDeviceInfo",
                                  joinArgs({describeHandle(set), describeNumber(index), "cbSize=" + describeNumber(data.cbSize)}));
    if (fail) return 0;
    auto it = sets_.find(set);
    if (it == sets_.end()) {
        misuses_.push_back("SetupDiEnumDeviceInfo on a set that is not open");
        return 0;
    }
    if (data.cbSize != sizeof(DevInfoData)) return 0;  // ERROR_INVALID_USER_BUFFER
    if (index >= it->second.size()) return 0;          // ERROR_NO_MORE_ITEMS
    data.ClassGuid = kMonitorClassGuid;
    data.DevInst = it->second[index];
    // One more than the index, so that 0 can mean a record not filled here: index 2 stores 3, and
    // getDeviceInstanceId then checks members[2] directly instead of searching the whole set.
    data.Reserved = index + 1;
    return 1;
}

int SimDeviceSetup::getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize,
                                        std::uint32_t* requiredSize) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SetupDiGetDeviceInstanceIdA",
                                  joinArgs({describeHandle(set), "DevInst=" + describeNumber(data.DevInst),
                                            describe(static_cast<const void*>(buffer)), describeNumber(bufferSize),
                                            describe(static_cast<const void*>(requiredSize))}));
    if (fail) return 0;
    auto it = sets_.find(set);
    if (it == sets_.end()) {
        misuses_.push_back("SetupDiGetDeviceInstanceIdA on a set that is not open");
        return 0;
    }
    if (data.cbSize != sizeof(DevInfoData)) return 0;
    const auto& members = it->second;
    // Reserved holds the device's position in the set plus one (set by
    // SetupDiEnumDeviceInfo); a record filled otherwise is looked up.
    const bool atItsPosition =
        data.Reserved > 0 && data.Reserved <= members.size() && members[data.Reserved - 1] == data.DevInst;
    // The device must belong to this set; a devInst that exists only in the device list is
    // refused.
    if (!atItsPosition && std::find(members.begin(), members.end(), data.DevInst) == members.end()) return 0;
    const SimMonitorDevice* d = byDevInst(data.DevInst);
    if (!d) return 0;
    // Sizes include the terminator: an instance id of 30 characters needs 31 bytes. The size is
    // reported before the buffer is checked, so a first call with a null buffer and size 0 fails
    // but tells the caller what to allocate.
    const auto needed = static_cast<std::uint32_t>(d->instanceId.size() + 1);
    if (requiredSize) *requiredSize = needed;
    if (!buffer && bufferSize) return 0;  // ERROR_INVALID_USER_BUFFER
    if (bufferSize < needed) return 0;    // ERROR_INSUFFICIENT_BUFFER
    // The buffer cannot be null here: needed is at least 1, so a null buffer has failed one of the
    // two checks above, whatever its size.
    std::memcpy(buffer, d->instanceId.c_str(), needed);
    return 1;
}

int SimDeviceSetup::destroyDeviceInfoList(Handle set) {
    std::lock_guard lock(mutex_);
    // The answer of enter is not used, so an injected fault is counted but does not keep the set
    // open.
    core_.enter("SetupDiDestroyDeviceInfoList", describeHandle(set));
    auto it = sets_.find(set);
    if (it == sets_.end()) {
        misuses_.push_back("SetupDiDestroyDeviceInfoList of a set that is not open");
        return 0;
    }
    sets_.erase(it);
    // Goes together with the erase above: sets_ holds the members and the core holds the count,
    // and a set left in only one of them would make the open-handle totals disagree with the sets
    // that still work.
    core_.closeHandle(set, kind::deviceInfoSet);
    return 1;
}

// ---- cfgmgr32 ---------------------------------------------------------------------

std::uint32_t SimDeviceSetup::connectMachine(const char* machine, Handle* machineHandle) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("CM_Connect_MachineA",
                                  joinArgs({describe(machine), describe(static_cast<const void*>(machineHandle))}));
    // Checked first, because the next step clears the output. From there on every failure leaves a
    // null handle, so a caller never sees an old value.
    if (!machineHandle) return kCrInvalidPointer;
    *machineHandle = kNullHandle;
    if (fail) return kCrFailure;
    if (machine) return kCrInvalidMachineName;
    // The configured result counts only for a call that is otherwise valid; an injected fault or a
    // machine name is answered before it.
    if (connectResult_ != kCrSuccess) return connectResult_;
    *machineHandle = core_.openHandle(kind::machine);
    return kCrSuccess;
}

std::uint32_t SimDeviceSetup::getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property,
                                                           std::uint32_t* type, void* buffer, std::uint32_t* length,
                                                           std::uint32_t flags, Handle machine) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("CM_Get_DevNode_Registry_Property_ExA",
                                  joinArgs({describeNumber(devInst), describeNumber(property),
                                            describe(static_cast<const void*>(type)), describe(buffer),
                                            length ? describeNumber(*length) : "null", describeNumber(flags),
                                            describeHandle(machine)}));
    if (fail) return kCrFailure;
    if (!length) return kCrInvalidPointer;
    if (flags) return kCrInvalidFlag;
    // A machine of 0 is accepted without any connection; any other value must be a connection
    // still open in the core.
    if (machine && !core_.isOpen(machine, kind::machine)) {
        misuses_.push_back("CM_Get_DevNode_Registry_Property_ExA with a machine that is not connected");
        return kCrInvalidData;
    }
    const SimMonitorDevice* d = byDevInst(devInst);
    if (!d) return kCrNoSuchDevnode;
    if (property != kCmDrpDriver) return kCrInvalidProperty;
    // An empty key is reported as a missing value, not as an empty string.
    if (d->driverKey.empty()) return kCrNoSuchValue;
    const auto needed = static_cast<std::uint32_t>(d->driverKey.size() + 1);
    // The length is capacity on the way in and size on the way out, terminator included: a key of
    // 43 characters sets it to 44, both when the buffer is too small and on success. The type is
    // written only on success.
    if (!buffer || *length < needed) {
        *length = needed;
        return kCrBufferSmall;
    }
    std::memcpy(buffer, d->driverKey.c_str(), needed);
    *length = needed;
    if (type) *type = kRegSz;
    return kCrSuccess;
}

std::uint32_t SimDeviceSetup::disconnectMachine(Handle machine) {
    std::lock_guard lock(mutex_);
    core_.enter("CM_Disconnect_Machine", describeHandle(machine));
    // The core's table is the sole record of connections, so its refusal covers a second
    // disconnect as well as a handle of another kind, such as a device set. As with sets, an
    // injected fault does not stop the release.
    if (!core_.closeHandle(machine, kind::machine)) {
        misuses_.push_back("CM_Disconnect_Machine of a machine that is not connected");
        return kCrInvalidData;
    }
    return kCrSuccess;
}

}  // namespace ov::sim
