/*
 * Answers display enumeration from the public adapters list. Each call first counts itself against
 * the out-of-memory setting, then goes through the core's enter, whose true result makes it return
 * 0, and only then checks the record size and looks up the adapter. A call that returns 0 has not
 * touched the caller's record.
 */
#include "platform/sim/sim_display.h"

#include <cstring>
#include <new>

namespace ov::sim {

using namespace platform;

namespace {

// Copies text into a fixed field, cut to leave room for the terminating zero.
template <std::size_t N>
void putText(char (&field)[N], const std::string& text) {
    // With a field of 32, a text of 40 bytes gives n = 31 and one zero; a text of 5 is followed by
    // 27 zeros, so nothing of an earlier answer remains.
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// Everything after cb, as the system overwrites it on success.
void clearRecord(DisplayDevice& record) {
    const std::uint32_t cb = record.cb;
    std::memset(&record, 0, sizeof record);
    record.cb = cb;
}

}  // namespace

void SimDisplay::countCall() {
    // Equality makes only the n-th call throw. With 2 set, the first call leaves calls_ at 1, the
    // second throws, and the third passes with 3.
    if (outOfMemoryAt_ != 0 && ++calls_ == outOfMemoryAt_) throw std::bad_alloc();
}

const SimAdapter* SimDisplay::findAdapter(const char* deviceName) const {
    if (!deviceName) return nullptr;
    // The result points into adapters, so it holds only until that vector changes.
    const std::size_t i =
        adapterIndex_.find(adapters, std::string(deviceName), [](const SimAdapter& a) { return &a.deviceName; });
    return i == adapterIndex_.npos ? nullptr : &adapters[i];
}

int SimDisplay::enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record,
                                   std::uint32_t flags) {
    countCall();
    if (core_.enter("EnumDisplayDevicesA",
                    joinArgs({describe(device), describeNumber(index), describeNumber(flags)})))
        return 0;
    // The system refuses a record whose size it does not know.
    if (record.cb != sizeof(DisplayDevice)) return 0;

    if (!device) {
        if (index >= adapters.size()) return 0;
        const SimAdapter& a = adapters[index];
        clearRecord(record);
        putText(record.DeviceName, a.deviceName);
        putText(record.DeviceString, a.deviceString);
        record.StateFlags = a.stateFlags;
        putText(record.DeviceID, a.deviceId);
        putText(record.DeviceKey, a.deviceKey);
        return 1;
    }

    const SimAdapter* a = findAdapter(device);
    if (!a || index >= a->monitors.size()) return 0;
    const SimMonitor& m = a->monitors[index];
    const bool interfaceName = (flags & kEddGetDeviceInterfaceName) != 0;
    // Tested before clearRecord, so that this failure too leaves the record alone.
    if (interfaceName && m.interfacePath.empty()) return 0;
    clearRecord(record);
    // The name comes from the position, not from the monitor: index 0 on \\.\DISPLAY1 gives
    // \\.\DISPLAY1\Monitor0.
    putText(record.DeviceName, a->deviceName + "\\Monitor" + std::to_string(index));
    putText(record.DeviceString, m.deviceString);
    record.StateFlags = m.stateFlags;
    putText(record.DeviceID, interfaceName ? m.interfacePath : m.deviceId);
    putText(record.DeviceKey, m.deviceKey);
    return 1;
}

int SimDisplay::enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) {
    countCall();
    if (core_.enter("EnumDisplaySettingsA", joinArgs({describe(device), describeNumber(modeNumber)}))) return 0;
    if (mode.dmSize != kDevModeSize) return 0;
    // A null device is the display of the calling thread: the primary one.
    const SimAdapter* a = nullptr;
    if (device) {
        a = findAdapter(device);
    } else {
        // The first adapter with the primary bit wins; without one, a stays null and the call
        // fails.
        for (const auto& candidate : adapters)
            if (candidate.stateFlags & 4) {
                a = &candidate;
                break;
            }
    }
    if (!a || modeNumber != kEnumCurrentSettings || !a->settingsReadable) return 0;
    // Only these seven fields are written; the others keep what the caller had in them.
    mode.dmPositionX = a->x;
    mode.dmPositionY = a->y;
    mode.dmDisplayOrientation = a->orientation;
    mode.dmBitsPerPel = a->bitsPerPixel;
    mode.dmPelsWidth = a->width;
    mode.dmPelsHeight = a->height;
    mode.dmDisplayFrequency = a->frequency;
    return 1;
}

}  // namespace ov::sim
