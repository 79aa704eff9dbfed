/*
 * Hands out device contexts for adapters and, through them, lists colour profiles and reads or
 * writes gamma ramps. createDC stores the adapter's name under the new handle, and the other calls
 * go back from handle to name with adapterOf. A ramp belongs to the name, not to the context, so
 * it outlives deleteDC and is shared by contexts of the same adapter.
 */
#include "platform/sim/sim_gdi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov::sim {

using namespace platform;

SimGammaRamp::SimGammaRamp() {
    // The factor 257 spreads 0..255 over the full 16 bits: 128 becomes 32896 and 255 becomes
    // 65535.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) words[c * 256 + i] = static_cast<std::uint16_t>(i * 257);
}

SimGammaRamp& SimGdi::gamma(const std::string& deviceName) { return ramps_[deviceName]; }

const std::string* SimGdi::adapterOf(Handle dc) const {
    const auto it = dcs_.find(dc);
    // Both tests are needed: a context from getDC is open but has no entry here, and one closed
    // through releaseDC keeps its entry.
    if (it == dcs_.end() || !core_.isOpen(dc, kind::dc)) return nullptr;
    return &it->second;
}

Handle SimGdi::createDC(const char* driver, const char* device, const char* output, const void* mode) {
    if (core_.enter("CreateDCA", joinArgs({describe(driver), describe(device), describe(output),
                                           describe(mode)})))
        return kNullHandle;
    if (driver && !simSamePath(driver, "DISPLAY")) return kNullHandle;
    const SimAdapter* adapter = display_.findAdapter(device);
    if (!adapter) return kNullHandle;
    const Handle dc = core_.openHandle(kind::dc);
    // The name is copied because a pointer into the adapters vector would not survive its growth.
    dcs_[dc] = adapter->deviceName;
    return dc;
}

int SimGdi::deleteDC(Handle dc) {
    if (core_.enter("DeleteDC", describeHandle(dc))) return 0;
    if (!adapterOf(dc)) return 0;
    dcs_.erase(dc);
    return core_.closeHandle(dc, kind::dc) ? 1 : 0;
}

int SimGdi::enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) {
    if (core_.enter("EnumICMProfilesW", joinArgs({describeHandle(dc), proc ? "proc" : "null",
                                                  describeNumber(param != 0 ? 1 : 0)})))
        return -1;
    const std::string* name = adapterOf(dc);
    if (!name || !proc) return -1;
    // Looked up again, as the adapter may have left the list since createDC; the profiles then
    // stay empty and the result is -1.
    const SimAdapter* adapter = display_.findAdapter(name->c_str());
    std::vector<std::string> profiles;
    if (adapter)
        for (const SimMonitor& monitor : adapter->monitors)
            for (const std::string& p : color_.profilesOf(monitor.deviceId))
                if (std::none_of(profiles.begin(), profiles.end(),
                                 [&](const std::string& q) { return simSamePath(p, q); }))
                    profiles.push_back(p);
    if (profiles.empty()) return -1;
    int result = 1;
    for (const std::string& p : profiles) {
        // The wide text lives for one callback only, so proc must copy what it wants to keep. A
        // result of 0 stops the loop and is returned; otherwise the last result is.
        const std::u16string wide = utf8ToUtf16(color_.reportPaths ? color_.installedPath(p) : p);
        result = proc(wide.c_str(), param);
        if (result == 0) break;
    }
    return result;
}

int SimGdi::getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) {
    if (core_.enter("GetDeviceGammaRamp", joinArgs({describeHandle(dc), describe(static_cast<const void*>(ramp))})))
        return 0;
    const std::string* name = adapterOf(dc);
    if (!name || !ramp) return 0;
    const SimGammaRamp& g = gamma(*name);
    if (!g.supported || !g.readable) return 0;
    std::memcpy(ramp, g.words.data(), sizeof g.words);
    return 1;
}

int SimGdi::setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) {
    if (core_.enter("SetDeviceGammaRamp", joinArgs({describeHandle(dc), describe(static_cast<const void*>(ramp))})))
        return 0;
    const std::string* name = adapterOf(dc);
    if (!name || !ramp) return 0;
    SimGammaRamp& g = gamma(*name);
    if (!g.supported) return 0;
    // The whole ramp is checked before a word is stored, so a refusal leaves the old one intact.
    // Equal neighbours pass, and i starts at 1 so that a channel's first word is not compared with
    // the previous channel's last.
    if (g.refuseDecreasing)
        for (int c = 0; c < 3; ++c)
            for (int i = 1; i < 256; ++i)
                if (ramp[c * 256 + i] < ramp[c * 256 + i - 1]) return 0;
    // With 8 bits, 0x1234 is kept as 0x12 * 257 = 0x1212, so a later get differs from what was
    // set.
    for (int i = 0; i < 768; ++i)
        g.words[i] = g.precisionBits == 8 ? static_cast<std::uint16_t>((ramp[i] >> 8) * 257) : ramp[i];
    return 1;
}

}  // namespace ov::sim
