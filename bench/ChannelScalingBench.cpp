// The cost of a picture as host threads take pictures from several channels at once, against
// one channel alone in the same run: channels that wait for each other (a lock or a cache line
// that every channel's pictures write) make each picture dearer as channels are added.
//
// The rig: gray 64x64 DMA channels with rings of 64, free-run off; either one applet process of
// four channels on board 0, or two boards with a process of two channels each. One host thread
// per channel. Each round, every thread that takes part has the stand-in fill its channel's ring
// but one buffer (untimed; under the default strategy the last free buffer's picture would push
// out the oldest), all wait for each other, then each takes its 63 pictures with
// WaitForIntegration, GetImageAttributes and GetImage, timed on its own thread. Every iteration
// runs a round of channel 0 alone, then a round of all the channels measured, so that both see
// the same machine. Counters, medians over the iterations of five repetitions:
//   host_ns      a thread's time per picture, the mean over the threads of the round
//   one_ns       the same with channel 0 alone
//   x_one        host_ns / one_ns: 1 when channels do not wait for each other
//   pictures/s   the round's pictures over the time from the first thread's start to the last
//                thread's end: the pictures per second of all channels together
// The Time column is the whole round of all its channels.
#include "ExportHost.h"
#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench_host;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 64;
constexpr std::uint32_t kBufferCount = 64;
constexpr std::uint32_t kPictures = kBufferCount - 1; // per channel and round

struct Layout {
    const char* name;
    std::uint32_t boards;
    std::uint32_t channelsPerBoard;
    std::uint32_t takenAtOnce;
};

const Layout kLayouts[] = {
    {"1_of_4_channels", 1, 4, 1},
    {"2_of_4_channels", 1, 4, 2},
    {"4_of_4_channels", 1, 4, 4},
    {"2_boards_of_2_channels", 2, 2, 4},
};

/// What one thread did in a round.
struct Taking {
    Clock::time_point start;
    Clock::time_point end;
};

/// One host thread per channel, each taking part in the rounds that the benchmark's thread
/// starts; a round's threads deliver, wait for each other, then take their pictures.
class HostThreads {
public:
    HostThreads(Adapter& adapter, StandIn& standIn, AcquiringChannels& channels)
        : adapter_(adapter),
          standIn_(standIn),
          channels_(channels),
          takings_(channels.size()),
          sync_(static_cast<std::ptrdiff_t>(channels.size() + 1))
    {
        for (std::size_t thread = 0; thread < channels.size(); ++thread)
            threads_.emplace_back([this, thread] { run(thread); });
    }
    ~HostThreads()
    {
        stop_ = true;
        sync_.arrive_and_wait();
        for (std::thread& thread : threads_)
            thread.join();
    }
    HostThreads(const HostThreads&) = delete;
    HostThreads& operator=(const HostThreads&) = delete;

    /// A round of the first `count` channels; what their threads did, or the first failure.
    const std::vector<Taking>& round(std::size_t count)
    {
        active_ = count;
        sync_.arrive_and_wait(); // go
        sync_.arrive_and_wait(); // delivered
        sync_.arrive_and_wait(); // taken
        const std::lock_guard held(failureMutex_);
        check(failure_.empty(), failure_);
        return takings_;
    }

private:
    void run(std::size_t thread)
    {
        std::vector<unsigned char> destination(std::size_t{kWidth} * kHeight);
        for (;;) {
            sync_.arrive_and_wait();
            if (stop_)
                return;
            const bool takesPart = thread < active_;
            attempt([&] {
                if (takesPart)
                    channels_[thread].deliver(standIn_, static_cast<std::int32_t>(kPictures));
            });
            sync_.arrive_and_wait();
            attempt([&] {
                if (!takesPart)
                    return;
                takings_[thread].start = Clock::now();
                grabReadyPictures(adapter_, channels_[thread], destination, kPictures);
                takings_[thread].end = Clock::now();
                benchmark::DoNotOptimize(destination.data());
            });
            sync_.arrive_and_wait();
        }
    }

    template <typename Work> void attempt(Work&& work)
    {
        try {
            work();
        } catch (const std::exception& failure) {
            const std::lock_guard held(failureMutex_);
            if (failure_.empty())
                failure_ = failure.what();
        }
    }

    Adapter& adapter_;
    StandIn& standIn_;
    AcquiringChannels& channels_;
    // Each thread writes its own entry; the benchmark's thread reads them after the round.
    std::vector<Taking> takings_;
    // Written by the benchmark's thread before the barrier that starts a round.
    std::size_t active_ = 0;
    bool stop_ = false;
    std::barrier<> sync_;
    std::mutex failureMutex_;
    std::string failure_;
    std::vector<std::thread> threads_;
};

struct RoundFigures {
    double nsPerPicture; // a thread's, the mean over the threads
    double wallSeconds;
};

RoundFigures figuresOf(const std::vector<Taking>& takings, std::size_t count)
{
    double threadSeconds = 0;
    Clock::time_point first = takings[0].start;
    Clock::time_point last = takings[0].end;
    for (std::size_t thread = 0; thread < count; ++thread) {
        threadSeconds += std::chrono::duration<double>(takings[thread].end - takings[thread].start).count();
        first = std::min(first, takings[thread].start);
        last = std::max(last, takings[thread].end);
    }
    return {threadSeconds * 1e9 / static_cast<double>(count * kPictures),
        std::chrono::duration<double>(last - first).count()};
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void measure(benchmark::State& state, const Layout& layout)
{
    try {
        Adapter adapter;
        StandIn standIn;
        std::vector<std::unique_ptr<GrayApplet>> applets;
        std::vector<const GrayApplet*> boardApplets;
        for (std::uint32_t board = 0; board < layout.boards; ++board) {
            applets.push_back(std::make_unique<GrayApplet>(kWidth, kHeight, layout.channelsPerBoard));
            boardApplets.push_back(applets.back().get());
        }
        AcquiringChannels channels(adapter, standIn, boardApplets, kBufferCount);
        HostThreads threads(adapter, standIn, channels);

        std::vector<double> oneNs;
        std::vector<double> hostNs;
        std::vector<double> picturesPerSecond;
        for (auto _ : state) {
            oneNs.push_back(figuresOf(threads.round(1), 1).nsPerPicture);
            const RoundFigures all = figuresOf(threads.round(layout.takenAtOnce), layout.takenAtOnce);
            hostNs.push_back(all.nsPerPicture);
            picturesPerSecond.push_back(layout.takenAtOnce * kPictures / all.wallSeconds);
            state.SetIterationTime(all.wallSeconds);
        }
        state.counters["host_ns"] = median(hostNs);
        state.counters["one_ns"] = median(oneNs);
        state.counters["x_one"] = median(hostNs) / median(oneNs);
        state.counters["pictures/s"] = median(picturesPerSecond);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const Layout& layout : kLayouts) {
        registerTimedByHand(std::string("ChannelsAtOnce/") + layout.name, [&layout](benchmark::State& state) {
            measure(state, layout);
        })->Unit(benchmark::kMicrosecond);
    }
    return runBenchmarksShowingMedians(argc, argv);
}
