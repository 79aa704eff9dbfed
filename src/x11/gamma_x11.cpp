// The gamma ramp of an X11 screen: its CRTC's ramp, resampled between the
// interface's 256 entries and the CRTC's own size (linearly), at full scale
// 65535. Values outside 0 .. 1 are clamped, NaN counts as 0.
//
// Xwayland's outputs (named XWAYLAND0, XWAYLAND1, ...) offer a ramp that is
// never initialised and whose writes change nothing on screen: they have no
// ramp support.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/gamma_ramp.h"
#include "x11/screen_x11.h"

namespace {

constexpr int kRampSize = ov::kGammaRampSize;
constexpr double kFullScale = 65535.0;

// The value at position `at` (0 .. size-1) of a list, linear between entries.
template <typename Value>
double interpolate(const Value* values, std::size_t size, double at) {
    if (size == 1) return static_cast<double>(values[0]);
    const auto low = static_cast<std::size_t>(std::floor(at));
    if (low + 1 >= size) return static_cast<double>(values[size - 1]);
    const double fraction = at - static_cast<double>(low);
    // On an entry exactly, its neighbour does not count (not even a NaN).
    if (fraction == 0.0) return static_cast<double>(values[low]);
    return static_cast<double>(values[low]) * (1.0 - fraction) + static_cast<double>(values[low + 1]) * fraction;
}

// Outside 0 .. 1 is clamped; NaN gives 0.
std::uint16_t toWord(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return 0xFFFF;
    return static_cast<std::uint16_t>(std::lround(value * kFullScale));
}

// size entries resampled from 256 values.
std::vector<std::uint16_t> fromInterface(const double* values, std::size_t size) {
    std::vector<std::uint16_t> words(size);
    for (std::size_t j = 0; j < size; ++j) {
        const double at = size == 1 ? 0.0 : static_cast<double>(j) * (kRampSize - 1) / static_cast<double>(size - 1);
        words[j] = toWord(interpolate(values, kRampSize, at));
    }
    return words;
}

void toInterface(const std::vector<std::uint16_t>& words, double* values) {
    const std::size_t size = words.size();
    for (int i = 0; i < kRampSize; ++i) {
        const double at = static_cast<double>(i) * static_cast<double>(size - 1) / (kRampSize - 1);
        values[i] = interpolate(words.data(), size, at) / kFullScale;
    }
}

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
    toInterface(gamma.red, red);
    toInterface(gamma.green, green);
    toInterface(gamma.blue, blue);
    return true;
}

bool OvScreenX11::setGraphicsCardGamma(const double* red, const double* green, const double* blue) {
    if (isXwaylandOutput(outputName)) return false;
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    std::uint16_t size = 0;
    if (!connection->api.randrGetCrtcGammaSize(connection->handle, crtc, &size) || size == 0) return false;
    const std::vector<std::uint16_t> r = fromInterface(red, size);
    const std::vector<std::uint16_t> g = fromInterface(green, size);
    const std::vector<std::uint16_t> b = fromInterface(blue, size);
    return connection->api.randrSetCrtcGamma(connection->handle, crtc, size, r.data(), g.data(), b.data());
}
