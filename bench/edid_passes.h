// The workloads of the EDID benchmarks, each one pass over a corpus: the
// floor, the floor with an allocation per EDID, and the library's ways of
// making records, so that the timing and the allocation benchmarks run the
// same code.
//
// The floor is what any parser of these bytes must do at the least: copy
// them into memory of its own (here a buffer allocated once, before the
// loop) and sum the base block's 128 bytes for its checksum. Both loops are
// written so that the compiler can vectorise them. Every EDID figure is
// reported against it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "edid/edid.h"
#include "orvel2.h"

namespace bench {

using Corpus = std::vector<std::vector<std::uint8_t>>;

// Items and the corpus size of a benchmark that goes over every EDID once per
// iteration.
inline void perEdid(benchmark::State& state, std::size_t n) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["edids"] = double(n);
}

inline std::size_t longest(const Corpus& edids) {
    std::size_t n = 0;
    for (const auto& e : edids) n = std::max(n, e.size());
    return n;
}

// The base block's sum modulo 256: bytes wrap as the checksum does, over a
// length the compiler knows.
inline std::uint8_t baseBlockSum(const std::uint8_t* data) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

// The floor's buffer, allocated once, starting `offset` bytes into a cache
// line. At the start of one (offset 0) the floor costs what its two loops
// cost. Elsewhere its sum, which reads the copy just written, can wait for
// the copy's stores to reach the cache: where the buffer lands in a cache
// line would decide the floor's figure, up to twice over.
class FloorBuffer {
public:
    static constexpr std::size_t kCacheLine = 64;
    FloorBuffer(std::size_t size, std::size_t offset)
        : block_(static_cast<std::uint8_t*>(::operator new(size + offset, std::align_val_t{kCacheLine}))),
          data_(block_.get() + offset) {}
    std::uint8_t* data() const { return data_; }

private:
    struct Release {
        void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t{kCacheLine}); }
    };
    std::unique_ptr<std::uint8_t, Release> block_;
    std::uint8_t* data_;
};

inline void floorPass(const Corpus& edids, std::uint8_t* buffer) {
    for (const auto& e : edids) {
        std::memcpy(buffer, e.data(), e.size());
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(baseBlockSum(buffer));
    }
}

// The floor with one allocation and release per EDID, for comparison: what
// a record that must own its bytes cannot avoid.
inline void floorWithAllocationPass(const Corpus& edids) {
    for (const auto& e : edids) {
        auto* copy = static_cast<std::uint8_t*>(std::malloc(e.size()));
        std::memcpy(copy, e.data(), e.size());
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(baseBlockSum(copy));
        std::free(copy);
    }
}

inline void parsePass(const Corpus& edids) {
    for (const auto& e : edids) {
        OvEdid* r = parseEdid(e);
        benchmark::DoNotOptimize(r);
        delete r;
    }
}

inline void createReleasePass(const Corpus& edids) {
    for (const auto& e : edids) {
        OvEdidRef r = OvCreateEdidFromBytes(e.data(), int(e.size()));
        benchmark::DoNotOptimize(r);
        OvReleaseEdid(r);
    }
}

// Every reader on each record, each result kept, as a caller that reads
// them all.
inline void readAllPass(const Corpus& edids, std::uint8_t* buffer, unsigned size) {
    for (const auto& e : edids) {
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
        benchmark::DoNotOptimize(OvGetEdidByteData(r, buffer, size));
        OvReleaseEdid(r);
    }
}

}  // namespace bench
