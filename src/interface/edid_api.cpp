// The EDID functions of the interface.
#include "edid/edid.h"
#include "orvel2.h"

extern "C" {

OV_API int OV_CALL OvIsEdidQuellinMonitor(OvEdidRef) { return 0; }
OV_API int OV_CALL OvGetEdidManufacturerId(OvEdidRef) { return 0; }
OV_API int OV_CALL OvGetEdidProductId(OvEdidRef) { return 0; }
OV_API uint32_t OV_CALL OvGetEdidSerialId(OvEdidRef) { return 0; }
OV_API const char* OV_CALL OvGetEdidManufacturer(OvEdidRef) { return nullptr; }
OV_API const char* OV_CALL OvGetEdidProductName(OvEdidRef) { return nullptr; }
OV_API const char* OV_CALL OvGetEdidSerialNumber(OvEdidRef) { return nullptr; }
OV_API OvSize OV_CALL OvGetEdidPreferredResolution(OvEdidRef) { return OvSize{0, 0}; }
OV_API OvChromaticity OV_CALL OvGetEdidChromaticity(OvEdidRef) { return OvChromaticity{}; }
OV_API OvScreenSize OV_CALL OvGetEdidScreenSize(OvEdidRef) { return OvScreenSize{0.0, 0.0}; }
OV_API OvManufactureYear OV_CALL OvGetEdidManufactureYear(OvEdidRef) { return OvManufactureYear{0, 0, 0}; }
OV_API int OV_CALL OvGetEdidByteSize(OvEdidRef) { return 0; }
OV_API int OV_CALL OvGetEdidByteData(OvEdidRef, void*, unsigned int) { return 0; }
OV_API OvEdidRef OV_CALL OvCreateEdidFromBytes(const void*, int) { return nullptr; }
OV_API void OV_CALL OvReleaseEdid(OvEdidRef) {}

}  // extern "C"
