// The cost of a log site whose level does not pass, against the least that any such site must
// do: one relaxed load of a level threshold and a compare. Each iteration times a block of
// calls of each, one after the other, so that both see the same machine. Counters, medians of
// five repetitions:
//   site_ns   a disabled trace site (the Time column is its block)
//   limit_ns  the load and compare
//   x_limit   site_ns / limit_ns
#include "MedianReporter.h"
#include "logging/LogSite.h"
#include "platform/LibraryInitController.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

using namespace quor::tools::logging;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCallsPerBlock = 4096;

// The threshold of a logger that lets nothing below level 6 pass.
std::atomic<std::uint32_t> limitThreshold{6};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void DisabledTraceSite(benchmark::State& state)
{
    LibraryInitController::init();
    CachedLogger logger("quor.Talvek.DmaPort");
    if (logger.get().isEnabled(kTraceLevel)) {
        state.SkipWithError("the trace level passes: unset the trace-hub level variables");
        LibraryInitController::deinit();
        return;
    }
    int value = 0;
    double siteSeconds = 0;
    double limitSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int call = 0; call < kCallsPerBlock; ++call) {
            if (kTraceLevel >= limitThreshold.load(std::memory_order_relaxed))
                benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(++value);
        }
        limitSeconds += secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < kCallsPerBlock; ++call) {
            logTrace(logger.get(), "framekit/DmaPort", __LINE__, "picture ", ++value);
            benchmark::DoNotOptimize(value);
        }
        const double seconds = secondsSince(start);
        siteSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double calls = static_cast<double>(state.iterations()) * kCallsPerBlock;
    state.counters["site_ns"] = siteSeconds * 1e9 / calls;
    state.counters["limit_ns"] = limitSeconds * 1e9 / calls;
    state.counters["x_limit"] = siteSeconds / limitSeconds;
    LibraryInitController::deinit();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("DisabledTraceSite", &DisabledTraceSite)
        ->UseManualTime()
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly();
    return runBenchmarksShowingMedians(argc, argv);
}
