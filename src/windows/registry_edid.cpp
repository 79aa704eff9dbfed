// EDIDs of the present monitor devices from the device registry, and the
// gathering that prefers the management service and falls back to them.
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "windows/edid_sources.h"
#include "support/logger.h"
#include "support/scoped_handle.h"

namespace {

using namespace ov::platform;

constexpr std::uint32_t kDriverKeyLength = 460;

// The management-service task on a thread of the platform layer, which the
// caller waits for. A thread that cannot be started is a task that failed.
struct WmiTask {
    EdidMap* map;
    bool ok;
};

void runWmiTask(void* param) {
    auto* task = static_cast<WmiTask*>(param);
    try {
        task->ok = readWmiEdids(task->map);
    } catch (...) {
        // Nothing may leave the thread; what was stored stays.
        task->ok = false;
    }
}

bool runOnPlatformThread(EdidMap* map) {
    WmiTask task{map, false};
    if (!system().thread->runOnThreadAndWait(runWmiTask, &task)) return false;
    return task.ok;
}

// The driver key of a device, or "" when it cannot be read.
std::string driverKey(DeviceSetupApi& setup, std::uint32_t devInst) {
    // One byte more than the length given, so the text always ends.
    char buffer[kDriverKeyLength + 1] = {};
    std::uint32_t length = kDriverKeyLength;
    if (setup.getDevNodeRegistryPropertyEx(devInst, kCmDrpDriver, nullptr, buffer, &length, 0, kNullHandle) !=
        kCrSuccess)
        return {};
    return std::string(buffer);
}

void readRegistryEdids(EdidMap& map) {
    DeviceSetupApi& setup = *system().setup;
    Guid classes[1] = {};
    std::uint32_t required = 0;
    if (!setup.classGuidsFromNameEx("monitor", classes, 1, &required, nullptr, nullptr)) return;
    const Handle set = setup.getClassDevsEx(&classes[0], nullptr, kNullHandle, kDigcfPresent, kNullHandle, nullptr,
                                            nullptr);
    if (set == kInvalidHandle) return;
    const ov::DeviceInfoSet devices(setup, set);

    Handle machine = kNullHandle;
    if (setup.connectMachine(nullptr, &machine) != kCrSuccess) return;
    const ov::MachineConnection connection(setup, machine);

    DevInfoData device{};
    device.cbSize = sizeof(DevInfoData);
    for (std::uint32_t i = 0; setup.enumDeviceInfo(set, i, device); ++i) {
        const std::string key = driverKey(setup, device.DevInst);
        // Owned at once: a record without a key to match it by is dropped.
        std::unique_ptr<OvEdid> edid(readRegistryEdid(set, device));
        if (!key.empty() && edid) map[key] = std::move(edid);
    }
}

}  // namespace

std::string deviceParametersPath(const std::string& instanceId) {
    return "System\\CurrentControlSet\\Enum\\" + instanceId + "\\Device Parameters";
}

OvEdid* readRegistryEdid(Handle set, DevInfoData& device) {
    try {
        DeviceSetupApi& setup = *system().setup;
        RegistryApi& registry = *system().registry;

        std::uint32_t required = 0;
        setup.getDeviceInstanceId(set, device, nullptr, 0, &required);
        if (required == 0) return nullptr;
        std::vector<char> id(static_cast<std::size_t>(required) + 1, '\0');
        if (!setup.getDeviceInstanceId(set, device, id.data(), required, nullptr)) return nullptr;

        const std::string path = deviceParametersPath(id.data());
        Handle key = kNullHandle;
        if (registry.openKeyEx(kHkeyLocalMachine, path.c_str(), 0, kKeyRead, &key) != kErrorSuccess) return nullptr;
        const ov::RegistryKey open(registry, key);

        std::uint32_t type = 0;
        std::uint32_t size = 0;
        registry.queryValueEx(key, "EDID", nullptr, &type, nullptr, &size);
        Bytes value(size, 0);
        if (registry.queryValueEx(key, "EDID", nullptr, &type, size ? value.data() : nullptr, &size) !=
            kErrorSuccess)
            return nullptr;
        return parseEdid(value);
    } catch (const std::bad_alloc&) {
        // A value too large to hold is no EDID of ours.
        return nullptr;
    }
}

EdidMap gatherEdidsWith(WmiTaskRunner runTask) {
    EdidMap map;
    bool ok = false;
    try {
        ok = runTask(&map);
    } catch (const std::system_error&) {
        ok = false;  // the task never ran
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok && !map.empty()) return map;

    OvLogger::get().print(2, "EDID not found using WMI, try to get from registry");
    try {
        readRegistryEdids(map);
    } catch (const std::bad_alloc&) {
        // What was stored stays; every handle of the pass is closed by now.
    }
    return map;
}

EdidMap gatherEdids() { return gatherEdidsWith(runOnPlatformThread); }
