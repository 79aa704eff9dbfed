// Gamma ramps read and written through a screen record, and a screen's
// profile read, on the simulated machine. A ramp read or write uses one
// block on the stack: allocs_per_call counts the library's own heap
// allocations (the simulated machine's are made quiet) and is meant to be 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "windows/color.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "quiet_system.h"
#include "windows/screen_win.h"

namespace {

using ov::test::AllocHook;

// The order of the members matters: they are destroyed in reverse, so the screen and the quiet
// wrapper go before the machine that the wrapper was built on.
struct ColorMachine {
    ov::sim::SimMachine m;
    std::unique_ptr<ov::test::QuietSystem> quiet;
    std::unique_ptr<OvScreenWin> screen;

    ColorMachine() {
        ov::sim::SimAdapter a;
        a.deviceName = "\\\\.\\DISPLAY1";
        ov::sim::SimMonitor monitor;
        monitor.deviceId = "MONITOR\\BEN0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
        a.monitors = {monitor};
        m.display.adapters = {a};
        m.color.associate(monitor.deviceId, "calibrated.icc");
        // The screen carries the same device name and monitor id as the simulated adapter, and the
        // profile above is associated with that same id.
        screen = std::make_unique<OvScreenWin>(a.deviceName, monitor.deviceId, std::vector<std::string>{monitor.deviceId},
                                               OvRect{0, 0, 1920, 1080}, 32, 60.0, OvScale{1, 1}, OvScale{1, 1}, 0,
                                               nullptr);
        quiet = std::make_unique<ov::test::QuietSystem>(m.system());
        ov::platform::installSystem(&quiet->system());
        // Calling it here also keeps that first-time work out of the counted call and the timed
        // loop.
        getGammaMaxValue();  // the full scale is fixed once per process
    }
    // Runs before any member is destroyed, so the installed pointer into the quiet wrapper is
    // withdrawn while the wrapper still exists.
    ~ColorMachine() { ov::platform::installSystem(nullptr); }
    // The handle is the record's own address and passes no ownership: it is good only while this
    // object lives.
    OvScreenRef handle() const { return reinterpret_cast<OvScreenRef>(screen.get()); }
};

// Runs the call once and drops its result. The count is read before the hook is disarmed.
template <typename Call>
double allocationsOf(Call call) {
    AllocHook::arm();
    call();
    const std::size_t n = AllocHook::count();
    AllocHook::disarm();
    return double(n);
}

void BM_GammaRead(benchmark::State& state) {
    ColorMachine c;
    std::vector<double> red(256), green(256), blue(256);
    auto read = [&] { return OvGetScreenGraphicsCardGamma(c.handle(), red.data(), green.data(), blue.data()); };
    state.counters["allocs_per_call"] = allocationsOf(read);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read());
        // Clearing on each pass keeps the journal from growing with the iteration count; it
        // happens inside the timed loop.
        c.m.core.clearJournal();
    }
}
BENCHMARK(BM_GammaRead)->Unit(benchmark::kMicrosecond);

void BM_GammaWrite(benchmark::State& state) {
    ColorMachine c;
    std::vector<double> ramp(256);
    // A straight ramp from 0 to 1: entry 0 gives 0.0, entry 51 gives 0.2 and entry 255 gives 1.0.
    for (int i = 0; i < 256; ++i) ramp[std::size_t(i)] = i / 255.0;
    auto write = [&] { return OvSetScreenGraphicsCardGamma(c.handle(), ramp.data(), ramp.data(), ramp.data()); };
    state.counters["allocs_per_call"] = allocationsOf(write);
    for (auto _ : state) {
        benchmark::DoNotOptimize(write());
        c.m.core.clearJournal();
    }
}
BENCHMARK(BM_GammaWrite)->Unit(benchmark::kMicrosecond);

void BM_ProfileGet(benchmark::State& state) {
    ColorMachine c;
    char buffer[260];
    auto get = [&] {
        // Passed by address, so it is set to 260 afresh for each call, whatever the last one left
        // in it.
        unsigned length = sizeof buffer;
        return OvGetScreenProfile(c.handle(), buffer, &length);
    };
    state.counters["allocs_per_call"] = allocationsOf(get);
    for (auto _ : state) {
        benchmark::DoNotOptimize(get());
        c.m.core.clearJournal();
    }
}
BENCHMARK(BM_ProfileGet)->Unit(benchmark::kMicrosecond);

}  // namespace
