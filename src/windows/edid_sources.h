// Where EDIDs come from: the management service (WMI) and the device
// registry, gathered into one map per display enumeration.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "edid/edid.h"
#include "platform/system.h"

// Owned records by key, in ascending byte order of the keys.
using EdidMap = std::map<std::string, std::unique_ptr<OvEdid>>;

// Reads every monitor's EDID blocks from the management service into map,
// keyed by instance name. True when the instances were walked to the end.
bool readWmiEdids(EdidMap* map);

// The parsed "EDID" value of one device of a device information set, or null.
OvEdid* readRegistryEdid(ov::platform::Handle set, ov::platform::DevInfoData& device);
// The registry key of a monitor device's parameters, below
// HKEY_LOCAL_MACHINE, which holds its "EDID" value.
std::string deviceParametersPath(const std::string& instanceId);

// The EDIDs of the machine: from the management service, run as a task on a
// thread of the platform layer (system().thread) that the caller waits for,
// else (failure or nothing found) from the registry.
EdidMap gatherEdids();

// gatherEdids with the start of the management-service task and the wait for
// it left to runTask (gatherEdids passes one on the platform's thread). A runTask
// that throws std::system_error, as a task that cannot be started does,
// counts as a task that returned false.
using WmiTaskRunner = bool (*)(EdidMap* map);
EdidMap gatherEdidsWith(WmiTaskRunner runTask);
