// Image copy and the pixel transformations against the limits of the same bytes, measured side by
// side. On large pictures memcpy is not the limit of one core: a copy with streaming stores,
// which do not read the destination into the cache first, is; no split can be faster than it.
// Each iteration times the row's copy and its references, each right after an untimed run of
// itself: memcpy, the streaming copy and, for the splits, cv::split where OpenCV's core was found
// at build time.
// Counters, medians of five repetitions:
//   of_memcpy    memcpy's time over the row's: its throughput as a share of memcpy's
//   of_limit     the streaming copy's time over the row's: its share of one core's limit
//   of_cv_split  cv::split's time over the row's (splits only): above 1 is ahead of it
// The source is a Buffer, allocated as the adapter allocates its ring; the destination starts on
// a cache line. The CPU column also counts the other copies of the iteration and the untimed runs.
#include "MedianReporter.h"
#include "acquisition/PixelTransformation.h"
#include "acquisition/PlanarSplit.h"

#include <benchmark/benchmark.h>

#if QT_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

#include <immintrin.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Image {
    const char* name;
    int width;
    int height;
    std::int64_t bytes() const { return std::int64_t{3} * width * height; }
};

// The last two exceed the last-level caches of most processors; the last one's planes do not
// start on cache lines.
const Image kImages[] = {{"640x480x3", 640, 480}, {"1920x1080x3", 1920, 1080}, {"4096x3000x3", 4096, 3000},
    {"4100x3001x3", 4100, 3001}};

/// Writes the picture in `buffer` (of `image`'s geometry) to `destination`.
using Copy = std::function<void(std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image& image)>;

void copyByMemcpy(std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image&)
{
    std::memcpy(destination, buffer->data(), buffer->size());
}

// One core's limit on a large picture: whole lines of a line-aligned destination written with
// streaming stores, the source asked for 12 kB ahead (the fastest of 3 to 24 kB), no head or tail
// to care about beyond what memcpy does.
void copyByStreaming(std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image&)
{
    const auto* source = static_cast<const std::uint8_t*>(buffer->data());
    const std::size_t bytes = buffer->size();
    constexpr std::size_t kAhead = 12 * 1024;
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        __builtin_prefetch(source + i + kAhead);
        const auto* from = reinterpret_cast<const __m128i*>(source + i);
        auto* to = reinterpret_cast<__m128i*>(destination + i);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        const __m128i d = _mm_loadu_si128(from + 3);
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    std::memcpy(destination + i, source + i, bytes - i);
    _mm_sfence();
}

#if QT_BENCH_HAVE_OPENCV
// The same planes as RGB8PackedToPlanar: the first component into the last plane.
void copyByCvSplit(std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image& image)
{
    const std::size_t pixels = std::size_t(image.width) * image.height;
    const cv::Mat packed(image.height, image.width, CV_8UC3, buffer->data());
    cv::Mat planes[3] = {cv::Mat(image.height, image.width, CV_8UC1, destination + 2 * pixels),
        cv::Mat(image.height, image.width, CV_8UC1, destination + pixels),
        cv::Mat(image.height, image.width, CV_8UC1, destination)};
    cv::split(packed, planes);
}
#endif

Copy throughTransformation(std::shared_ptr<const PixelTransformation> transformation)
{
    return [transformation](std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image&) {
        transformation->transform(destination, buffer);
    };
}

Copy throughKernel(planar::SplitKernel kernel)
{
    if (kernel == nullptr)
        return nullptr;
    return [kernel](std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer, const Image&) {
        kernel(static_cast<const std::uint8_t*>(buffer->data()), destination, buffer->size() / 3);
    };
}

struct Reference {
    const char* counter;
    Copy copy;
};

struct Row {
    const char* name;
    Copy copy; // null where this processor or build lacks what it needs
    const char* missing; // why it is null
    bool isSplit;
};

