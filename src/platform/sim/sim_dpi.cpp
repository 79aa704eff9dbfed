/*
 * Finds monitors by desktop point and answers DPI queries from values set beforehand. A monitor
 * handle is computed from the adapter's position in the display area's list, so no handle table is
 * kept and the same arithmetic turns it back. A caller takes a handle from monitorFromPoint to
 * getDpiForMonitor, which maps it to an adapter and looks up the DPI by device name.
 */
#include "platform/sim/sim_dpi.h"

#include <limits>

namespace ov::sim {

using namespace platform;

namespace {
constexpr Handle kMonitorBase = 0x0D000000;
constexpr std::uint32_t kMonitorDefaultToNull = 0;
constexpr std::uint32_t kMonitorDefaultToPrimary = 1;
constexpr std::uint32_t kPrimaryDevice = 4;

bool attached(const SimAdapter& a) { return (a.stateFlags & kDisplayDeviceAttachedToDesktop) != 0; }

// Squared distance from the point to the adapter's desktop rectangle.
long double distance2(const SimAdapter& a, std::int32_t x, std::int32_t y) {
    // Widened before adding, because a signed position plus an unsigned width would wrap in 32
    // bits. The edges are inclusive: x = 0 and width 1920 give right = 1919, so a point at 1920 is
    // already 1 away.
    const long double left = a.x, top = a.y;
    const long double right = left + a.width - 1, bottom = top + a.height - 1;
    long double dx = 0, dy = 0;
    if (x < left) dx = left - x;
    else if (x > right) dx = x - right;
    if (y < top) dy = top - y;
    else if (y > bottom) dy = y - bottom;
    return dx * dx + dy * dy;
}
}  // namespace

// Index 0 gives 0x0D000010 and index 1 gives 0x0D000020. The handle follows the position, so
// reordering the adapters changes which one it names.
Handle SimDpi::monitorHandle(std::size_t adapterIndex) { return kMonitorBase + 0x10 * (adapterIndex + 1); }

int SimDpi::adapterIndexOf(Handle monitor) const {
    // The base itself is refused, since 0 / 0x10 - 1 would wrap below index 0.
    if (monitor <= kMonitorBase || (monitor - kMonitorBase) % 0x10 != 0) return -1;
    const std::size_t index = (monitor - kMonitorBase) / 0x10 - 1;
    if (index >= display_.adapters.size() || !attached(display_.adapters[index])) return -1;
    return static_cast<int>(index);
}

Handle SimDpi::monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) {
    if (core_.enter("MonitorFromPoint", joinArgs({describeNumber(x), describeNumber(y), describeNumber(flags)})))
        return kNullHandle;
    const auto& adapters = display_.adapters;
    int nearest = -1;
    long double best = std::numeric_limits<long double>::max();
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!attached(adapters[i])) continue;
        const long double d = distance2(adapters[i], x, y);
        // A hit returns before flags matter; where rectangles overlap, the earlier adapter wins.
        if (d == 0) return monitorHandle(i);
        // Strictly less, so the earlier adapter keeps a tie.
        if (d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    if (flags == kMonitorDefaultToNull) return kNullHandle;
    // Without an attached primary adapter this falls through to the nearest one, and to null when
    // nothing is attached.
    if (flags == kMonitorDefaultToPrimary) {
        for (std::size_t i = 0; i < adapters.size(); ++i)
            if (attached(adapters[i]) && (adapters[i].stateFlags & kPrimaryDevice)) return monitorHandle(i);
    }
    return nearest < 0 ? kNullHandle : monitorHandle(static_cast<std::size_t>(nearest));
}

Handle SimDpi::getDC(Handle window) {
    if (core_.enter("GetDC", describeHandle(window))) return kNullHandle;
    return core_.openHandle(kind::dc);
}

int SimDpi::getDeviceCaps(Handle dc, int index) {
    if (core_.enter("GetDeviceCaps", joinArgs({describeHandle(dc), describeNumber(index)}))) return 0;
    if (!core_.isOpen(dc, kind::dc)) return 0;
    if (index == kLogPixelsX) return systemX_;
    if (index == kLogPixelsY) return systemY_;
    return 0;
}

int SimDpi::releaseDC(Handle window, Handle dc) {
    if (core_.enter("ReleaseDC", joinArgs({describeHandle(window), describeHandle(dc)}))) return 0;
    return core_.closeHandle(dc, kind::dc) ? 1 : 0;
}

HResult SimDpi::getDpiForMonitor(void* monitor, int dpiType, std::uint32_t* dpiX, std::uint32_t* dpiY) {
    const auto h = reinterpret_cast<Handle>(monitor);
    if (core_.enter("GetDpiForMonitor", joinArgs({describeHandle(h), describeNumber(dpiType),
                                                  describe(static_cast<const void*>(dpiX)),
                                                  describe(static_cast<const void*>(dpiY))})))
        return kEFail;
    // Any mode but present fails here, so a function pointer fetched before the mode changed stops
    // answering as well.
    if (shcore != ShcoreMode::present) return kEFail;
    // The type is checked for range only; types 0, 1 and 2 get the same answer. Both outputs stay
    // unwritten on failure.
    if (!dpiX || !dpiY || dpiType < 0 || dpiType > 2) return kEInvalidArg;
    const int index = adapterIndexOf(h);
    if (index < 0) return kEInvalidArg;
    auto it = monitorDpi_.find(display_.adapters[static_cast<std::size_t>(index)].deviceName);
    if (it == monitorDpi_.end()) {
        *dpiX = static_cast<std::uint32_t>(systemX_);
        *dpiY = static_cast<std::uint32_t>(systemY_);
    } else {
        *dpiX = it->second.x;
        *dpiY = it->second.y;
    }
    return kSOk;
}

void SimDpi::setMonitorDpi(const std::string& adapterName, std::uint32_t x, std::uint32_t y) {
    // Keyed by name, so a value may be set before its adapter exists and stays with it when the
    // list is reordered.
    monitorDpi_[adapterName] = SimDpiValue{x, y};
}

void SimDpi::setSystemDpi(int x, int y) {
    systemX_ = x;
    systemY_ = y;
}

}  // namespace ov::sim
