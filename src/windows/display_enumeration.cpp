// OvScreenManagerWin::update: the displays of the system become the screen
// list, in three steps that each have a function below: the walk over the
// adapters and their monitors (walkAdapters, readAdapter,
// addScreensOfAdapter), the EDID match of each active monitor (matchEdid)
// and the marking pass (markMirroringAndPrimary). The log texts and the
// order of the system calls are part of the behaviour: tests pin both.
//
// Running out of memory: the list is all or nothing. Each record is built
// whole before it is appended (the EDID copy is owned at every step, so it
// is freed if the record cannot be made), and when memory runs out anywhere
// in the run the records appended so far are destroyed as well, so the list
// is left empty; the EDID map is destroyed in any case. The exception then
// leaves update for the interface function, which answers 0. A partial list
// would carry wrong mirroring and primary marks, since those compare every
// screen with every other.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "windows/edid_sources.h"
#include "platform/system.h"
#include "windows/display_scale.h"
#include "windows/screen_win.h"
#include "support/logger.h"
#include "support/text.h"

namespace {

using ov::platform::DevMode;
using ov::platform::DisplayApi;
using ov::platform::DisplayDevice;

constexpr int kLogLevel = 2;

// A text field of a platform record, up to its first zero and never past the
// field's end, whether or not the system terminated it.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    const void* end = std::memchr(field, 0, N);
    return std::string(field, end ? static_cast<const char*>(end) - field : N);
}

