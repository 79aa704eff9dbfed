// The Windows screen record. Its profile and gamma operations live beside
// it (windows/profile.cpp, windows/gamma.cpp).
#include "windows/screen_win.h"

// The base takes the EDID record first, so that a copy failing below still
// destroys it with the base part.
OvScreenWin::OvScreenWin(const std::string& deviceName_, const std::string& deviceId_,
                         const MonitorIdList& monitorIds_, const OvRect& bounds_, int colorDepth_,
                         double refreshRate_, const OvScale& scale_, const OvScale& pixelRatio_, int rotation_,
                         OvEdid* edid_)
    : OvScreen(bounds_, colorDepth_, refreshRate_, scale_, rotation_, edid_),
      deviceName(deviceName_),
      deviceId(deviceId_),
      monitorIds(monitorIds_),
      pixelRatio(pixelRatio_) {}

const OvScale& OvScreenWin::getPixelRatio() const { return pixelRatio; }
const char* OvScreenWin::getWindowsDeviceName() const { return deviceName.c_str(); }
const char* OvScreenWin::getWindowsDeviceId() const { return deviceId.c_str(); }
bool OvScreenWin::supportsProfile() { return true; }
