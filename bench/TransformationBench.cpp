// Image copy and the pixel transformations against memcpy of the same bytes, measured side by
// side: for each image, every copy reports "of_memcpy", its throughput as a share of memcpy's in
// the same run. Each copy runs five repetitions; the table shows their medians. The CPU column
// also counts memcpy's runs and the untimed ones.
#include "MedianReporter.h"
#include "acquisition/PixelTransformation.h"
#include "acquisition/PlanarSplit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Image {
    const char* name;
    std::int64_t bytes;
};

const Image kImages[]
    = {{"640x480x3", 640 * 480 * 3}, {"1920x1080x3", 1920 * 1080 * 3}, {"4096x3000x3", 4096 * 3000 * 3}};

constexpr int kRepetitions = 5;
constexpr double kSecondsPerRepetition = 0.25;

using Copy = std::function<void(void*, const std::shared_ptr<Buffer>&)>;

void copyByMemcpy(void* destination, const std::shared_ptr<Buffer>& buffer)
{
    std::memcpy(destination, buffer->data(), buffer->size());
}

// The time of `copy` run right after an untimed run of the same copy: each copy finds the caches
// as it leaves them, not as the other one left them.
double secondsOfSecondRun(const Copy& copy, void* destination, const std::shared_ptr<Buffer>& buffer)
{
    copy(destination, buffer);
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    copy(destination, buffer);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `copy` from a buffer of the image's size into a destination of the same size,
// alternating with memcpy of the same bytes so that both see the same machine. Reports the
// copy's time and "of_memcpy", its throughput as a share of memcpy's.
void measure(benchmark::State& state, std::int64_t bytes, const Copy& copy)
{
    auto buffer = std::make_shared<Buffer>(bytes);
    std::memset(buffer->data(), 0x5A, bytes);
    std::vector<std::uint8_t> destination(bytes, 1);
    double copySeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state) {
        memcpySeconds += secondsOfSecondRun(&copyByMemcpy, destination.data(), buffer);
        const double seconds = secondsOfSecondRun(copy, destination.data(), buffer);
        copySeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["of_memcpy"] = memcpySeconds / copySeconds;
}

Copy throughTransformation(std::shared_ptr<const PixelTransformation> transformation)
{
    return [transformation](void* destination, const std::shared_ptr<Buffer>& buffer) {
        transformation->transform(destination, buffer);
    };
}

Copy throughKernel(planar::SplitKernel kernel)
{
    if (kernel == nullptr)
        return nullptr;
    return [kernel](void* destination, const std::shared_ptr<Buffer>& buffer) {
        kernel(static_cast<const std::uint8_t*>(buffer->data()), static_cast<std::uint8_t*>(destination),
            buffer->size() / 3);
    };
}

struct NamedCopy {
    const char* name;
    Copy copy; // null where this processor lacks the instructions
};

std::vector<NamedCopy> copies()
{
    return {{"Memcpy", &copyByMemcpy},
        {"NoTransformation", throughTransformation(std::make_shared<NoTransformation>())},
        {"RGB8PackedToPlanarVectorised", throughTransformation(std::make_shared<RGB8PackedToPlanar>())},
        {"RGB8PackedToPlanarScalar", throughKernel(&planar::splitScalar)},
        {"RGB8PackedToPlanarSsse3", throughKernel(planar::ssse3Kernel())},
        {"RGB8PackedToPlanarAvx2", throughKernel(planar::avx2Kernel())},
        {"RGB8PackedToPlanarAvx512", throughKernel(planar::avx512Kernel())}};
}

} // namespace

int main(int argc, char** argv)
{
    for (const NamedCopy& named : copies()) {
        for (const Image& image : kImages) {
            const std::string name = std::string(named.name) + "/" + image.name;
            benchmark::RegisterBenchmark(name.c_str(),
                [copy = named.copy, bytes = image.bytes](benchmark::State& state) {
                    if (!copy) {
                        state.SkipWithError("this processor lacks the instructions");
                        return;
                    }
                    measure(state, bytes, copy);
                })
                ->UseManualTime()
                ->MinTime(kSecondsPerRepetition)
                ->Repetitions(kRepetitions)
                ->DisplayAggregatesOnly();
        }
    }
    return runBenchmarksShowingMedians(argc, argv);
}
