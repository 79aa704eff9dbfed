// The profiles of Wayland screens: colord's, where it holds a device for the
// output's connector (or its EDID); without colord, or without a device, a
// Wayland screen has no profile support.
#include "colord/colord_profiles.h"
#include "wayland/screen_wayland.h"

namespace {

ov::colord::Display colordDisplay(const OvScreenWayland& screen) {
    return ov::colord::Display{screen.connectorName, screen.edid};
}

}  // namespace

bool OvScreenWayland::supportsProfile() {
    return ov::colord::findDevice(colordDisplay(*this)) == ov::colord::Reach::kDevice;
}

const char* OvScreenWayland::profileSource() {
    return ov::colord::findDevice(colordDisplay(*this)) == ov::colord::Reach::kNone ? nullptr : "colord";
}

std::string OvScreenWayland::getProfile() {
    std::string path;
    ov::colord::defaultProfile(colordDisplay(*this), path);
    return path;
}

bool OvScreenWayland::setProfile(const char* profilePath) {
    return ov::colord::setDefaultProfile(colordDisplay(*this), profilePath) == ov::colord::Reach::kDevice;
}
