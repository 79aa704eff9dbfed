// The X11 screen record. Its profile and gamma operations live in the
// backend beside it (x11/profile_x11.cpp, x11/gamma_x11.cpp).
#include <string>
#include <utility>

#include "x11/screen_x11.h"

OvScreenX11::OvScreenX11(std::shared_ptr<OvX11Connection> connection_, ov::platform::XId output_,
                         ov::platform::XId crtc_, const std::string& outputName_, unsigned int index_,
                         const OvRect& bounds_, int colorDepth_, double refreshRate_, const OvScale& scale_,
                         int rotation_, OvEdid* edid_)
    : OvScreen(bounds_, colorDepth_, refreshRate_, scale_, rotation_, edid_),
      connection(std::move(connection_)),
      output(output_),
      crtc(crtc_),
      outputName(outputName_),
      index(index_) {}

OvScreenX11::~OvScreenX11() = default;

const char* OvScreenX11::getX11DisplayName() const { return outputName.c_str(); }

// A round trip, so that a server gone since the last request is noticed.
bool OvScreenX11::supportsProfile() {
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    ov::platform::XId atom = ov::platform::kXNone;
    return connection->api.internAtom(connection->handle, true, "_ICC_PROFILE", &atom);
}

std::string OvScreenX11::profileAtomName() const {
    return profileNumber == 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(profileNumber);
}
