// Helpers for the screen tests: EDIDs made to order and adapters and monitors
// of a simulated machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edid_bytes.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"

namespace screen_fixture {

inline constexpr const char* kMonitorClass = "{4d36e96e-e325-11ce-bfc1-08002be10318}";

using edid_bytes::makeEdid;

// A monitor with the usual identifiers for instance path
// DISPLAY\<model>\<instance> and driver key <class>\<index>.
inline ov::sim::SimMonitor monitor(const std::string& model, const std::string& instance, const std::string& index,
                                   std::uint32_t stateFlags = 3) {
    ov::sim::SimMonitor m;
    m.deviceId = "MONITOR\\" + model + "\\" + kMonitorClass + "\\" + index;
    m.interfacePath = "\\\\?\\DISPLAY#" + model + "#" + instance + "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    m.stateFlags = stateFlags;
    return m;
}

inline ov::sim::SimAdapter adapter(const std::string& name, int x, int y, std::uint32_t width = 1920,
                                   std::uint32_t height = 1080, std::uint32_t stateFlags = 1) {
    ov::sim::SimAdapter a;
    a.deviceName = name;
    a.x = x;
    a.y = y;
    a.width = width;
    a.height = height;
    a.stateFlags = stateFlags;
    return a;
}

// The texts of the level-2 messages that display enumeration itself sends.
inline std::vector<std::string> enumerationLog(const ov::sim::SimMachine& m) {
    std::vector<std::string> out;
    for (const auto& msg : m.loader.logMessages()) {
        const std::string& t = msg.text;
        if (t.rfind("Screen ", 0) == 0 || t.rfind("msg:EnumDisplayDevices", 0) == 0 ||
            t.rfind("msg:EDID from ", 0) == 0)
            out.push_back((msg.level == 2 ? "" : "level " + std::to_string(msg.level) + ": ") + t);
    }
    return out;
}

// A simulated machine installed for each test, the interface's screens
// released before and after it, and nothing left open at the end.
struct MachineTest : ::testing::Test {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use{m};

    void SetUp() override { OvReleaseScreens(); }
    void TearDown() override {
        OvReleaseScreens();
        EXPECT_EQ(m.core.totalOpen(), 0u) << "handles left open";
    }
};

// Handles still open, but for the modules that the process-wide logger and
// "Shcore.dll" wrapper load on first use and keep until the process ends.
inline std::size_t handlesLeftOpen(const ov::sim::SimMachine& m) {
    return m.core.totalOpen() - m.core.openCount(ov::sim::kind::module);
}

}  // namespace screen_fixture
