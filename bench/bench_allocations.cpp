// The library's heap allocations in one call of each exported function, on a
// simulated machine of four screens with EDIDs, a profile and gamma ramps
// (the machine's own allocations are left out). Each function is called in
// the state a caller meets it in: the screen functions after OvFindScreens,
// OvReleaseScreens last, and after what a process does only once (the
// screen manager made, the gamma full scale found).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "bench_machine.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"

namespace {

using ov::test::AllocHook;

// Puts the library into a known state, then records under each function's name how many heap
// allocations a single call makes. Control runs straight down: the machine is built and installed,
// the screen list is dropped and found again, inputs are taken from screen 0, and the functions
// are then called through the count lambda. Order matters, because the screen and EDID handles
// come from the list and the EDID created in one count is released in the next. The benchmark loop
// at the end adds nothing to the counters.
void BM_AllocationsPerCall(benchmark::State& state) {
    // Must run before MeasuredMachine, whose constructor fetches the "Shcore.dll" wrapper:
    // whichever machine is installed at the first fetch is the one that wrapper is made against.
    bench::processWideObjectsWithoutLogging();
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    bench::buildMachine(m, bench::Topology::adapters, bench::Source::wmi, 4);
    // Needs the adapters that buildMachine has just added, since it indexes the first one.
    m.color.associate(m.display.adapters[0].monitors[0].deviceId, "calibrated.icc");
    m.color.addFile("C:\\profiles\\new.icc");
    // Each forwarded call holds a MachineCall, which keeps the hook quiet until the machine
    // returns. Declared after the ScopedMachine, so it is destroyed first and puts back the system
    // that was installed before it.
    bench::MeasuredMachine measured(m.system());

    // The call must run exactly once per count, since some calls cannot be repeated: a second
    // OvReleaseEdid would get a handle already released. The journal is cleared before the hook is
    // armed, so that work stays out of the figure.
    auto count = [&](const char* name, auto call) {
        m.core.clearJournal();
        AllocHook::arm();
        call();
        // The right side of an assignment is evaluated first, so the count is read before the
        // counter map allocates its new entry. Names must differ, or a later figure replaces an
        // earlier one.
        state.counters[name] = double(AllocHook::count());
        AllocHook::disarm();
    };

    OvReleaseScreens();
    // The same function is counted again further down with a list in place, under a name of its
    // own.
    count("OvGetScreenCount (no screen list yet)", [] { benchmark::DoNotOptimize(OvGetScreenCount()); });
    count("OvFindScreens", [] { benchmark::DoNotOptimize(OvFindScreens()); });

    const OvScreenRef s = OvGetScreenAtIndex(0);
    const OvEdidRef e = OvGetScreenEdid(s);
    // Copied into strings here, while the hook is disarmed, so the monitor lookups below are
    // charged only for their own allocations.
    const std::string serial = OvGetEdidSerialNumber(e), product = OvGetEdidProductName(e);
    // The adapters start at x 0, 1920, 3840 and 5760, so x 100 falls before the second one.
    const OvPoint p{100, 100};
    const auto& edidBytes = bench::corpus()[0];
    // The caller's buffers are made up front for the same reason: a vector built inside a counted
    // lambda would add its block to the library's figure.
    std::vector<std::uint8_t> buffer(4096);
    std::vector<double> red(256), green(256), blue(256);
    // A linear ramp from 0 to 1: entry 0 is 0.0, entry 51 is 0.2 and entry 255 is 1.0.
    for (int i = 0; i < 256; ++i) red[std::size_t(i)] = green[std::size_t(i)] = blue[std::size_t(i)] = i / 255.0;

    count("OvLibraryVersion", [] { benchmark::DoNotOptimize(OvLibraryVersion()); });
    count("OvPointZero", [] { benchmark::DoNotOptimize(OvPointZero()); });
    count("OvPointMake", [] { benchmark::DoNotOptimize(OvPointMake(1, 2)); });
    count("OvPointEqual", [&] { benchmark::DoNotOptimize(OvPointEqual(p, p)); });
    count("OvSizeZero", [] { benchmark::DoNotOptimize(OvSizeZero()); });
    count("OvSizeMake", [] { benchmark::DoNotOptimize(OvSizeMake(1, 2)); });
    // Nested calls are counted together, so this figure also holds whatever the two OvSizeMake
    // calls allocate. The same goes for the other comparisons that build their arguments in place.
    count("OvSizeEqual", [] { benchmark::DoNotOptimize(OvSizeEqual(OvSizeMake(1, 2), OvSizeMake(1, 2))); });
    count("OvRectZero", [] { benchmark::DoNotOptimize(OvRectZero()); });
    count("OvRectMake", [] { benchmark::DoNotOptimize(OvRectMake(0, 0, 1, 1)); });
    count("OvRectEqual", [] { benchmark::DoNotOptimize(OvRectEqual(OvRectZero(), OvRectZero())); });
    // The point (100, 100) is outside this rectangle, so the negative answer is the one counted.
    count("OvRectContainsPoint", [&] { benchmark::DoNotOptimize(OvRectContainsPoint(OvRectMake(0, 0, 9, 9), p)); });
    count("OvScaleOne", [] { benchmark::DoNotOptimize(OvScaleOne()); });
    count("OvScaleMake", [] { benchmark::DoNotOptimize(OvScaleMake(1.0, 1.0)); });
    count("OvScaleEqual", [] { benchmark::DoNotOptimize(OvScaleEqual(OvScaleOne(), OvScaleOne())); });
    count("OvScreenSizeZero", [] { benchmark::DoNotOptimize(OvScreenSizeZero()); });
    count("OvScreenSizeMake", [] { benchmark::DoNotOptimize(OvScreenSizeMake(1.0, 1.0)); });
    count("OvScreenSizeEqual", [] {
        benchmark::DoNotOptimize(OvScreenSizeEqual(OvScreenSizeZero(), OvScreenSizeZero()));
    });

    count("OvSupportsScreen", [] { benchmark::DoNotOptimize(OvSupportsScreen()); });
    count("OvGetScreenCount", [] { benchmark::DoNotOptimize(OvGetScreenCount()); });
    // Indexes start at 0, so 3 is the last of the four screens.
    count("OvGetScreenAtIndex", [] { benchmark::DoNotOptimize(OvGetScreenAtIndex(3)); });
    count("OvGetScreenForMonitor", [&] {
        benchmark::DoNotOptimize(OvGetScreenForMonitor(serial.c_str(), product.c_str()));
    });
    count("OvGetScreenCountForMonitor", [&] {
        benchmark::DoNotOptimize(OvGetScreenCountForMonitor(serial.c_str(), product.c_str()));
    });
    count("OvGetScreenForMonitorAtIndex", [&] {
        benchmark::DoNotOptimize(OvGetScreenForMonitorAtIndex(serial.c_str(), product.c_str(), 0));
    });
    count("OvGetScreenForPoint", [&] { benchmark::DoNotOptimize(OvGetScreenForPoint(p)); });
    count("OvGetScreenCountForPoint", [&] { benchmark::DoNotOptimize(OvGetScreenCountForPoint(p)); });
    count("OvGetScreenForPointAtIndex", [&] { benchmark::DoNotOptimize(OvGetScreenForPointAtIndex(p, 0)); });
    count("OvGetX11ScreenEventBase", [] { benchmark::DoNotOptimize(OvGetX11ScreenEventBase()); });
    count("OvGetWindowsScreenDeviceName", [&] { benchmark::DoNotOptimize(OvGetWindowsScreenDeviceName(s)); });
    count("OvGetWindowsScreenDeviceId", [&] { benchmark::DoNotOptimize(OvGetWindowsScreenDeviceId(s)); });
    count("OvGetMacScreenDisplayId", [&] { benchmark::DoNotOptimize(OvGetMacScreenDisplayId(s)); });
    count("OvGetMacScreenDisplayLocation", [&] { benchmark::DoNotOptimize(OvGetMacScreenDisplayLocation(s)); });
    count("OvGetX11ScreenDisplayName", [&] { benchmark::DoNotOptimize(OvGetX11ScreenDisplayName(s)); });
    count("OvGetScreenBounds", [&] { benchmark::DoNotOptimize(OvGetScreenBounds(s)); });
    count("OvGetScreenColorDepth", [&] { benchmark::DoNotOptimize(OvGetScreenColorDepth(s)); });
    count("OvGetScreenRefreshRate", [&] { benchmark::DoNotOptimize(OvGetScreenRefreshRate(s)); });
    count("OvIsScreenPrimary", [&] { benchmark::DoNotOptimize(OvIsScreenPrimary(s)); });
    count("OvIsScreenMirroring", [&] { benchmark::DoNotOptimize(OvIsScreenMirroring(s)); });
    count("OvGetScreenRotation", [&] { benchmark::DoNotOptimize(OvGetScreenRotation(s)); });
    count("OvGetScreenScale", [&] { benchmark::DoNotOptimize(OvGetScreenScale(s)); });
    count("OvGetScreenRenderingSize", [&] { benchmark::DoNotOptimize(OvGetScreenRenderingSize(s)); });
    count("OvGetScreenEdid", [&] { benchmark::DoNotOptimize(OvGetScreenEdid(s)); });
    count("OvGetScreenPixelRatio", [&] { benchmark::DoNotOptimize(OvGetScreenPixelRatio(s)); });

    count("OvIsEdidQuellinMonitor", [&] { benchmark::DoNotOptimize(OvIsEdidQuellinMonitor(e)); });
    count("OvGetEdidManufacturerId", [&] { benchmark::DoNotOptimize(OvGetEdidManufacturerId(e)); });
    count("OvGetEdidProductId", [&] { benchmark::DoNotOptimize(OvGetEdidProductId(e)); });
    count("OvGetEdidSerialId", [&] { benchmark::DoNotOptimize(OvGetEdidSerialId(e)); });
    count("OvGetEdidManufacturer", [&] { benchmark::DoNotOptimize(OvGetEdidManufacturer(e)); });
    count("OvGetEdidProductName", [&] { benchmark::DoNotOptimize(OvGetEdidProductName(e)); });
    count("OvGetEdidSerialNumber", [&] { benchmark::DoNotOptimize(OvGetEdidSerialNumber(e)); });
    count("OvGetEdidPreferredResolution", [&] { benchmark::DoNotOptimize(OvGetEdidPreferredResolution(e)); });
    count("OvGetEdidChromaticity", [&] { benchmark::DoNotOptimize(OvGetEdidChromaticity(e)); });
    count("OvGetEdidScreenSize", [&] { benchmark::DoNotOptimize(OvGetEdidScreenSize(e)); });
    count("OvGetEdidManufactureYear", [&] { benchmark::DoNotOptimize(OvGetEdidManufactureYear(e)); });
    count("OvGetEdidByteSize", [&] { benchmark::DoNotOptimize(OvGetEdidByteSize(e)); });
    count("OvGetEdidByteData", [&] {
        benchmark::DoNotOptimize(OvGetEdidByteData(e, buffer.data(), unsigned(buffer.size())));
    });
    // Declared outside the lambdas because the handle has to outlive the count that creates it and
    // reach the count that releases it.
    OvEdidRef own = nullptr;
    count("OvCreateEdidFromBytes", [&] { own = OvCreateEdidFromBytes(edidBytes.data(), int(edidBytes.size())); });
    count("OvReleaseEdid", [&] { OvReleaseEdid(own); });

    count("OvSupportsScreenProfile", [&] { benchmark::DoNotOptimize(OvSupportsScreenProfile(s)); });
    count("OvGetScreenProfile", [&] {
        char path[260];
        // Holds the buffer's size on entry and is passed by address, so it is set afresh for the
        // call.
        unsigned length = sizeof path;
        benchmark::DoNotOptimize(OvGetScreenProfile(s, path, &length));
    });
    // Comes after the profile read, which therefore still sees the association made during setup.
    // The path is the file added to the machine there.
    count("OvSetScreenProfile", [&] { benchmark::DoNotOptimize(OvSetScreenProfile(s, "C:\\profiles\\new.icc")); });
    count("OvSupportsScreenGraphicsCardGamma", [&] {
        benchmark::DoNotOptimize(OvSupportsScreenGraphicsCardGamma(s));
    });
    // The gamma full scale is found once per process, on the first ramp read.
    OvGetScreenGraphicsCardGamma(OvGetScreenAtIndex(1), red.data(), green.data(), blue.data());
    // The uncounted read just before used screen 1, so this is still the first ramp read of screen
    // 0.
    count("OvGetScreenGraphicsCardGamma", [&] {
        benchmark::DoNotOptimize(OvGetScreenGraphicsCardGamma(s, red.data(), green.data(), blue.data()));
    });
    // The arrays have been through two reads by now, so what is written is whatever those reads
    // left in them.
    count("OvSetScreenGraphicsCardGamma", [&] {
        benchmark::DoNotOptimize(OvSetScreenGraphicsCardGamma(s, red.data(), green.data(), blue.data()));
    });
    // Nothing may use the screen or its EDID after this, so a new count that needs them belongs
    // above.
    count("OvReleaseScreens", [] { OvReleaseScreens(); });

    // The counters are already filled. The library still expects its state loop to run, so a
    // trivial call stands in and its time means nothing.
    for (auto _ : state) benchmark::DoNotOptimize(OvLibraryVersion());
}
// With a fixed count the framework does not rerun the function to find a suitable number of
// iterations, which would repeat the whole setup.
BENCHMARK(BM_AllocationsPerCall)->Iterations(1);

}  // namespace
