// The graphics card's gamma ramp of a screen and the full scale of the
// system's ramp words.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "interface/gamma_ramp.h"
#include "platform/system.h"
#include "support/logger.h"
#include "support/scoped_handle.h"
#include "windows/color.h"
#include "windows/gamma_scale.h"
#include "windows/screen_win.h"

using ov::platform::Handle;
using ov::platform::kNullHandle;
using ov::platform::system;

namespace {

constexpr int kRampSize = ov::kGammaRampSize;
constexpr int kRampWords = 3 * kRampSize;

// The words are computed in doubles: evaluation in the x87's wider registers
// gives other words for products close to a half.
static_assert(FLT_EVAL_METHOD == 0, "gamma words need double arithmetic (SSE2 math on 32-bit x86)");

// M x v + 0.5 cut toward zero to a 32-bit signed integer, low 16 bits kept.
// NaN and values outside the int range give what the processor's
// truncating conversion gives, 0x80000000, whose low word is 0; a plain
// cast would be undefined there.
std::uint16_t rampWord(double scale, double value) {
    const double x = scale * value + 0.5;
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0;
    const auto integer = static_cast<std::int32_t>(x);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(integer) & 0xFFFFu);
}

}  // namespace

namespace ov::detail {
// -1.0 until the first ramp read or write fixes it for the process.
double gammaMaxValue = -1.0;
}  // namespace ov::detail

using ov::detail::gammaMaxValue;

double getGammaMaxValue() {
    if (gammaMaxValue >= 0.0) return gammaMaxValue;
    OvLogger& log = OvLogger::get();
    const Handle ntdll = system().loader->getModuleHandle("ntdll.dll");
    if (ntdll != kNullHandle) {
        auto rtlGetVersion =
            reinterpret_cast<ov::platform::RtlGetVersionFn>(system().loader->getProcAddress(ntdll, "RtlGetVersion"));
        if (rtlGetVersion) {
            ov::platform::OsVersionInfo info;
            std::memset(&info, 0, sizeof info);
            info.dwOSVersionInfoSize = sizeof info;
            if (rtlGetVersion(&info) == 0) {
                log.print(1, "Windows %d.%d build %d", static_cast<int>(info.dwMajorVersion),
                          static_cast<int>(info.dwMinorVersion), static_cast<int>(info.dwBuildNumber));
                if (ov::color::gammaFullScaleOfBuild(info.dwBuildNumber) == ov::color::kGammaFullScaleFullWords) {
                    log.write(1, "Max value of graphics card gamma is 65535");
                    gammaMaxValue = ov::color::kGammaFullScaleFullWords;
                    return gammaMaxValue;
                }
            }
        }
    }
    log.write(1, "Max value of graphics card gamma is 65280");
    gammaMaxValue = ov::color::kGammaFullScaleDefault;
    return gammaMaxValue;
}

bool OvScreenWin::supportsGraphicsCardGamma() {
    if (gammaChecked) return gammaSupported;
    gammaSupported = false;
    ov::platform::GdiApi& gdi = *system().gdi;
    const ov::DeviceContext dc(gdi, gdi.createDC(nullptr, deviceName.c_str(), nullptr, nullptr));
    if (dc) {
        std::uint16_t ramp[kRampWords] = {};
        // Writing back what was read proves the adapter takes ramps and
        // leaves the display as it was.
        if (gdi.getDeviceGammaRamp(dc.get(), ramp) != 0 && gdi.setDeviceGammaRamp(dc.get(), ramp) != 0)
            gammaSupported = true;
    }
    gammaChecked = true;
    return gammaSupported;
}

bool OvScreenWin::getGraphicsCardGamma(double* red, double* green, double* blue) {
    ov::platform::GdiApi& gdi = *system().gdi;
    const ov::DeviceContext dc(gdi, gdi.createDC(nullptr, deviceName.c_str(), nullptr, nullptr));
    if (!dc) return false;
    const double scale = getGammaMaxValue();
    std::uint16_t ramp[kRampWords] = {};
    if (gdi.getDeviceGammaRamp(dc.get(), ramp) == 0) return false;
    for (int i = 0; i < kRampSize; ++i) {
        red[i] = ramp[i] / scale;
        green[i] = ramp[kRampSize + i] / scale;
        blue[i] = ramp[2 * kRampSize + i] / scale;
    }
    return true;
}

bool OvScreenWin::setGraphicsCardGamma(const double* red, const double* green, const double* blue) {
    ov::platform::GdiApi& gdi = *system().gdi;
    const ov::DeviceContext dc(gdi, gdi.createDC(nullptr, deviceName.c_str(), nullptr, nullptr));
    if (!dc) return false;
    const double scale = getGammaMaxValue();
    std::uint16_t ramp[kRampWords] = {};
    for (int i = 0; i < kRampSize; ++i) {
        ramp[i] = rampWord(scale, red[i]);
        ramp[kRampSize + i] = rampWord(scale, green[i]);
        ramp[2 * kRampSize + i] = rampWord(scale, blue[i]);
    }
    return gdi.setDeviceGammaRamp(dc.get(), ramp) != 0;
}