int rotationOf(std::uint32_t orientation) {
    switch (orientation) {
        case 1: return 90;   // DMDO_90
        case 2: return 180;  // DMDO_180
        case 3: return 270;  // DMDO_270
        default: return 0;
    }
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The device instance path of a monitor from its interface path,
// \\?\DISPLAY#ABC1234#5&2a&0&UID4353#{guid} -> DISPLAY\ABC1234\5&2a&0&UID4353;
// empty when the path has not that shape.
std::string instancePathOf(std::string path) {
    static const std::string prefix = "\\\\?\\";
    if (!startsWith(path, prefix)) return std::string();
    path.erase(0, prefix.size());
    for (char& c : path)
        if (c == '#') c = '\\';
    const ov::StringList pieces = ov::splitString(path, "\\");
    if (pieces.size() < 3) return std::string();
    return pieces[0] + "\\" + pieces[1] + "\\" + pieces[2];
}

// The record of the management service for instance path K. Its keys are the
// instance path followed by "_" and an instance number; a key that merely
// begins with K may belong to another monitor (K ...UID1 is a prefix of
// ...UID10_0), so K must end at "_" or at the end of the key.
const EdidMap::value_type* findByInstancePath(const EdidMap& map, const std::string& k) {
    for (auto it = map.lower_bound(k); it != map.end() && startsWith(it->first, k); ++it) {
        if (it->first.size() == k.size() || it->first[k.size()] == '_') return &*it;
    }
    return nullptr;
}

std::unique_ptr<OvEdid> cloneOf(const OvEdid* record) {
    return std::unique_ptr<OvEdid>(record ? record->clone() : nullptr);
}

// ---- The walk: adapters, then the monitors of each --------------------------

// What the walk keeps of one adapter attached to the desktop.
struct Adapter {
    std::string name;
    OvRect bounds;
    int colorDepth;
    double refreshRate;
    OvScale scale;
    bool scaleFlag;  // display scaling is off: the pixel ratio is the system scale
    int rotation;
    MonitorIdList monitorIds;  // every monitor of the adapter, active or not; one list its screens share
};

// The adapter's current settings, scale and monitor identifiers; false when
// the system gives no current settings (the adapter is then left out).
bool readAdapter(DisplayApi& display, const std::string& name, DisplayDevice& device, Adapter& adapter) {
    DevMode mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = ov::platform::kDevModeSize;
    if (display.enumDisplaySettings(name.c_str(), ov::platform::kEnumCurrentSettings, mode) == 0) return false;

    adapter.name = name;
    adapter.colorDepth = static_cast<int>(mode.dmBitsPerPel);
    adapter.refreshRate = static_cast<double>(mode.dmDisplayFrequency);
    adapter.scaleFlag = false;
    adapter.scale = getScaleAtPoint(mode.dmPositionX, mode.dmPositionY, adapter.scaleFlag);
    adapter.bounds = OvRectMake(mode.dmPositionX, mode.dmPositionY, static_cast<int>(mode.dmPelsWidth),
                                static_cast<int>(mode.dmPelsHeight));
    adapter.rotation = rotationOf(mode.dmDisplayOrientation);
    std::vector<std::string> ids;
    for (std::uint32_t m = 0; display.enumDisplayDevices(name.c_str(), m, device, 0) != 0; ++m)
        ids.push_back(fieldText(device.DeviceID));
    adapter.monitorIds = MonitorIdList::shared(std::move(ids));
    return true;
}

// ---- The EDID match -----------------------------------------------------------

// The copy of the management service's record for monitor m of the adapter,
// found by the instance path in the monitor's interface name; null when
// there is none.
std::unique_ptr<OvEdid> edidFromManagementService(DisplayApi& display, const EdidMap& edids,
                                                  const std::string& adapterName, std::uint32_t m,
                                                  DisplayDevice& device, tolvane::Logger& log) {
    if (display.enumDisplayDevices(adapterName.c_str(), m, device, ov::platform::kEddGetDeviceInterfaceName) == 0)
        return nullptr;
    const std::string k = instancePathOf(fieldText(device.DeviceID));
    if (k.empty()) return nullptr;
    const auto* entry = findByInstancePath(edids, k);
    if (!entry) return nullptr;
    std::unique_ptr<OvEdid> edid = cloneOf(entry->second.get());
    if (edid)
        log.print(kLogLevel, "msg:EDID from WMI matches device id: %s, %s(%s)", k.c_str(), edid->productName.c_str(),
                  edid->serialNumber.c_str());
    return edid;
}

// The copy of the device registry's record for the monitor, found by the
// driver key at the end of its identifier (from its "{"); null when there
// is none. An identifier without "{" has no driver key.
std::unique_ptr<OvEdid> edidFromRegistry(const EdidMap& edids, const std::string& monitorId, tolvane::Logger& log) {
    const std::size_t brace = monitorId.find('{');
    if (brace == std::string::npos) return nullptr;
    const auto entry = edids.find(monitorId.substr(brace));
    if (entry == edids.end()) return nullptr;
    std::unique_ptr<OvEdid> edid = cloneOf(entry->second.get());
    if (edid)
        log.print(kLogLevel, "msg:EDID from registry matches device id: %s, %s(%s)", monitorId.c_str(),
                  edid->productName.c_str(), edid->serialNumber.c_str());
    return edid;
}

// The EDID copy for monitor m of the adapter: the management service's
// record first, else the registry's; null when neither matches.
std::unique_ptr<OvEdid> matchEdid(DisplayApi& display, const EdidMap& edids, const std::string& adapterName,
                                  std::uint32_t m, const std::string& monitorId, DisplayDevice& device,
                                  tolvane::Logger& log) {
    std::unique_ptr<OvEdid> edid = edidFromManagementService(display, edids, adapterName, m, device, log);
    return edid ? std::move(edid) : edidFromRegistry(edids, monitorId, log);
}

// ---- The screens of one adapter -------------------------------------------------

// Appends a record for one active monitor. Room comes first, so that
// appending cannot fail once the record exists; the record takes the EDID
// copy only once its memory is there (the allocation precedes the argument's
// evaluation), so the copy is freed if the record cannot be made.
void appendScreen(std::vector<OvScreen*>& screens, const Adapter& adapter, const std::string& monitorId,
                  const OvScale& pixelRatio, std::unique_ptr<OvEdid> edid) {
    if (screens.size() == screens.capacity()) screens.reserve(2 * screens.size() + 4);
    std::unique_ptr<OvScreen> screen(new OvScreenWin(adapter.name, monitorId, adapter.monitorIds, adapter.bounds,
                                                     adapter.colorDepth, adapter.refreshRate, adapter.scale,
                                                     pixelRatio, adapter.rotation, edid.release()));
    screens.push_back(screen.release());
}

// One screen for each active monitor of the adapter, in the system's order.
void addScreensOfAdapter(DisplayApi& display, const EdidMap& edids, const Adapter& adapter, DisplayDevice& device,
                         std::vector<OvScreen*>& screens, tolvane::Logger& log) {
    const char* adapterName = adapter.name.c_str();
    for (std::uint32_t m = 0; display.enumDisplayDevices(adapterName, m, device, 0) != 0; ++m) {
        const std::string monitorId = fieldText(device.DeviceID);
        log.print(kLogLevel, "msg:EnumDisplayDevices(%s) id: %s flags: 0x%x", adapterName, monitorId.c_str(),
                  static_cast<unsigned>(device.StateFlags));
        if ((device.StateFlags & ov::platform::kDisplayDeviceActive) == 0) continue;

        std::unique_ptr<OvEdid> edid = matchEdid(display, edids, adapter.name, m, monitorId, device, log);
        const OvScale pixelRatio = adapter.scaleFlag ? getSystemScale() : adapter.scale;
        log.print(kLogLevel, "Screen (%d, %d) %d x %d", adapter.bounds.x, adapter.bounds.y, adapter.bounds.width,
                  adapter.bounds.height);
        appendScreen(screens, adapter, monitorId, pixelRatio, std::move(edid));
    }
}

// The walk: every adapter as the system enumerates it; those attached to the
// desktop and with current settings give their screens.
void walkAdapters(DisplayApi& display, const EdidMap& edids, std::vector<OvScreen*>& screens, tolvane::Logger& log) {
    DisplayDevice device;
    std::memset(&device, 0, sizeof device);
    device.cb = sizeof device;

    for (std::uint32_t a = 0; display.enumDisplayDevices(nullptr, a, device, 0) != 0; ++a) {
        const std::string adapterName = fieldText(device.DeviceName);
        log.print(kLogLevel, "msg:EnumDisplayDevices() name: %s flags: 0x%x", adapterName.c_str(),
                  static_cast<unsigned>(device.StateFlags));
        if ((device.StateFlags & ov::platform::kDisplayDeviceAttachedToDesktop) == 0) continue;

        Adapter adapter;
        if (!readAdapter(display, adapterName, device, adapter)) continue;
        addScreensOfAdapter(display, edids, adapter, device, screens, log);
    }
}

}  // namespace

void OvScreenManagerWin::update() {
    try {
        tolvane::Logger& log = OvLogger::get();
        log.write(kLogLevel, "Screen update begin");
        clearScreens();

        EdidMap edids = gatherEdids();
        walkAdapters(*ov::platform::system().display, edids, screens, log);
        markMirroringAndPrimary(screens);
        edids.clear();
        log.print(kLogLevel, "Screen update end, %d screen(s) detected", static_cast<int>(screens.size()));
    } catch (...) {
        clearScreens();
        throw;
    }
}
