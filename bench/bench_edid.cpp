// Parsing the corpus: the parser against a floor (copying the bytes as the
// record must, and summing the base block as the parser must), allocations
// per record, and the exported functions a caller uses on its own bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "edid/edid.h"
#include "orvel2.h"

namespace {

using ov::test::AllocHook;

void perEdid(benchmark::State& state) {
    const auto n = static_cast<std::int64_t>(bench::corpus().size());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["edids"] = double(n);
}

void BM_EdidFloor(benchmark::State& state) {
    const auto& edids = bench::corpus();
    for (auto _ : state) {
        for (const auto& e : edids) {
            Bytes copy(e);
            unsigned sum = 0;
            for (std::size_t i = 0; i < 128 && i < copy.size(); ++i) sum += copy[i];
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    perEdid(state);
}
BENCHMARK(BM_EdidFloor)->ComputeStatistics("min", bench::minimum);

void BM_ParseEdid(benchmark::State& state) {
    const auto& edids = bench::corpus();
    std::size_t records = 0;
    AllocHook::arm();
    for (const auto& e : edids) {
        OvEdid* r = parseEdid(e);
        records += r != nullptr;
        delete r;
    }
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();

    for (auto _ : state) {
        for (const auto& e : edids) {
            OvEdid* r = parseEdid(e);
            benchmark::DoNotOptimize(r);
            delete r;
        }
    }
    perEdid(state);
    state.counters["records"] = double(records);
    state.counters["allocs_per_record"] = records ? double(allocations) / double(records) : 0.0;
}
BENCHMARK(BM_ParseEdid)->ComputeStatistics("min", bench::minimum);

// What a caller pays to make a record of its own bytes and read every field.
void BM_CreateEdidAndReadAll(benchmark::State& state) {
    const auto& edids = bench::corpus();
    std::vector<std::uint8_t> buffer(4096);
    auto readAll = [&](const std::vector<std::uint8_t>& e) {
        OvEdidRef r = OvCreateEdidFromBytes(e.data(), int(e.size()));
        benchmark::DoNotOptimize(OvIsEdidQuellinMonitor(r));
        benchmark::DoNotOptimize(OvGetEdidManufacturerId(r));
        benchmark::DoNotOptimize(OvGetEdidProductId(r));
        benchmark::DoNotOptimize(OvGetEdidSerialId(r));
        benchmark::DoNotOptimize(OvGetEdidManufacturer(r));
        benchmark::DoNotOptimize(OvGetEdidProductName(r));
        benchmark::DoNotOptimize(OvGetEdidSerialNumber(r));
        benchmark::DoNotOptimize(OvGetEdidPreferredResolution(r));
        benchmark::DoNotOptimize(OvGetEdidChromaticity(r));
        benchmark::DoNotOptimize(OvGetEdidScreenSize(r));
        benchmark::DoNotOptimize(OvGetEdidManufactureYear(r));
        benchmark::DoNotOptimize(OvGetEdidByteSize(r));
        benchmark::DoNotOptimize(OvGetEdidByteData(r, buffer.data(), unsigned(buffer.size())));
        OvReleaseEdid(r);
    };
    AllocHook::arm();
    for (const auto& e : edids) readAll(e);
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();

    for (auto _ : state)
        for (const auto& e : edids) readAll(e);
    perEdid(state);
    state.counters["allocs_per_record"] = double(allocations) / double(edids.size());
}
BENCHMARK(BM_CreateEdidAndReadAll)->ComputeStatistics("min", bench::minimum);

}  // namespace
