// The EDID figures that the goals compare, in a program of their own: it
// keeps the global operator new and delete of the C++ library, as the
// shipped library meets them, where the other benchmarks replace them to
// count allocations (and add a header to every block to count bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench_corpus.h"
#include "edid/edid.h"
#include "edid_passes.h"
#include "orvel2.h"

namespace {

using bench::perEdid;
using bench::Corpus;
using bench::FloorBuffer;

// The figures the goals compare, measured side by side: each iteration runs
// one pass over the corpus of every workload in turn and times each pass;
// a workload's figure is its fastest pass. So the floor and the library
// meet the same conditions (the processor's clock, the rest of the
// machine's load, the caches), interleaved within microseconds, and the
// fastest pass is the one that nothing else disturbed.
void BM_EdidSideBySide(benchmark::State& state) {
    const Corpus& edids = bench::corpus();
    const std::size_t size = bench::longest(edids);
    struct Buffers {
        FloorBuffer atLineStart, offLineStart;
        std::vector<std::uint8_t> output;
    } buffers{{size, 0}, {size, 16}, std::vector<std::uint8_t>(size)};
    using Clock = std::chrono::steady_clock;
    struct Workload {
        const char* counter;
        void (*pass)(const Corpus&, Buffers&);
        Clock::duration fastest = Clock::duration::max();
    };
    Workload workloads[] = {
        {"floor_ns", [](const Corpus& c, Buffers& b) { bench::floorPass(c, b.atLineStart.data()); }},
        {"floor_off_cache_line_ns", [](const Corpus& c, Buffers& b) { bench::floorPass(c, b.offLineStart.data()); }},
        {"floor_with_allocation_ns", [](const Corpus& c, Buffers&) { bench::floorWithAllocationPass(c); }},
        {"parse_ns", [](const Corpus& c, Buffers&) { bench::parsePass(c); }},
        {"create_release_ns", [](const Corpus& c, Buffers&) { bench::createReleasePass(c); }},
        {"read_all_ns",
         [](const Corpus& c, Buffers& b) { bench::readAllPass(c, b.output.data(), unsigned(b.output.size())); }},
    };
    for (auto _ : state) {
        for (Workload& w : workloads) {
            const Clock::time_point start = Clock::now();
            w.pass(edids, buffers);
            w.fastest = std::min(w.fastest, Clock::now() - start);
        }
    }
    perEdid(state, edids.size());
    for (const Workload& w : workloads)
        state.counters[w.counter] = std::chrono::duration<double, std::nano>(w.fastest).count() / double(edids.size());
}
BENCHMARK(BM_EdidSideBySide)->ComputeStatistics("min", bench::minimum);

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

// The caller's bytes of one EDID, placed so that the record's copy of them
// lands `distance` bytes after them modulo 4 KiB. The processor matches a
// load with the stores before it by the low 12 bits of their addresses:
// with the copy a few bytes after its source modulo 4 KiB, each load of the
// copy waits for a store it only seems to depend on, and the copy of 32 KiB
// takes many times longer. Where the heap put the record's block relative
// to a source it also placed decided that, and with it the figure, from one
// run to the next. So the source goes into a block of its own, aligned to
// 4 KiB, at the offset that puts the copy where it is wanted; the record's
// block, freed and made again at the same size, stays where it was (every
// iteration checks that, and counts the copies found elsewhere, which
// scripts/bench.sh reports).
class PlacedEdid {
public:
    static constexpr std::size_t kAliasing = 4096;

    PlacedEdid(const std::vector<std::uint8_t>& e, std::size_t distance)
        : block_(static_cast<std::uint8_t*>(::operator new(e.size() + kAliasing, std::align_val_t{kAliasing}))),
          size_(e.size()), wanted_(distance % kAliasing) {
        std::memcpy(block_.get(), e.data(), size_);
        const std::uintptr_t copy = copyAddress(block_.get());
        const std::size_t offset = (copy - wanted_) % kAliasing;
        std::memmove(block_.get() + offset, block_.get(), size_);
        data_ = block_.get() + offset;
    }

    const std::uint8_t* data() const { return data_; }
    int size() const { return int(size_); }
    std::size_t wanted() const { return wanted_; }
    // Where a record's copy lies from these bytes, modulo 4 KiB.
    std::size_t distanceOf(OvEdidRef record) const {
        return (address(record) - reinterpret_cast<std::uintptr_t>(data_)) % kAliasing;
    }

private:
    static std::uintptr_t address(OvEdidRef record) {
        return reinterpret_cast<std::uintptr_t>(reinterpret_cast<const OvEdid*>(record)->bytes.data());
    }
    std::uintptr_t copyAddress(const std::uint8_t* source) const {
        OvEdidRef r = OvCreateEdidFromBytes(source, int(size_));
        const std::uintptr_t at = r ? address(r) : 0;
        OvReleaseEdid(r);
        return at;
    }
    struct Release {
        void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t{kAliasing}); }
    };
    std::unique_ptr<std::uint8_t, Release> block_;
    std::size_t size_;
    std::size_t wanted_;
    const std::uint8_t* data_ = nullptr;
};

// The copy half a page from its source: no load meets a store it seems to
// depend on, and the figure is the code's own.
constexpr std::size_t kCopyApart = 2048;
// The copy 8 bytes after its source: the placement that once made the same
// code 13 times slower, for comparison.
constexpr std::size_t kCopyAliased = 8;

void createReleaseOne(benchmark::State& state, const std::vector<std::uint8_t>& e, std::size_t distance) {
    const PlacedEdid placed(e, distance);
    OvEdidRef check = OvCreateEdidFromBytes(placed.data(), placed.size());
    if (!check) return state.SkipWithError("not an EDID");
    OvReleaseEdid(check);
    std::int64_t misplaced = 0;
    for (auto _ : state) {
        OvEdidRef r = OvCreateEdidFromBytes(placed.data(), placed.size());
        benchmark::DoNotOptimize(r);
        misplaced += placed.distanceOf(r) != placed.wanted();
        OvReleaseEdid(r);
    }
    perEdid(state, 1);
    state.counters["copy_distance_mod_4k"] = double(placed.wanted());
    state.counters["misplaced_copies"] = double(misplaced);
}

void BM_LongestEdidOtherBlocks(benchmark::State& state) { createReleaseOne(state, longestEdid(0x02), kCopyApart); }
BENCHMARK(BM_LongestEdidOtherBlocks)->ComputeStatistics("min", bench::minimum);

void BM_LongestEdidDisplayIdBlocks(benchmark::State& state) {
    createReleaseOne(state, longestEdid(0x70), kCopyApart);
}
BENCHMARK(BM_LongestEdidDisplayIdBlocks)->ComputeStatistics("min", bench::minimum);

void BM_LongestEdidOtherBlocksCopyAliased(benchmark::State& state) {
    createReleaseOne(state, longestEdid(0x02), kCopyAliased);
}
BENCHMARK(BM_LongestEdidOtherBlocksCopyAliased)->ComputeStatistics("min", bench::minimum);

}  // namespace
