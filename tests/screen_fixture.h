// Helpers for the screen tests: EDIDs made to order and adapters and monitors
// of a simulated machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace screen_fixture {

inline constexpr const char* kMonitorClass = "{4d36e96e-e325-11ce-bfc1-08002be10318}";

// A valid 128-byte EDID whose product name and serial number descriptors
// hold the given texts (at most 13 bytes each).
inline std::vector<std::uint8_t> makeEdid(const std::string& productName, const std::string& serialNumber,
                                          std::uint16_t productCode = 0x1234) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) e[i] = header[i];
    const std::uint16_t maker = ((('A' - '@') << 10) | (('B' - '@') << 5) | ('C' - '@'));
    e[8] = static_cast<std::uint8_t>(maker >> 8);
    e[9] = static_cast<std::uint8_t>(maker & 0xFF);
    e[10] = static_cast<std::uint8_t>(productCode & 0xFF);
    e[11] = static_cast<std::uint8_t>(productCode >> 8);
    e[12] = 0x01;  // serial id 1
    e[16] = 10;    // week 10
    e[17] = 30;    // 2020
    e[18] = 1;
    e[19] = 4;
    e[20] = 0xA5;
    e[21] = 60;  // 60 x 34 cm
    e[22] = 34;
    e[23] = 120;
    e[24] = 0x06;
    const std::uint8_t colour[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    for (int i = 0; i < 10; ++i) e[25 + i] = colour[i];
    for (int i = 38; i < 54; ++i) e[i] = 0x01;
    // Preferred timing: 1920 x 1080 at 60 Hz.
    const std::uint8_t timing[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                     0x2C, 0x45, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x1E};
    for (int i = 0; i < 18; ++i) e[54 + i] = timing[i];
    auto text = [&e](int at, std::uint8_t tag, const std::string& s) {
        e[at + 3] = tag;
        for (int i = 0; i < 13; ++i) e[at + 5 + i] = 0x20;
        std::size_t n = s.size() < 13 ? s.size() : 13;
        for (std::size_t i = 0; i < n; ++i) e[at + 5 + i] = static_cast<std::uint8_t>(s[i]);
        if (n < 13) e[at + 5 + n] = 0x0A;
    };
    text(72, 0xFF, serialNumber);
    text(90, 0xFC, productName);
    e[108 + 3] = 0x10;  // dummy descriptor
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += e[i];
    e[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return e;
}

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

// Handles still open, but for the modules that the process-wide logger and
// "Shcore.dll" wrapper load on first use and keep until the process ends.
inline std::size_t handlesLeftOpen(const ov::sim::SimMachine& m) {
    return m.core.totalOpen() - m.core.openCount(ov::sim::kind::module);
}

}  // namespace screen_fixture
