// The gamma ramp of an X11 screen: its CRTC's ramp, resampled between the
// interface's 256 entries and the CRTC's own size (support/ramp_resample.h).
//
// Xwayland's outputs (named XWAYLAND0, XWAYLAND1, ...) offer a ramp that is
// never initialised and whose writes change nothing on screen: they have no
// ramp support.
#include <cstdint>
#include <string>
#include <vector>

#include "support/ramp_resample.h"
#include "x11/screen_x11.h"

namespace {

bool isXwaylandOutput(const std::string& name) { return name.rfind("XWAYLAND", 0) == 0; }

}  // namespace

bool OvScreenX11::supportsGraphicsCardGamma() {
    if (isXwaylandOutput(outputName)) return false;
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    std::uint16_t size = 0;
    return connection->api.randrGetCrtcGammaSize(connection->handle, crtc, &size) && size != 0;
}

bool OvScreenX11::getGraphicsCardGamma(double* red, double* green, double* blue) {
    if (isXwaylandOutput(outputName)) return false;
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    ov::platform::XRandrGamma gamma;
    if (!connection->api.randrGetCrtcGamma(connection->handle, crtc, gamma)) return false;
    const std::size_t size = gamma.red.size();
    if (size == 0 || gamma.green.size() != size || gamma.blue.size() != size) return false;
    ov::ramp::toInterface(gamma.red.data(), size, red);
    ov::ramp::toInterface(gamma.green.data(), size, green);
    ov::ramp::toInterface(gamma.blue.data(), size, blue);
    return true;
}

bool OvScreenX11::setGraphicsCardGamma(const double* red, const double* green, const double* blue) {
    if (isXwaylandOutput(outputName)) return false;
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    std::uint16_t size = 0;
    if (!connection->api.randrGetCrtcGammaSize(connection->handle, crtc, &size) || size == 0) return false;
    const std::vector<std::uint16_t> r = ov::ramp::fromInterface(red, size);
    const std::vector<std::uint16_t> g = ov::ramp::fromInterface(green, size);
    const std::vector<std::uint16_t> b = ov::ramp::fromInterface(blue, size);
    return connection->api.randrSetCrtcGamma(connection->handle, crtc, size, r.data(), g.data(), b.data());
}
