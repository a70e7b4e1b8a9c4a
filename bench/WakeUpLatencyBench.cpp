// Wake-up latency from the stand-in's callback to a host thread waiting in WaitForIntegration,
// against a bare condition-variable wake-up between two threads, side by side in each
// iteration.
//
// Through the adapter: a host thread waits in WaitForIntegration; the driver has the stand-in
// deliver one picture; the host thread notes the time when the wait returns with the image and
// subtracts the picture's time stamp, which the stand-in takes on its callback thread right
// before it calls the adapter (same clock: the time stamps count nanoseconds of the steady
// clock). Bare: a thread waits on a std::condition_variable; the driver notes the time, sets
// the flag and notifies under the mutex, as the adapter does; the waiter subtracts that time
// once it runs. Before each wake-up the driver lets the waiter settle into its wait for a while.
// Counters, medians over every wake-up of a repetition, then medians of five repetitions:
//   adapter_us  through the adapter (the Time column is its mean)
//   bare_us     the bare condition variable
//   x_bare      adapter_us / bare_us
#include "ExportHost.h"
#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench_host;
using Clock = std::chrono::steady_clock;

constexpr int kWakeUpsPerRepetition = 2000;
// Long enough for a waiter to be asleep in its wait, and far below the adapter's 7 ms wait.
constexpr auto kSettle = std::chrono::microseconds(200);

double nanosecondsNow()
{
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

/// Hands the latency of each wake-up (or a waiter's failure) from the waiting thread to the
/// driver. Thread-safe; not on the timed path.
class LatencyMailbox {
public:
    void post(double nanoseconds)
    {
        std::lock_guard lock(mutex_);
        latency_ = nanoseconds;
        posted_.notify_one();
    }
    void fail(std::string text)
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
        posted_.notify_one();
    }
    /// The next latency; throws the waiter's failure, or after a few seconds without one.
    double take()
    {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, std::chrono::seconds(5), [&] { return latency_ || failure_; }))
            throw std::runtime_error("no wake-up within 5 s");
        if (failure_)
            throw std::runtime_error(*failure_);
        const double latency = *latency_;
        latency_.reset();
        return latency;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::optional<double> latency_;
    std::optional<std::string> failure_;
};

/// A host thread that waits for images in WaitForIntegration and posts, for each one, the time
/// from its time stamp to the wait's return.
class AdapterWaiter {
public:
    AdapterWaiter(Adapter& adapter, std::uint64_t handle, LatencyMailbox& mailbox)
        : thread_([this, &adapter, handle, &mailbox] { run(adapter, handle, mailbox); })
    {
    }
    ~AdapterWaiter()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    void run(Adapter& adapter, std::uint64_t handle, LatencyMailbox& mailbox)
    {
        char error[256] = {};
        unsigned char pixels[64 * 64];
        try {
            while (!stop_.load()) {
                std::uint32_t acq = kAcqPending;
                adapter.WaitForIntegration(error, handle, &acq);
                const double woken = nanosecondsNow();
                if (acq == kAcqPending)
                    continue; // the wait's deadline passed; wait again
                check(acq == kAcqReady, std::string("WaitForIntegration: ") + error);
                tsXAV_ImageAttributes attributes{};
                attributes.recordSize = sizeof attributes;
                adapter.GetImageAttributes(error, handle, &attributes, &acq);
                check(acq == kAcqReady, std::string("GetImageAttributes: ") + error);
                check(std::size_t{attributes.width} * attributes.height <= sizeof pixels, "image too large");
                adapter.GetImage(error, handle, pixels, &acq);
                check(acq == kAcqReady, std::string("GetImage: ") + error);
                mailbox.post(woken - static_cast<double>(attributes.timestamp));
            }
        } catch (const std::exception& failure) {
            mailbox.fail(failure.what());
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// A thread that waits on a condition variable and posts, for each wake-up, the time from the
/// notifier's stamp to its running again.
class BareWaiter {
public:
    explicit BareWaiter(LatencyMailbox& mailbox) : thread_([this, &mailbox] { run(mailbox); }) { }
    ~BareWaiter()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        woken_.notify_one();
        thread_.join();
    }

    void wake()
    {
        const double stamp = nanosecondsNow();
        std::lock_guard lock(mutex_);
        stamp_ = stamp;
        woken_.notify_one();
    }

private:
    void run(LatencyMailbox& mailbox)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            woken_.wait(lock, [&] { return stamp_ || stop_; });
            if (stop_)
                return;
            const double latency = nanosecondsNow() - *stamp_;
            stamp_.reset();
            lock.unlock();
            mailbox.post(latency);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    std::optional<double> stamp_;
    bool stop_ = false;
    std::thread thread_;
};

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void measure(benchmark::State& state)
{
    try {
        Adapter adapter;
        StandIn standIn;
        const GrayApplet applet(64, 64);
        AcquiringChannel channel(adapter, standIn, applet, 4);
        LatencyMailbox adapterMailbox;
        LatencyMailbox bareMailbox;
        AdapterWaiter adapterWaiter(adapter, channel.handle(), adapterMailbox);
        BareWaiter bareWaiter(bareMailbox);
        std::vector<double> adapterLatencies;
        std::vector<double> bareLatencies;
        adapterLatencies.reserve(kWakeUpsPerRepetition);
        bareLatencies.reserve(kWakeUpsPerRepetition);
        for (auto _ : state) {
            std::this_thread::sleep_for(kSettle);
            channel.deliver(1);
            const double adapterLatency = adapterMailbox.take();
            std::this_thread::sleep_for(kSettle);
            bareWaiter.wake();
            bareLatencies.push_back(bareMailbox.take());
            adapterLatencies.push_back(adapterLatency);
            state.SetIterationTime(adapterLatency * 1e-9);
        }
        const double adapterMedian = median(adapterLatencies);
        const double bareMedian = median(bareLatencies);
        state.counters["adapter_us"] = adapterMedian * 1e-3;
        state.counters["bare_us"] = bareMedian * 1e-3;
        state.counters["x_bare"] = adapterMedian / bareMedian;
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("WakeUpThroughExports/64x64", &measure)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(kWakeUpsPerRepetition)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly();
    return runBenchmarksShowingMedians(argc, argv);
}
