// OvScreenManagerWin::update: the displays of the system become the screen
// list.
//
// Running out of memory: the list is all or nothing. Each record is built
// whole before it is appended (the EDID copy is owned at every step, so it
// is freed if the record cannot be made), and when memory runs out anywhere
// in the run the records appended so far are destroyed as well, so the list
// is left empty; the EDID map is destroyed in any case. The exception then
// leaves update for the interface function, which answers 0. A partial list
// would carry wrong mirroring and primary marks, since those compare every
// screen with every other.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edid/edid_sources.h"
#include "platform/system.h"
#include "screen/display_scale.h"
#include "screen/screen_manager.h"
#include "support/logger.h"
#include "support/text.h"

namespace {

using ov::platform::DevMode;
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

}  // namespace

void OvScreenManagerWin::update() {
    try {
        tolvane::Logger& log = OvLogger::get();
        log.write(kLogLevel, "Screen update begin");
        clearScreens();

        EdidMap edids = gatherEdids();
        ov::platform::DisplayApi& display = *ov::platform::system().display;

        DisplayDevice device;
        std::memset(&device, 0, sizeof device);
        device.cb = sizeof device;

        for (std::uint32_t a = 0; display.enumDisplayDevices(nullptr, a, device, 0) != 0; ++a) {
            const std::string adapterName = fieldText(device.DeviceName);
            log.print(kLogLevel, "msg:EnumDisplayDevices() name: %s flags: 0x%x", adapterName.c_str(),
                      static_cast<unsigned>(device.StateFlags));
            if ((device.StateFlags & ov::platform::kDisplayDeviceAttachedToDesktop) == 0) continue;

            DevMode mode;
            std::memset(&mode, 0, sizeof mode);
            mode.dmSize = ov::platform::kDevModeSize;
            if (display.enumDisplaySettings(adapterName.c_str(), ov::platform::kEnumCurrentSettings, mode) == 0)
                continue;

            const int colorDepth = static_cast<int>(mode.dmBitsPerPel);
            const double refreshRate = static_cast<double>(mode.dmDisplayFrequency);
            bool scaleFlag = false;
            const OvScale scale = getScaleAtPoint(mode.dmPositionX, mode.dmPositionY, scaleFlag);
            const OvRect bounds = OvRectMake(mode.dmPositionX, mode.dmPositionY, static_cast<int>(mode.dmPelsWidth),
                                             static_cast<int>(mode.dmPelsHeight));
            const int rotation = rotationOf(mode.dmDisplayOrientation);

            std::vector<std::string> monitorIds;
            for (std::uint32_t m = 0; display.enumDisplayDevices(adapterName.c_str(), m, device, 0) != 0; ++m)
                monitorIds.push_back(fieldText(device.DeviceID));

            for (std::uint32_t m = 0; display.enumDisplayDevices(adapterName.c_str(), m, device, 0) != 0; ++m) {
                const std::string monitorId = fieldText(device.DeviceID);
                log.print(kLogLevel, "msg:EnumDisplayDevices(%s) id: %s flags: 0x%x", adapterName.c_str(),
                          monitorId.c_str(), static_cast<unsigned>(device.StateFlags));
                if ((device.StateFlags & ov::platform::kDisplayDeviceActive) == 0) continue;

                std::unique_ptr<OvEdid> edid;
                if (display.enumDisplayDevices(adapterName.c_str(), m, device,
                                               ov::platform::kEddGetDeviceInterfaceName) != 0) {
                    const std::string k = instancePathOf(fieldText(device.DeviceID));
                    if (!k.empty()) {
                        if (const auto* entry = findByInstancePath(edids, k)) {
                            edid = cloneOf(entry->second.get());
                            if (edid)
                                log.print(kLogLevel, "msg:EDID from WMI matches device id: %s, %s(%s)", k.c_str(),
                                          edid->productName.c_str(), edid->serialNumber.c_str());
                        }
                    }
                }
                if (!edid) {
                    // An identifier without "{" has no driver key.
                    const std::size_t brace = monitorId.find('{');
                    if (brace != std::string::npos) {
                        const auto entry = edids.find(monitorId.substr(brace));
                        if (entry != edids.end()) {
                            edid = cloneOf(entry->second.get());
                            if (edid)
                                log.print(kLogLevel, "msg:EDID from registry matches device id: %s, %s(%s)",
                                          monitorId.c_str(), edid->productName.c_str(),
                                          edid->serialNumber.c_str());
                        }
                    }
                }

                const OvScale pixelRatio = scaleFlag ? getSystemScale() : scale;
                log.print(kLogLevel, "Screen (%d, %d) %d x %d", bounds.x, bounds.y, bounds.width, bounds.height);

                // Room first, so that appending cannot fail once the record exists.
                if (screens.size() == screens.capacity()) screens.reserve(2 * screens.size() + 4);
                // The allocation precedes the argument's evaluation: the record
                // takes the EDID copy only once its memory is there.
                std::unique_ptr<OvScreen> screen(new OvScreenWin(adapterName, monitorId, monitorIds, bounds,
                                                                 colorDepth, refreshRate, scale, pixelRatio,
                                                                 rotation, edid.release()));
                screens.push_back(screen.release());
            }
        }

        for (std::size_t i = 0; i < screens.size(); ++i) {
            for (std::size_t j = 0; j < screens.size(); ++j) {
                if (i != j && OvRectEqual(screens[i]->bounds, screens[j]->bounds)) {
                    screens[i]->mirroring = true;
                    screens[j]->mirroring = true;
                }
            }
            if (screens[i]->bounds.x == 0 && screens[i]->bounds.y == 0) screens[i]->primary = true;
        }
        edids.clear();
        log.print(kLogLevel, "Screen update end, %d screen(s) detected", static_cast<int>(screens.size()));
    } catch (...) {
        clearScreens();
        throw;
    }
}
