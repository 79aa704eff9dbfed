// Parsing the corpus against a floor, with allocations per record, and the
// exported functions a caller uses on its own bytes.
//
// The floor is what any parser of these bytes must do at the least: copy
// them into memory of its own (here a buffer allocated once, before the
// loop) and sum the base block's 128 bytes for its checksum. Both loops are
// written so that the compiler can vectorise them. Every EDID figure is
// reported against it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "edid/edid.h"
#include "orvel2.h"

namespace {

using ov::test::AllocHook;

void perEdid(benchmark::State& state, std::size_t n) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["edids"] = double(n);
}

std::size_t longest(const std::vector<std::vector<std::uint8_t>>& edids) {
    std::size_t n = 0;
    for (const auto& e : edids) n = std::max(n, e.size());
    return n;
}

// The base block's sum modulo 256: bytes wrap as the checksum does, over a
// length the compiler knows.
std::uint8_t baseBlockSum(const std::uint8_t* data) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

void floorOver(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& edids) {
    std::vector<std::uint8_t> buffer(longest(edids));
    for (auto _ : state) {
        for (const auto& e : edids) {
            std::memcpy(buffer.data(), e.data(), e.size());
            benchmark::ClobberMemory();
            benchmark::DoNotOptimize(baseBlockSum(buffer.data()));
        }
    }
    perEdid(state, edids.size());
}

void BM_EdidFloor(benchmark::State& state) { floorOver(state, bench::corpus()); }
BENCHMARK(BM_EdidFloor)->ComputeStatistics("min", bench::minimum);

// The floor with one allocation and release per EDID, for comparison: what
// a record that must own its bytes cannot avoid.
void BM_EdidFloorWithAllocation(benchmark::State& state) {
    const auto& edids = bench::corpus();
    for (auto _ : state) {
        for (const auto& e : edids) {
            auto* copy = static_cast<std::uint8_t*>(std::malloc(e.size()));
            std::memcpy(copy, e.data(), e.size());
            benchmark::DoNotOptimize(copy);
            benchmark::DoNotOptimize(baseBlockSum(copy));
            std::free(copy);
        }
    }
    perEdid(state, edids.size());
}
BENCHMARK(BM_EdidFloorWithAllocation)->ComputeStatistics("min", bench::minimum);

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

    for (auto _ : state) {
        for (const auto& e : edids) {
            OvEdid* r = parseEdid(e);
            benchmark::DoNotOptimize(r);
            delete r;
        }
    }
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
    for (const auto& e : edids) OvReleaseEdid(OvCreateEdidFromBytes(e.data(), int(e.size())));
    const std::size_t allocations = AllocHook::count();
    AllocHook::disarm();

    for (auto _ : state) {
        for (const auto& e : edids) {
            OvEdidRef r = OvCreateEdidFromBytes(e.data(), int(e.size()));
            benchmark::DoNotOptimize(r);
            OvReleaseEdid(r);
        }
    }
    perEdid(state, edids.size());
    state.counters["allocs_per_record"] = double(allocations) / double(edids.size());
}
BENCHMARK(BM_CreateReleaseEdid)->ComputeStatistics("min", bench::minimum);

// The same with every reader in between.
void BM_CreateEdidAndReadAll(benchmark::State& state) {
    const auto& edids = bench::corpus();
    std::vector<std::uint8_t> buffer(longest(edids));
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
    perEdid(state, edids.size());
    state.counters["allocs_per_record"] = double(allocations) / double(edids.size());
}
BENCHMARK(BM_CreateEdidAndReadAll)->ComputeStatistics("min", bench::minimum);

// The longest EDID there can be: a base block and 255 extension blocks,
// every block with a right checksum. Of another kind than DisplayID (tag 02,
// as CTA-861 blocks), no block can give a timing, so none should be summed;
// tagged DisplayID but with a section checksum that is wrong, every block
// must be summed before it is found useless. The two cost the same when
// every block is summed.
std::vector<std::uint8_t> longestEdid(std::uint8_t tag) {
    std::vector<std::uint8_t> e(128 * 256, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(e.data(), header, sizeof header);
    e[8] = 0x04;
    e[9] = 0x43;
    e[126] = 255;
    for (std::size_t r = 0; r < e.size(); r += 128) {
        if (r > 0) {
            e[r] = tag;
            e[r + 1] = 0x12;  // section version; its checksum at r + 5 stays 0, so it is wrong
        }
        std::uint8_t sum = 0;
        for (std::size_t i = r; i < r + 127; ++i) sum = static_cast<std::uint8_t>(sum + e[i]);
        e[r + 127] = static_cast<std::uint8_t>(0x100 - sum);
    }
    return e;
}

void createReleaseOne(benchmark::State& state, const std::vector<std::uint8_t>& e) {
    OvEdidRef check = OvCreateEdidFromBytes(e.data(), int(e.size()));
    if (!check) state.SkipWithError("not an EDID");
    OvReleaseEdid(check);
    for (auto _ : state) {
        OvEdidRef r = OvCreateEdidFromBytes(e.data(), int(e.size()));
        benchmark::DoNotOptimize(r);
        OvReleaseEdid(r);
    }
    perEdid(state, 1);
}

void BM_LongestEdidOtherBlocks(benchmark::State& state) { createReleaseOne(state, longestEdid(0x02)); }
BENCHMARK(BM_LongestEdidOtherBlocks)->ComputeStatistics("min", bench::minimum);

void BM_LongestEdidDisplayIdBlocks(benchmark::State& state) { createReleaseOne(state, longestEdid(0x70)); }
BENCHMARK(BM_LongestEdidDisplayIdBlocks)->ComputeStatistics("min", bench::minimum);

}  // namespace