std::vector<Row> rows()
{
    const char* noInstructions = "this processor lacks the instructions";
    return {{"Memcpy", &copyByMemcpy, nullptr, false}, {"StreamingCopy", &copyByStreaming, nullptr, false},
        {"NoTransformation", throughTransformation(std::make_shared<NoTransformation>()), nullptr, false},
        {"RGB8PackedToPlanar", throughTransformation(std::make_shared<RGB8PackedToPlanar>()), nullptr, true},
#if QT_BENCH_HAVE_OPENCV
        {"CvSplit", &copyByCvSplit, nullptr, true},
#else
        {"CvSplit", nullptr, "built without OpenCV's core (Debian: libopencv-core-dev): cv::split not measured",
            true},
#endif
        {"PlanarKernelScalar", throughKernel(&planar::splitScalar), nullptr, true},
        {"PlanarKernelSsse3", throughKernel(planar::ssse3Kernel()), noInstructions, true},
        {"PlanarKernelAvx2", throughKernel(planar::avx2Kernel()), noInstructions, true},
        {"PlanarKernelAvx512", throughKernel(planar::avx512Kernel()), noInstructions, true}};
}

std::vector<Reference> referencesOf(const Row& row)
{
    std::vector<Reference> references{{"of_memcpy", &copyByMemcpy}, {"of_limit", &copyByStreaming}};
#if QT_BENCH_HAVE_OPENCV
    if (row.isSplit)
        references.push_back({"of_cv_split", &copyByCvSplit});
#else
    (void)row;
#endif
    return references;
}

// The time of `copy` run right after an untimed run of the same copy: each copy finds the caches
// as it leaves them, not as the one before it left them.
double secondsOfSecondRun(const Copy& copy, std::uint8_t* destination, const std::shared_ptr<Buffer>& buffer,
    const Image& image)
{
    copy(destination, buffer, image);
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    copy(destination, buffer, image);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct FreeAligned {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
};

// Runs `copy` from a buffer of the image into a destination of its size, alternating with the
// references so that all see the same machine. The order turns by one each iteration, so that
// every copy follows each of the others equally often: a copy that follows a streaming one finds
// the destination out of the cache.
void measure(benchmark::State& state, const Image& image, const Copy& copy, const std::vector<Reference>& references)
{
    const std::int64_t bytes = image.bytes();
    auto buffer = std::make_shared<Buffer>(bytes);
    std::memset(buffer->data(), 0x5A, bytes);
    const std::size_t lines = (bytes + 63) / 64;
    const std::unique_ptr<std::uint8_t, FreeAligned> destination(
        static_cast<std::uint8_t*>(std::aligned_alloc(64, lines * 64)));
    std::memset(destination.get(), 1, lines * 64);
    // The copy first, then the references.
    std::vector<const Copy*> copies{&copy};
    for (const Reference& reference : references)
        copies.push_back(&reference.copy);
    std::vector<double> seconds(copies.size());
    std::size_t first = 0;
    for (auto _ : state) {
        double copySeconds = 0;
        for (std::size_t k = 0; k < copies.size(); ++k) {
            const std::size_t which = (first + k) % copies.size();
            const double elapsed = secondsOfSecondRun(*copies[which], destination.get(), buffer, image);
            seconds[which] += elapsed;
            if (which == 0)
                copySeconds = elapsed;
        }
        state.SetIterationTime(copySeconds);
        first = (first + 1) % copies.size();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    for (std::size_t r = 0; r < references.size(); ++r)
        state.counters[references[r].counter] = seconds[r + 1] / seconds[0];
}

} // namespace

int main(int argc, char** argv)
{
    for (const Row& row : rows()) {
        if (!row.copy) {
            // One line that says why, instead of one for every image and repetition.
            benchmark::RegisterBenchmark(row.name, [missing = row.missing](benchmark::State& state) {
                state.SkipWithError(missing);
            })->Iterations(1);
            continue;
        }
        for (const Image& image : kImages) {
            const std::string name = std::string(row.name) + "/" + image.name;
            registerTimedByHand(
                name, [copy = row.copy, image, references = referencesOf(row)](benchmark::State& state) {
                    measure(state, image, copy, references);
                });
        }
    }
    return runBenchmarksShowingMedians(argc, argv);
}
