// The EDID functions of the interface: readers of a record's fields, making
// a record from the caller's bytes and releasing it, each through the guard
// of interface/guard.h.
#include <algorithm>
#include <cstring>
#include <memory>

#include "edid/edid.h"
#include "interface/guard.h"
#include "orvel2.h"
#include "screen/screen_manager.h"

namespace {

using ov::api::edidOf;
using ov::api::guarded;
using ov::api::withEdid;

// The record that a screen of the current list owns, if the handle is one.
bool belongsToCurrentScreen(OvEdidRef handle) {
    const OvScreenManager* manager = screenManagerPointer();
    if (!manager) return false;
    for (const OvScreen* screen : manager->screens)
        if (screen && ov::api::handleOf(screen->edid) == handle) return true;
    return false;
}

}  // namespace

extern "C" {

OV_API int OV_CALL OvIsEdidQuellinMonitor(OvEdidRef edid) {
    return withEdid(edid, 0, [](const OvEdid& e) {
        // QLA, QLB, QLC or QLD, exactly.
        const EdidText& m = e.manufacturer;
        return (m.size() == 3 && m[0] == 'Q' && m[1] == 'L' && m[2] >= 'A' && m[2] <= 'D') ? 1 : 0;
    });
}

OV_API int OV_CALL OvGetEdidManufacturerId(OvEdidRef edid) {
    return withEdid(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.manufacturerId); });
}

OV_API int OV_CALL OvGetEdidProductId(OvEdidRef edid) {
    return withEdid(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.productId); });
}

OV_API uint32_t OV_CALL OvGetEdidSerialId(OvEdidRef edid) {
    return withEdid(edid, std::uint32_t{0}, [](const OvEdid& e) { return e.serialId; });
}

OV_API const char* OV_CALL OvGetEdidManufacturer(OvEdidRef edid) {
    return withEdid<const char*>(edid, nullptr, [](const OvEdid& e) { return e.manufacturer.c_str(); });
}

OV_API const char* OV_CALL OvGetEdidProductName(OvEdidRef edid) {
    return withEdid<const char*>(edid, nullptr, [](const OvEdid& e) { return e.productName.c_str(); });
}

OV_API const char* OV_CALL OvGetEdidSerialNumber(OvEdidRef edid) {
    return withEdid<const char*>(edid, nullptr, [](const OvEdid& e) { return e.serialNumber.c_str(); });
}

OV_API OvSize OV_CALL OvGetEdidPreferredResolution(OvEdidRef edid) {
    return withEdid(edid, OvSize{0, 0}, [](const OvEdid& e) { return e.preferredResolution; });
}

OV_API OvChromaticity OV_CALL OvGetEdidChromaticity(OvEdidRef edid) {
    return withEdid(edid, OvChromaticity{}, [](const OvEdid& e) { return e.chromaticity; });
}

OV_API OvScreenSize OV_CALL OvGetEdidScreenSize(OvEdidRef edid) {
    return withEdid(edid, OvScreenSize{0.0, 0.0}, [](const OvEdid& e) { return e.screenSize; });
}

OV_API OvManufactureYear OV_CALL OvGetEdidManufactureYear(OvEdidRef edid) {
    return withEdid(edid, OvManufactureYear{0, 0, 0}, [](const OvEdid& e) { return e.manufactureYear; });
}

OV_API int OV_CALL OvGetEdidByteSize(OvEdidRef edid) {
    return withEdid(edid, 0, [](const OvEdid& e) { return static_cast<int>(e.bytes.size()); });
}

OV_API int OV_CALL OvGetEdidByteData(OvEdidRef edid, void* buffer, unsigned int size) {
    if (!buffer || size == 0) return 0;
    return withEdid(edid, 0, [&](const OvEdid& e) {
        const std::size_t n = std::min<std::size_t>(size, e.bytes.size());
        if (n > 0) std::memcpy(buffer, e.bytes.data(), n);
        return static_cast<int>(n);
    });
}

OV_API OvEdidRef OV_CALL OvCreateEdidFromBytes(const void* data, int length) {
    // A negative length is no valid call; it is refused like a length of 0.
    if (!data || length <= 0) return nullptr;
    // The record copies the bytes it parses, so nothing refers to the
    // caller's memory afterwards and no copy of our own is needed.
    return guarded<OvEdidRef>(nullptr, [&] {
        return ov::api::handleOf(
            parseEdid(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
    });
}

OV_API void OV_CALL OvReleaseEdid(OvEdidRef edid) {
    guarded([&] {
        if (!edid || belongsToCurrentScreen(edid)) return;
        delete edidOf(edid);
    });
}

}  // extern "C"
