// Display profiles through colord, the system colour service on the D-Bus
// system bus, where the desktops (their settings daemons or compositors)
// keep each display's profiles and from which they load its calibration.
//
// A display is found as those daemons register it: the device whose
// metadata "XRANDR_name" is the output's name, else the device whose id is
// deviceId(). The library never creates devices.
//
// Each operation opens its own connection to the bus and gives the whole
// operation kDeadlineMs: a bus or colord that does not answer within that
// time, goes away or refuses a call fails the operation with a logged
// reason (kFailed). No bus, no colord on it, or no device for the display
// is kNone: colord has no say, and the caller's own store answers.
#pragma once

#include <string>

class OvEdid;

namespace ov::colord {

// The time one operation may take, all its calls together, in milliseconds.
inline constexpr int kDeadlineMs = 2000;

// A display as the settings daemons know it.
struct Display {
    std::string outputName;        // the output's connector name ("DP-1", "DUMMY0")
    const OvEdid* edid = nullptr;  // may be null
};

enum class Reach {
    kNone,    // no bus, no colord, or no device for the display
    kDevice,  // colord answered for the display's device
    kFailed,  // the bus or colord did not answer in time, went away or refused (logged)
};

// Whether colord holds a device for the display.
Reach findDevice(const Display& display);

// The file of the device's default profile; path is empty when the device
// has no profile (and always unless kDevice).
Reach defaultProfile(const Display& display, std::string& path);

// A path: the profile that colord knows by these bytes (its id "icc-" and
// their MD5, as the desktops name profiles) or by this file, else the file
// imported (scope "normal": it lasts while colord runs; the device's
// association is kept by colord across restarts), then added to the device
// and made its default. A file that is no ICC profile fails the operation
// before colord is changed. Null: the default profile's association with
// the device removed (the next profile, if any, becomes the default).
Reach setDefaultProfile(const Display& display, const char* path);

// The id that the settings daemons give a display's device: "xrandr", then
// "-" and each of the EDID's manufacturer id, monitor name and serial (its
// text, else its number in decimal when not 0) that it has; without an EDID, or with
// none of the three, "xrandr-" and the output's name.
std::string deviceId(const Display& display);

}  // namespace ov::colord
