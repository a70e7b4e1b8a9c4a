// Image copy and the pixel transformations against memcpy of the same bytes, measured side by
// side: each benchmark reports "of_memcpy", its throughput as a share of memcpy's.
#include "acquisition/PixelTransformation.h"
#include "acquisition/PlanarSplit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

const std::vector<std::int64_t> kImageBytes = {640 * 480 * 3, 1920 * 1080 * 3, 4096 * 3000 * 3};

using Copy = std::function<void(void*, const std::shared_ptr<Buffer>&)>;

double secondsOf(const Copy& copy, void* destination, const std::shared_ptr<Buffer>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    copy(destination, buffer);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `copy` from a buffer of the benchmark's size into a destination of the same size,
// alternating with memcpy of the same bytes so that both see the same machine. Reports the
// copy's time and "of_memcpy", its throughput as a share of memcpy's.
void measure(benchmark::State& state, const Copy& copy)
{
    const std::int64_t bytes = state.range(0);
    auto buffer = std::make_shared<Buffer>(bytes);
    std::memset(buffer->data(), 0x5A, bytes);
    std::vector<std::uint8_t> destination(bytes, 1);
    const Copy reference
        = [](void* to, const std::shared_ptr<Buffer>& from) { std::memcpy(to, from->data(), from->size()); };
    double copySeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state) {
        memcpySeconds += secondsOf(reference, destination.data(), buffer);
        const double seconds = secondsOf(copy, destination.data(), buffer);
        copySeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["of_memcpy"] = memcpySeconds / copySeconds;
}

void Memcpy(benchmark::State& state)
{
    measure(state, [](void* destination, const std::shared_ptr<Buffer>& buffer) {
        std::memcpy(destination, buffer->data(), buffer->size());
    });
}

void NoTransformationCopy(benchmark::State& state)
{
    const NoTransformation transformation;
    measure(state, [&](void* destination, const std::shared_ptr<Buffer>& buffer) {
        transformation.transform(destination, buffer);
    });
}

void RGB8PackedToPlanarVectorised(benchmark::State& state)
{
    const RGB8PackedToPlanar transformation;
    measure(state, [&](void* destination, const std::shared_ptr<Buffer>& buffer) {
        transformation.transform(destination, buffer);
    });
}

void measureKernel(benchmark::State& state, planar::SplitKernel kernel)
{
    if (kernel == nullptr) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    measure(state, [kernel](void* destination, const std::shared_ptr<Buffer>& buffer) {
        kernel(static_cast<const std::uint8_t*>(buffer->data()), static_cast<std::uint8_t*>(destination),
            buffer->size() / 3);
    });
}

void RGB8PackedToPlanarScalar(benchmark::State& state) { measureKernel(state, &planar::splitScalar); }
void RGB8PackedToPlanarSsse3(benchmark::State& state) { measureKernel(state, planar::ssse3Kernel()); }
void RGB8PackedToPlanarAvx2(benchmark::State& state) { measureKernel(state, planar::avx2Kernel()); }

void imageSizes(benchmark::internal::Benchmark* benchmark)
{
    for (std::int64_t bytes : kImageBytes)
        benchmark->Arg(bytes);
    benchmark->UseManualTime();
}

} // namespace

BENCHMARK(Memcpy)->Apply(imageSizes);
BENCHMARK(NoTransformationCopy)->Apply(imageSizes);
BENCHMARK(RGB8PackedToPlanarVectorised)->Apply(imageSizes);
BENCHMARK(RGB8PackedToPlanarScalar)->Apply(imageSizes);
BENCHMARK(RGB8PackedToPlanarSsse3)->Apply(imageSizes);
BENCHMARK(RGB8PackedToPlanarAvx2)->Apply(imageSizes);

BENCHMARK_MAIN();
