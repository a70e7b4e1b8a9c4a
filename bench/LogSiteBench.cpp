// The cost of a log site whose level does not pass, against an empty loop body.
#include "logging/LogSite.h"
#include "platform/LibraryInitController.h"

#include <benchmark/benchmark.h>

using namespace quor::tools::logging;

static void EmptyLoop(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(++value);
}
BENCHMARK(EmptyLoop);

static void DisabledTraceSite(benchmark::State& state)
{
    LibraryInitController::init();
    CachedLogger logger("quor.Talvek.DmaPort");
    int value = 0;
    for (auto _ : state) {
        logTrace(logger.get(), "framekit/DmaPort", __LINE__, "picture ", ++value);
        benchmark::DoNotOptimize(value);
    }
    LibraryInitController::deinit();
}
BENCHMARK(DisabledTraceSite);

BENCHMARK_MAIN();
