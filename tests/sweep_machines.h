// Simulated machines for the fault and allocation-failure sweeps: rich
// enough that every platform call of an operation is made at least once.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows/color.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "screen_fixture.h"

namespace sweep {

using screen_fixture::adapter;
using screen_fixture::kMonitorClass;
using screen_fixture::makeEdid;
using screen_fixture::monitor;

enum class EdidSource { wmi, registry };

inline std::string driverKey(const std::string& index) { return std::string(kMonitorClass) + "\\" + index; }

// DISPLAY1 at the origin with a mirrored pair and an inactive monitor,
// DISPLAY2 detached, DISPLAY3 to the right with one monitor that has an
// EDID and one that has none, DISPLAY4 whose mode cannot be read. The
// monitors' EDIDs are in the management service (wmi) or only in the
// registry (registry); with wmi the registry holds the same bytes, so that a
// fallback finds them too. The OS is a build whose gamma full scale is 65535.
inline void buildRichMachine(ov::sim::SimMachine& m, EdidSource source) {
    struct Monitor {
        const char* model;
        const char* instance;
        const char* index;
        std::uint32_t flags;
        bool hasEdid;
    };
    auto addEdid = [&](const Monitor& mon) {
        if (!mon.hasEdid) return;
        const auto edid = makeEdid(std::string("P") + mon.model, std::string("S") + mon.index);
        const std::string instanceId = std::string("DISPLAY\\") + mon.model + "\\" + mon.instance;
        if (source == EdidSource::wmi) m.wmi.addMonitor(instanceId + "_0", ov::sim::SimWmi::blocksOf(edid));
        m.setup.addMonitorDevice(instanceId, driverKey(mon.index), edid);
    };
    auto build = [&](ov::sim::SimAdapter a, std::vector<Monitor> monitors) {
        for (const Monitor& mon : monitors) {
            a.monitors.push_back(monitor(mon.model, mon.instance, mon.index, mon.flags));
            addEdid(mon);
        }
        return a;
    };
    auto d1 = build(adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5),
                    {{"AAA0001", "1&1&0&UID1", "0000", 3, true},
                     {"AAA0002", "1&1&0&UID2", "0001", 3, true},
                     {"AAA0003", "1&1&0&UID3", "0002", 2, true}});
    auto d2 = build(adapter("\\\\.\\DISPLAY2", 4000, 0, 1920, 1080, 0), {{"BBB0001", "2&1&0&UID1", "0003", 3, true}});
    auto d3 = build(adapter("\\\\.\\DISPLAY3", 1920, 0, 2560, 1440, 1),
                    {{"CCC0001", "3&1&0&UID1", "0004", 3, true}, {"CCC0002", "3&1&0&UID2", "0005", 3, false}});
    auto d4 = build(adapter("\\\\.\\DISPLAY4", -1280, 0, 1280, 1024, 1), {{"DDD0001", "4&1&0&UID1", "0006", 3, true}});
    d4.settingsReadable = false;
    m.display.adapters = {d1, d2, d3, d4};
    m.loader.setOsVersion(10, 0, 22631);
}

inline constexpr const char* kProfileSource = "C:\\Profiles\\new.icc";

// DISPLAY1 with one monitor, DISPLAY2 with two; every monitor's profile is
// old.icc, reported by file name, and kProfileSource is a file of the caller.
inline void buildProfileMachine(ov::sim::SimMachine& m) {
    auto d1 = adapter("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 5);
    d1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    auto d2 = adapter("\\\\.\\DISPLAY2", 1920, 0);
    d2.monitors = {monitor("BBB0001", "2&1&0&UID1", "0001"), monitor("BBB0002", "2&1&0&UID2", "0002")};
    m.display.adapters = {d1, d2};
    for (const auto& a : m.display.adapters)
        for (const auto& mon : a.monitors) m.color.associate(mon.deviceId, "old.icc");
    m.color.addFile(kProfileSource);
    m.color.reportPaths = false;
    OvReleaseScreens();
    ASSERT_EQ(OvFindScreens(), 3);
}

inline constexpr const char* kGammaDisplay = "\\\\.\\DISPLAY1";

// One screen whose ramp is not the identity, on a build whose full scale is
// 65535; the full scale is read afresh.
inline void buildGammaMachine(ov::sim::SimMachine& m) {
    auto d1 = adapter(kGammaDisplay, 0, 0, 1920, 1080, 5);
    d1.monitors = {monitor("AAA0001", "1&1&0&UID1", "0000")};
    m.display.adapters = {d1};
    m.loader.setOsVersion(10, 0, 22631);
    auto& ramp = m.gdi.gamma(kGammaDisplay);
    for (std::size_t i = 0; i < ramp.words.size(); ++i) ramp.words[i] = std::uint16_t((i % 256) * 200 + i / 256);
    OvReleaseScreens();
    ASSERT_EQ(OvFindScreens(), 1);
    ov::testing::resetGammaMaxValue();
}

// A screen as the interface shows it.
struct ScreenView {
    std::string deviceName;
    std::string deviceId;
    OvRect bounds{};
    std::vector<std::uint8_t> edid;  // empty: none
    bool operator==(const ScreenView& o) const {
        return deviceName == o.deviceName && deviceId == o.deviceId && OvRectEqual(bounds, o.bounds) && edid == o.edid;
    }
};

// For failure messages.
inline std::ostream& operator<<(std::ostream& out, const ScreenView& s) {
    return out << s.deviceName << " " << s.deviceId << " (" << s.bounds.x << ", " << s.bounds.y << ") "
               << s.bounds.width << " x " << s.bounds.height << ", EDID of " << s.edid.size() << " bytes";
}

inline std::vector<ScreenView> screensNow() {
    std::vector<ScreenView> out;
    const int n = OvGetScreenCount();
    for (int i = 0; i < n; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(unsigned(i));
        ScreenView v;
        v.deviceName = OvGetWindowsScreenDeviceName(s) ? OvGetWindowsScreenDeviceName(s) : "";
        v.deviceId = OvGetWindowsScreenDeviceId(s) ? OvGetWindowsScreenDeviceId(s) : "";
        v.bounds = OvGetScreenBounds(s);
        if (OvEdidRef e = OvGetScreenEdid(s)) {
            v.edid.resize(std::size_t(OvGetEdidByteSize(e)));
            OvGetEdidByteData(e, v.edid.data(), unsigned(v.edid.size()));
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace sweep
