// Screen enumeration on simulated machines of 1 to 64 monitors, each with a
// corpus EDID from the management service, and the lookups over 64 screens.
// The simulated machine's own cost is part of every figure; the Wine
// benchmark (scripts/bench-wine.sh) sets the library against the bare
// system calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "quiet_system.h"
#include "support/dynamic_library.h"
#include "support/logger.h"

namespace {

using ov::test::AllocHook;

// The process-wide logger and "Shcore.dll" wrapper are made once, against a
// machine without the logging library: enumeration is measured with logging
// off, as on a machine where the logging library is not installed.
void processWideObjectsWithoutLogging() {
    static const bool made = [] {
        static auto* boot = new ov::sim::SimMachine;
        boot->loader.removeModule(tolvane::kLoggingLibraryName);
        ov::sim::ScopedMachine use(*boot);
        OvLogger::get();
        OvDllShcore::get();
        return true;
    }();
    (void)made;
}

std::string hex4(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
    return s;
}

// n adapters side by side, one active monitor each, every monitor with the
// EDID of a different corpus entry.
void buildMachine(ov::sim::SimMachine& m, int n) {
    const auto& corpus = bench::corpus();
    for (int i = 0; i < n; ++i) {
        const std::string model = "BEN" + hex4(unsigned(i));
        const std::string instance = "1&1&0&UID" + std::to_string(i);
        ov::sim::SimAdapter a;
        a.deviceName = "\\\\.\\DISPLAY" + std::to_string(i + 1);
        a.stateFlags = i == 0 ? 5 : 1;
        a.x = i * 1920;
        ov::sim::SimMonitor mon;
        mon.deviceId = "MONITOR\\" + model + "\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\" + hex4(unsigned(i));
        mon.interfacePath = "\\\\?\\DISPLAY#" + model + "#" + instance + "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
        a.monitors = {mon};
        m.display.adapters.push_back(a);
        m.wmi.addMonitor("DISPLAY\\" + model + "\\" + instance + "_0",
                         ov::sim::SimWmi::blocksOf(corpus[std::size_t(i) * 7 % corpus.size()]));
    }
}

void BM_FindScreens(benchmark::State& state) {
    processWideObjectsWithoutLogging();
    const int n = int(state.range(0));
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    buildMachine(m, n);
    if (OvFindScreens() != n) state.SkipWithError("wrong number of screens");
    m.core.clearJournal();
    // The library's own allocations: the machine answers through a quiet
    // layer while they are counted.
    std::size_t allocations = 0;
    {
        ov::test::QuietSystem quiet(m.system());
        ov::platform::installSystem(&quiet.system());
        AllocHook::arm();
        OvFindScreens();
        allocations = AllocHook::count();
        AllocHook::disarm();
        ov::platform::installSystem(&m.system());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(OvFindScreens());
        m.core.clearJournal();
    }
    OvReleaseScreens();
    state.counters["monitors"] = n;
    state.counters["allocs_per_call"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FindScreens)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics("min", bench::minimum);

// The lookups, with the match in the last of 64 screens.
class SixtyFourScreens : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        processWideObjectsWithoutLogging();
        machine = std::make_unique<ov::sim::SimMachine>();
        use = std::make_unique<ov::sim::ScopedMachine>(*machine);
        buildMachine(*machine, 64);
        OvFindScreens();
        OvEdidRef last = OvGetScreenEdid(OvGetScreenAtIndex(63));
        serial = OvGetEdidSerialNumber(last) ? OvGetEdidSerialNumber(last) : "";
        product = OvGetEdidProductName(last) ? OvGetEdidProductName(last) : "";
    }
    void TearDown(const benchmark::State&) override {
        OvReleaseScreens();
        use.reset();
        machine.reset();
    }
    std::unique_ptr<ov::sim::SimMachine> machine;
    std::unique_ptr<ov::sim::ScopedMachine> use;
    std::string serial, product;
    const OvPoint lastPoint{63 * 1920 + 100, 100};
};

BENCHMARK_F(SixtyFourScreens, BM_LookupAtIndex)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OvGetScreenAtIndex(63));
}
BENCHMARK_F(SixtyFourScreens, BM_LookupForPoint)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OvGetScreenForPoint(lastPoint));
}
BENCHMARK_F(SixtyFourScreens, BM_LookupCountForPoint)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OvGetScreenCountForPoint(lastPoint));
}
BENCHMARK_F(SixtyFourScreens, BM_LookupForMonitor)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OvGetScreenForMonitor(serial.c_str(), product.c_str()));
}
BENCHMARK_F(SixtyFourScreens, BM_LookupCountForMonitor)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OvGetScreenCountForMonitor(serial.c_str(), product.c_str()));
}

}  // namespace
