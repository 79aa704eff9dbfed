// The screen record base: the neutral answer for everything a backend does
// not know.
#include "screen/screen.h"

// Takes ownership of edid_, which may be null; handing one OvEdid to two records would free it
// twice.
OvScreen::OvScreen(const OvRect& bounds_, int colorDepth_, double refreshRate_, const OvScale& scale_, int rotation_,
                   OvEdid* edid_)
    : bounds(bounds_), colorDepth(colorDepth_), refreshRate(refreshRate_), scale(scale_), rotation(rotation_),
      edid(edid_) {}

OvScreen::~OvScreen() { delete edid; }

// The size comes straight from the bounds, with scale not applied.
OvSize OvScreen::getRenderingSize() const { return OvSize{bounds.width, bounds.height}; }
// Returns a reference into the record, so it must not outlive the record.
const OvScale& OvScreen::getPixelRatio() const { return scale; }
const char* OvScreen::getWindowsDeviceName() const { return nullptr; }
const char* OvScreen::getWindowsDeviceId() const { return nullptr; }
const char* OvScreen::getX11DisplayName() const { return nullptr; }
bool OvScreen::supportsProfile() { return false; }
// The empty string means no profile here; no error is raised.
std::string OvScreen::getProfile() { return std::string(); }
bool OvScreen::setProfile(const char*) { return false; }
const char* OvScreen::profileSource() { return nullptr; }
bool OvScreen::supportsGraphicsCardGamma() { return false; }
// The arrays stay unwritten, so a caller must check the result before reading them.
bool OvScreen::getGraphicsCardGamma(double*, double*, double*) { return false; }
bool OvScreen::setGraphicsCardGamma(const double*, const double*, const double*) { return false; }
