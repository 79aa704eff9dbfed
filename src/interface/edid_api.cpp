// The EDID functions of the interface: readers of a record's fields, making
// a record from the caller's bytes and releasing it. Every one catches
// everything and answers its zero value, so no exception reaches the caller.
#include <algorithm>
#include <cstring>
#include <memory>

#include "edid/edid.h"
#include "orvel2.h"
#include "screen/screen_manager.h"

namespace {

const OvEdid* edidOf(OvEdidRef handle) { return reinterpret_cast<const OvEdid*>(handle); }

// The record that a screen of the current list owns, if the handle is one.
bool belongsToCurrentScreen(OvEdidRef handle) {
    const OvScreenManager* manager = screenManagerPointer();
    if (!manager) return false;
    for (const OvScreen* screen : manager->screens)
        if (screen && reinterpret_cast<OvEdidRef>(screen->edid) == handle) return true;
    return false;
}

// Runs read on the record, or answers zero for a null handle or a failure.
template <typename T, typename Read>
T readField(OvEdidRef handle, T zero, Read read) noexcept {
    try {
        const OvEdid* edid = edidOf(handle);
        return edid ? read(*edid) : zero;
    } catch (...) {
        return zero;
    }
}

}  // namespace

extern "C" {

OV_API int OV_CALL OvIsEdidQuellinMonitor(OvEdidRef edid) {
    return readField(edid, 0, [](const OvEdid& e) {
        const std::string& m = e.manufacturer;
        return (m == "QLA" || m == "QLB" || m == "QLC" || m == "QLD") ? 1 : 0;
    });
}

OV_API int OV_CALL OvGetEdidManufacturerId(OvEdidRef edid) {
    return readField(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.manufacturerId); });
}

OV_API int OV_CALL OvGetEdidProductId(OvEdidRef edid) {
    return readField(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.productId); });
}

OV_API uint32_t OV_CALL OvGetEdidSerialId(OvEdidRef edid) {
    return readField(edid, std::uint32_t{0}, [](const OvEdid& e) { return e.serialId; });
}

OV_API const char* OV_CALL OvGetEdidManufacturer(OvEdidRef edid) {
    return readField(edid, static_cast<const char*>(nullptr), [](const OvEdid& e) { return e.manufacturer.c_str(); });
}

OV_API const char* OV_CALL OvGetEdidProductName(OvEdidRef edid) {
    return readField(edid, static_cast<const char*>(nullptr), [](const OvEdid& e) { return e.productName.c_str(); });
}

OV_API const char* OV_CALL OvGetEdidSerialNumber(OvEdidRef edid) {
    return readField(edid, static_cast<const char*>(nullptr), [](const OvEdid& e) { return e.serialNumber.c_str(); });
}

OV_API OvSize OV_CALL OvGetEdidPreferredResolution(OvEdidRef edid) {
    return readField(edid, OvSize{0, 0}, [](const OvEdid& e) { return e.preferredResolution; });
}

OV_API OvChromaticity OV_CALL OvGetEdidChromaticity(OvEdidRef edid) {
    return readField(edid, OvChromaticity{}, [](const OvEdid& e) { return e.chromaticity; });
}

OV_API OvScreenSize OV_CALL OvGetEdidScreenSize(OvEdidRef edid) {
    return readField(edid, OvScreenSize{0.0, 0.0}, [](const OvEdid& e) { return e.screenSize; });
}

OV_API OvManufactureYear OV_CALL OvGetEdidManufactureYear(OvEdidRef edid) {
    return readField(edid, OvManufactureYear{0, 0, 0}, [](const OvEdid& e) { return e.manufactureYear; });
}

OV_API int OV_CALL OvGetEdidByteSize(OvEdidRef edid) {
    return readField(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.bytes.size()); });
}

OV_API int OV_CALL OvGetEdidByteData(OvEdidRef edid, void* buffer, unsigned int size) {
    if (!buffer || size == 0) return 0;
    return readField(edid, 0, [&](const OvEdid& e) {
        const std::size_t n = std::min<std::size_t>(size, e.bytes.size());
        if (n > 0) std::memcpy(buffer, e.bytes.data(), n);
        return static_cast<int>(n);
    });
}

OV_API OvEdidRef OV_CALL OvCreateEdidFromBytes(const void* data, int length) {
    // A negative length is no valid call; it is refused like a length of 0.
    if (!data || length <= 0) return nullptr;
    try {
        // The record copies the bytes it parses, so nothing refers to the
        // caller's memory afterwards and no copy of our own is needed.
        return reinterpret_cast<OvEdidRef>(
            parseEdid(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
    } catch (...) {
        return nullptr;
    }
}

OV_API void OV_CALL OvReleaseEdid(OvEdidRef edid) {
    try {
        if (!edid || belongsToCurrentScreen(edid)) return;
        delete reinterpret_cast<OvEdid*>(edid);
    } catch (...) {
    }
}

}  // extern "C"
