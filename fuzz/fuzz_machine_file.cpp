// Machine-file text through the loader, and every machine it accepts through
// screen enumeration and the screen, EDID, profile and gamma readers. The
// loader may refuse a file only with MachineFileError; an accepted machine,
// however odd, must enumerate without a fault and leave nothing open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "machine_file/machine_file.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "windows/dynamic_library.h"
#include "support/logger.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void readScreen(OvScreenRef s) {
    (void)OvGetWindowsScreenDeviceName(s);
    (void)OvGetWindowsScreenDeviceId(s);
    const OvRect b = OvGetScreenBounds(s);
    (void)OvGetScreenColorDepth(s);
    (void)OvGetScreenRefreshRate(s);
    (void)OvIsScreenPrimary(s);
    (void)OvIsScreenMirroring(s);
    (void)OvGetScreenRotation(s);
    (void)OvGetScreenScale(s);
    (void)OvGetScreenPixelRatio(s);
    const OvSize r = OvGetScreenRenderingSize(s);
    if (r.width != b.width || r.height != b.height) fail("rendering size is the bounds' size");
    if (OvEdidRef e = OvGetScreenEdid(s)) {
        if (OvGetEdidByteSize(e) < 128) fail("a screen's EDID has at least 128 bytes");
        (void)OvGetEdidSerialNumber(e);
        (void)OvGetEdidProductName(e);
        if (OvGetScreenForMonitor(OvGetEdidSerialNumber(e), OvGetEdidProductName(e)) == nullptr)
            fail("a screen is found by its own monitor");
    }
    if (OvGetScreenForPoint(OvPoint{b.x, b.y}) == nullptr && b.width > 0 && b.height > 0)
        fail("a screen is found at its own origin");
    char buffer[64];
    unsigned int length = sizeof buffer;
    (void)OvGetScreenProfile(s, buffer, &length);
    double ramp[3][256];
    if (OvSupportsScreenGraphicsCardGamma(s)) (void)OvGetScreenGraphicsCardGamma(s, ramp[0], ramp[1], ramp[2]);
}

}  // namespace

// The process-wide logger and "Shcore.dll" wrapper load their modules once:
// against a machine of their own, so that no input's machine holds them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static auto* bootstrap = new ov::sim::SimMachine;
    ov::sim::ScopedMachine use(*bootstrap);
    OvLogger::get();
    OvDllShcore::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ov::sim::SimMachine machine;
    try {
        ov::machine_file::load(text, machine);
    } catch (const ov::machine_file::MachineFileError&) {
        return 0;
    }
    {
        ov::sim::ScopedMachine use(machine);
        const int n = OvFindScreens();
        if (n < 0 || n != OvGetScreenCount()) fail("OvFindScreens gives the screen count");
        for (int i = 0; i < n; ++i) readScreen(OvGetScreenAtIndex(unsigned(i)));
        OvReleaseScreens();
    }
    if (machine.core.totalOpen() != 0) fail("handles left open");
    return 0;
}
