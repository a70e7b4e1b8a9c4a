#pragma once
// The console table of the benchmarks, without colours, with the medians of the repetitions only,
// the repetitions whose median it shows, and the main body that every benchmark program shares.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

// Every figure is the median of this many repetitions.
constexpr int kRepetitions = 5;
// How long a repetition of a benchmark timed by hand runs at least.
constexpr double kSecondsPerRepetition = 0.25;

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) { }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

/// Runs the registered benchmarks with the command line's options, showing medians only; the
/// exit status of a benchmark program's main.
inline int runBenchmarksShowingMedians(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

/// Registers a benchmark that times itself (`SetIterationTime`), repeated for its median.
template <typename Function>
benchmark::internal::Benchmark* registerTimedByHand(const std::string& name, Function&& function)
{
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Function>(function))
        ->UseManualTime()
        ->MinTime(kSecondsPerRepetition)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly();
}
