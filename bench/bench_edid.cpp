// The heap allocations of making EDID records: by the parser, by a clone,
// by OvCreateEdidFromBytes with and without every reader. Their times are
// those of this program's counting operator new; the figures compared with
// the floor come from bench/timing/bench_edid_timing.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "edid/edid.h"
#include "edid_passes.h"
#include "orvel2.h"

namespace {

using bench::perEdid;
using ov::test::AllocHook;

// parseEdid and destruction; the allocations of a parse and of a clone.
void BM_ParseEdid(benchmark::State& state) {
    const auto& edids = bench::corpus();
    std::size_t records = 0, allocations = 0, cloneAllocations = 0;
    for (const auto& e : edids) {
        AllocHook::arm();
        OvEdid* r = parseEdid(e);
        allocations += AllocHook::count();
        AllocHook::arm();
        OvEdid* copy = r ? r->clone() : nullptr;
        cloneAllocations += AllocHook::count();
        AllocHook::disarm();
        records += r != nullptr;
        delete copy;
        delete r;
    }

    for (auto _ : state) bench::parsePass(edids);
    perEdid(state, edids.size());
    state.counters["records"] = double(records);
    state.counters["allocs_per_record"] = records ? double(allocations) / double(records) : 0.0;
    state.counters["allocs_per_clone"] = records ? double(cloneAllocations) / double(records) : 0.0;
}
BENCHMARK(BM_ParseEdid)->ComputeStatistics("min", bench::minimum);

// OvCreateEdidFromBytes and OvReleaseEdid: a caller's record of its own bytes.
void BM_CreateReleaseEdid(benchmark::State& state) {
    const auto& edids = bench::corpus();
    AllocHook::arm();
    bench::createReleasePass(edids);
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();

    for (auto _ : state) bench::createReleasePass(edids);
    perEdid(state, edids.size());
    state.counters["allocs_per_record"] = double(allocations) / double(edids.size());
}
BENCHMARK(BM_CreateReleaseEdid)->ComputeStatistics("min", bench::minimum);

// The same with every reader in between.
void BM_CreateEdidAndReadAll(benchmark::State& state) {
    const auto& edids = bench::corpus();
    std::vector<std::uint8_t> buffer(bench::longest(edids));
    AllocHook::arm();
    bench::readAllPass(edids, buffer.data(), unsigned(buffer.size()));
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();

    for (auto _ : state) bench::readAllPass(edids, buffer.data(), unsigned(buffer.size()));
    perEdid(state, edids.size());
    state.counters["allocs_per_record"] = double(allocations) / double(edids.size());
}
BENCHMARK(BM_CreateEdidAndReadAll)->ComputeStatistics("min", bench::minimum);

}  // namespace
