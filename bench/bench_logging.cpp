// The cost of a message: with no logging library (one pointer test, no
// allocation), delivered to an entry point that discards it, and delivered
// to the simulated logging module that records it.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <map>
#include <string>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "platform/sim/sim_machine.h"
#include "support/logger.h"

namespace {

using ov::test::AllocHook;

void* discardGetLogger() { return nullptr; }
void discardLog(void*, const char*, int, const char*) {}

void logOne(tolvane::Logger& logger) { logger.print(2, "Screen (%d, %d) %d x %d", 0, 0, 1920, 1080); }
// The unformatted form, as the library sends "Screen update begin".
void writeOne(tolvane::Logger& logger) { logger.write(2, "Screen update begin"); }

using Send = void (*)(tolvane::Logger&);

void measure(benchmark::State& state, tolvane::Logger& logger, ov::sim::SimMachine* clearEvery, Send send = logOne) {
    AllocHook::arm();
    for (int i = 0; i < 100; ++i) send(logger);
    const double allocations = double(AllocHook::count()) / 100.0;
    AllocHook::disarm();
    std::size_t n = 0;
    for (auto _ : state) {
        send(logger);
        if (clearEvery && ++n % 1024 == 0) clearEvery->loader.clearLogMessages();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_message"] = allocations;
}

// The floor for logging that is off: a test of a pointer that the compiler
// cannot see through.
void BM_PointerTest(benchmark::State& state) {
    void* volatile entry = nullptr;
    for (auto _ : state) {
        benchmark::ClobberMemory();
        if (entry) reinterpret_cast<tolvane::Logger::LogFn>(entry)(nullptr, "", 2, "");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerTest)->ComputeStatistics("min", bench::minimum);

// The same test in an out-of-line printf-style function: the least that a
// message can cost when the test is not inlined into the caller, since the
// variable arguments are taken before the test.
void* volatile noEntry = nullptr;
__attribute__((noinline)) void forward(int level, const char* format, va_list args) {
    reinterpret_cast<void (*)(int, const char*, va_list)>(noEntry)(level, format, args);
}
__attribute__((noinline)) void testedCall(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (noEntry) forward(level, format, args);
    va_end(args);
}

void BM_PointerTestCall(benchmark::State& state) {
    for (auto _ : state) {
        testedCall(2, "Screen (%d, %d) %d x %d", 0, 0, 1920, 1080);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerTestCall)->ComputeStatistics("min", bench::minimum);

void BM_LogWithoutLibrary(benchmark::State& state) {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    m.loader.removeModule(tolvane::kLoggingLibraryName);
    tolvane::Logger logger("liborvel2");
    measure(state, logger, nullptr);
}
BENCHMARK(BM_LogWithoutLibrary)->ComputeStatistics("min", bench::minimum);

void BM_LogWriteWithoutLibrary(benchmark::State& state) {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    m.loader.removeModule(tolvane::kLoggingLibraryName);
    tolvane::Logger logger("liborvel2");
    measure(state, logger, nullptr, writeOne);
}
BENCHMARK(BM_LogWriteWithoutLibrary)->ComputeStatistics("min", bench::minimum);

void BM_LogToDiscardingLibrary(benchmark::State& state) {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    m.loader.removeModule(tolvane::kLoggingLibraryName);
    m.loader.addModule(tolvane::kLoggingLibraryName,
                       {{"tolvane_get_logger", reinterpret_cast<void*>(&discardGetLogger)},
                        {"tolvane_log", reinterpret_cast<void*>(&discardLog)}},
                       false);
    tolvane::Logger logger("liborvel2");
    measure(state, logger, nullptr);
}
BENCHMARK(BM_LogToDiscardingLibrary)->ComputeStatistics("min", bench::minimum);

void BM_LogToSimulatedLibrary(benchmark::State& state) {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    tolvane::Logger logger("liborvel2");
    measure(state, logger, &m);
}
BENCHMARK(BM_LogToSimulatedLibrary)->ComputeStatistics("min", bench::minimum);

}  // namespace
