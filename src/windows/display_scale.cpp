/*
 * Turns monitor or system DPI into scale factors, trying its sources in order and returning at the
 * first usable answer. The per-monitor query goes through the shared Shcore instance, so asking
 * for a scale may load that module. When that yields nothing, a registry value of 0 gives 1.0 with
 * flag set; otherwise the device context's DPI decides.
 */
#include "windows/display_scale.h"

#include "platform/system.h"
#include "windows/dynamic_library.h"
#include "support/scoped_handle.h"

namespace {
constexpr double kReferenceDpi = 96.0;
constexpr double kNoAnswer = -1.0;
}  // namespace

OvScale getScaleAtPoint(int x, int y, bool& flag) {
    namespace p = ov::platform;
    const p::System& sys = p::system();
    flag = false;
    // Negative marks "no answer yet", which a DPI reading cannot produce; 144 DPI replaces it with
    // 144 / 96 = 1.5.
    OvScale result{kNoAnswer, kNoAnswer};

    const p::Handle monitor = sys.dpi->monitorFromPoint(x, y, p::kMonitorDefaultToNearest);
    if (monitor != p::kNullHandle && OvDllShcore::get().ready) {
        OvDllShcore& shcore = OvDllShcore::get();
        if (shcore.GetDpiForMonitor) {
            std::uint32_t dpiX = 0;
            std::uint32_t dpiY = 0;
            // A zero DPI reported as success is no answer: it would make a zero scale.
            if (shcore.GetDpiForMonitor(reinterpret_cast<void*>(monitor), p::kMdtEffectiveDpi, &dpiX, &dpiY) ==
                    p::kSOk &&
                dpiX != 0 && dpiY != 0)
                result = OvScale{static_cast<double>(dpiX) / kReferenceDpi, static_cast<double>(dpiY) / kReferenceDpi};
        }
    }
    if (!(result.x < 0) && !(result.y < 0)) return result;

    std::uint32_t useDpiScaling = 0;
    std::uint32_t size = sizeof(useDpiScaling);
    // A missing or non-DWORD value fails the read and falls through to the system scale, so flag
    // is set only for an explicit 0.
    if (sys.registry->getValue(p::kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling",
                               p::kRrfRtDword, nullptr, &useDpiScaling, &size) == p::kErrorSuccess &&
        useDpiScaling == 0) {
        flag = true;
        return OvScale{1.0, 1.0};
    }
    return getSystemScale();
}

OvScale getSystemScale() {
    namespace p = ov::platform;
    p::DpiApi& dpi = *p::system().dpi;
    const ov::ScreenContext dc(dpi, dpi.getDC(p::kNullHandle));
    if (!dc) return OvScale{1.0, 1.0};
    const int x = dpi.getDeviceCaps(dc.get(), p::kLogPixelsX);
    const int y = dpi.getDeviceCaps(dc.get(), p::kLogPixelsY);
    // GetDeviceCaps answers 0 when it fails; a zero or negative scale is never right.
    return OvScale{x > 0 ? x / kReferenceDpi : 1.0, y > 0 ? y / kReferenceDpi : 1.0};
}
