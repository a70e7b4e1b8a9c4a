// Pictures per second and the adapter's cost per picture through the exports, against memcpy of
// the same bytes in the same run.
//
// Each iteration has the stand-in fill the ring but one buffer (free-run off, so nothing arrives
// unasked; under the default strategy, OldestFirstOverwrite, the last free buffer's picture
// would push out the oldest), then a host takes every picture as a host does: WaitForIntegration,
// GetImageAttributes, GetImage (the copy and the buffer's return). Every picture is ready when
// the host asks, so no wake-up is timed.
//
// The callback runs on the stand-in's thread while it delivers. Its share is the delivery's time
// into the adapter less the time of the same delivery into a bare DMA channel of the stand-in
// (another board, a ring of the same size, a callback that does nothing), measured side by side,
// the median over the iterations: what remains is the adapter's callback, while writing the
// pictures (by far the larger part for large ones) and the stand-in's own bookkeeping cancel
// out. Counters, per picture, medians of five repetitions:
//   host_ns      the host's three calls, the copy included
//   callback_ns  the adapter's callback
//   memcpy_ns    memcpy of the picture's bytes from a ring just written the same way
//   overhead_ns  host_ns + callback_ns - memcpy_ns: what the adapter adds to the copy
//   pictures/s   1 / (host_ns + callback_ns)
//   of_memcpy    memcpy_ns / (host_ns + callback_ns): the share of memcpy's throughput
//   allocs       heap allocations of the host's calls and the callback (every thread)
//   fk_call_ns   one call into the stand-in (a geometry read), for telling the stand-in's share
//                of host_ns and callback_ns: the adapter calls it for every picture (the
//                geometry for the attributes and the size check, the buffer's return, the
//                picture's buffer and time stamp in the callback)
// The Time column is host and callback of one iteration: a whole ring of pictures.
#include "AllocationCounter.h"
#include "ExportHost.h"
#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench_host;
using Clock = std::chrono::steady_clock;

struct Geometry {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bufferCount;
    std::uint32_t pictures() const { return bufferCount - 1; } // of one iteration
};

// A ring of 64 small pictures stays in the caches; five large ones (10 MB) in the shared cache.
const Geometry kGeometries[] = {{"64x64", 64, 64, 64}, {"1920x1080", 1920, 1080, 5}};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// Time and allocations of one part of an iteration, summed over the iterations.
struct Part {
    double seconds = 0;
    std::uint64_t allocations = 0;

    template <typename Work> double add(Work&& work)
    {
        const std::uint64_t allocationsBefore = allocation_counter::count();
        const Clock::time_point start = Clock::now();
        work();
        const double elapsed = secondsSince(start);
        allocations += allocation_counter::count() - allocationsBefore;
        seconds += elapsed;
        return elapsed;
    }
};

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

/// What the host's copy is measured against: memcpy of every picture of a ring that was just
/// written, as the stand-in writes the adapter's ring just before the host reads it.
class MemcpyRing {
public:
    MemcpyRing(std::size_t pictureBytes, std::uint32_t count) : ring_(count, std::vector<unsigned char>(pictureBytes))
    {
    }

    void write(unsigned char value)
    {
        for (std::vector<unsigned char>& picture : ring_)
            std::memset(picture.data(), value, picture.size());
        benchmark::ClobberMemory();
    }

    void copyAll(std::vector<unsigned char>& destination)
    {
        for (const std::vector<unsigned char>& picture : ring_)
            std::memcpy(destination.data(), picture.data(), picture.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::vector<unsigned char>> ring_;
};

void measure(benchmark::State& state, const Geometry& geometry)
{
    try {
        Adapter adapter;
        StandIn standIn;
        const GrayApplet applet(geometry.width, geometry.height);
        AcquiringChannel channel(adapter, standIn, applet, geometry.bufferCount);
        BareDmaChannel bare(standIn, applet, geometry.bufferCount);
        MemcpyRing memcpyRing(applet.pictureBytes(), geometry.pictures());
        std::vector<unsigned char> destination(applet.pictureBytes(), 1);
        const auto count = static_cast<std::int32_t>(geometry.pictures());

        Part bareDelivery;
        Part adapterDelivery;
        std::vector<double> callbackSeconds; // per iteration
        Part host;
        Part copy;
        Part framekitCalls;
        unsigned char value = 0;
        for (auto _ : state) {
            // Each ring is written right before it is read, so that both copies find the caches
            // alike; the bare ring goes first, so that it does not push the adapter's out.
            const double bareSeconds = bareDelivery.add([&] { bare.deliver(count); });
            bare.unblockAll();
            const double adapterSeconds = adapterDelivery.add([&] { channel.deliver(count); });
            const double hostSeconds = host.add([&] {
                grabReadyPictures(adapter, channel.channel(), destination, geometry.pictures());
                benchmark::DoNotOptimize(destination.data());
                benchmark::ClobberMemory();
            });
            memcpyRing.write(++value);
            copy.add([&] { memcpyRing.copyAll(destination); });
            framekitCalls.add([&] {
                for (std::int32_t call = 0; call < count; ++call)
                    benchmark::DoNotOptimize(bare.readWidth());
            });
            callbackSeconds.push_back(adapterSeconds - bareSeconds);
            state.SetIterationTime(std::max(hostSeconds, hostSeconds + callbackSeconds.back()));
        }

        const double pictures = static_cast<double>(state.iterations()) * geometry.pictures();
        const double hostNs = host.seconds * 1e9 / pictures;
        const double callbackNs = median(callbackSeconds) * 1e9 / geometry.pictures();
        const double memcpyNs = copy.seconds * 1e9 / pictures;
        const double adapterNs = hostNs + callbackNs;
        state.counters["host_ns"] = hostNs;
        state.counters["callback_ns"] = callbackNs;
        state.counters["memcpy_ns"] = memcpyNs;
        state.counters["overhead_ns"] = adapterNs - memcpyNs;
        state.counters["pictures/s"] = 1e9 / adapterNs;
        state.counters["of_memcpy"] = memcpyNs / adapterNs;
        const double callbackAllocations
            = static_cast<double>(adapterDelivery.allocations) - static_cast<double>(bareDelivery.allocations);
        state.counters["allocs"] = (static_cast<double>(host.allocations) + callbackAllocations) / pictures;
        state.counters["fk_call_ns"] = framekitCalls.seconds * 1e9 / pictures;
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const Geometry& geometry : kGeometries) {
        registerTimedByHand(std::string("GrabThroughExports/") + geometry.name, [&geometry](benchmark::State& state) {
            measure(state, geometry);
        })->Unit(benchmark::kMicrosecond);
    }
    return runBenchmarksShowingMedians(argc, argv);
}
