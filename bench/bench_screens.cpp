// OvFindScreens on simulated machines of 1 to 1,024 monitors, as n adapters
// and as one adapter of n monitors, with the EDIDs from the management
// service and from the device registry; and the lookups over 64 screens.
//
// Each figure is split: the machine's share is the time spent inside its
// calls (bench_machine.h), the library's share is the rest of the call. The
// library's peak memory is the most its own blocks held during one call
// beyond what it held before (no screen list), in the allocation hook's
// byte count, which leaves the machine's blocks out. The machine's journal
// of calls is cleared between calls, outside the timed call.
#include <benchmark/benchmark.h>

#include <malloc.h>  // malloc_trim: the benchmarks run on Linux only

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "bench_machine.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"

namespace {

using bench::Source;
using bench::Topology;
using ov::test::AllocHook;

void findScreens(benchmark::State& state, Topology topology, Source source, int n) {
    bench::processWideObjectsWithoutLogging();
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    bench::buildMachine(m, topology, source, n);
    bench::MeasuredMachine measured(m.system());
    if (OvFindScreens() != n) state.SkipWithError("wrong number of screens");

    // One call for the allocations and the peak memory, from no screen list.
    OvReleaseScreens();
    m.core.clearJournal();
    const std::size_t before = AllocHook::liveBytes();
    AllocHook::resetPeak();
    AllocHook::arm();
    OvFindScreens();
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();
    const std::size_t peak = AllocHook::peakBytes() - before;

    std::int64_t libraryNs = 0, machineNs = 0;
    for (auto _ : state) {
        // The previous call's journal is freed and the heap consolidated
        // here, outside the timed call: otherwise the C library merges the
        // tens of thousands of blocks the journal freed at the first large
        // allocation of the next call, often one of the library's.
        m.core.clearJournal();
        malloc_trim(0);
        const std::int64_t machineBefore = bench::machineNanoseconds().load();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(OvFindScreens());
        const auto wall = std::chrono::steady_clock::now() - start;
        const std::int64_t inMachine = bench::machineNanoseconds().load() - machineBefore;
        const std::int64_t total = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
        machineNs += inMachine;
        libraryNs += total - inMachine;
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
    }
    OvReleaseScreens();
    const double iterations = double(state.iterations());
    state.counters["monitors"] = n;
    state.counters["allocs_per_call"] = double(allocations);
    state.counters["peak_bytes"] = double(peak);
    state.counters["library_ns"] = iterations > 0 ? double(libraryNs) / iterations : 0.0;
    state.counters["machine_ns"] = iterations > 0 ? double(machineNs) / iterations : 0.0;
    state.SetItemsProcessed(state.iterations() * n);
}

// BM_FindScreens/<adapters|monitors>/<wmi|registry>/<n>
[[maybe_unused]] const bool registered = [] {
    for (Topology topology : {Topology::adapters, Topology::monitors})
        for (Source source : {Source::wmi, Source::registry})
            for (int n : {1, 4, 16, 64, 256, 1024}) {
                const std::string name = std::string("BM_FindScreens/") + bench::nameOf(topology) + "/" +
                                         bench::nameOf(source) + "/" + std::to_string(n);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [=](benchmark::State& state) { findScreens(state, topology, source, n); })
                    ->Unit(benchmark::kMicrosecond)
                    ->UseManualTime()
                    ->ComputeStatistics("min", bench::minimum);
            }
    return true;
}();

// The lookups, with the match in the last of 64 screens.
class SixtyFourScreens : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        bench::processWideObjectsWithoutLogging();
        machine = std::make_unique<ov::sim::SimMachine>();
        use = std::make_unique<ov::sim::ScopedMachine>(*machine);
        bench::buildMachine(*machine, Topology::adapters, Source::wmi, 64);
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
