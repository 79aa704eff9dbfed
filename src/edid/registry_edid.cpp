/*
 * Supplies no EDID: the device lookup returns null, the map is empty.
 */
#include "edid/edid_sources.h"

OvEdid* readRegistryEdid(ov::platform::Handle set, ov::platform::DevInfoData& device) {
    (void)set;
    (void)device;
    return nullptr;
}

EdidMap gatherEdids() {
    return EdidMap{};
}
