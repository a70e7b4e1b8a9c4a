/*
 * Runs one DMA channel: its parameter values, its start and stop, and the thread that makes the
 * pictures. That thread runs generate, which holds mutex_ except while it waits, fills a buffer or
 * runs the callback. The other methods here take no lock themselves, so a caller that shares the
 * channel with the running thread has to hold mutex_. Requests and stops are flagged in shared
 * fields and announced through wake_; the thread answers through changed_ when a request is
 * finished or it ends. A stop goes through beginStop, a join of the returned thread, then
 * finishStop.
 */
#include "DmaChannel.h"

#include "BuiltInParameters.h"
#include "Failure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace fk5 {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

} // namespace

// Sums are built with this operator, so a counter that is added to the struct but not here would
// be missing from them.
ChannelCounters& ChannelCounters::operator+=(const ChannelCounters& other)
{
    unblocks += other.unblocks;
    lostPictures += other.lostPictures;
    deliveredPictures += other.deliveredPictures;
    callbacks += other.callbacks;
    oversizedPictures += other.oversizedPictures;
    return *this;
}

DmaChannel::DmaChannel(std::uint32_t id, const DmaChannelSetup& setup, const std::vector<ExtraParameter>& extras,
                       std::uint64_t timestampFrequency, const AcquisitionShared& shared)
    : id_(id), setup_(setup), timestampFrequency_(timestampFrequency), shared_(shared)
{
    // The geometry entries must exist for the channel's whole life, because geometry() uses the
    // result of findParameter without a null check.
    parameters_.emplace(FK_WIDTH, ParameterValue::unsignedInteger(FkTypeUInt32, setup.width));
    parameters_.emplace(FK_HEIGHT, ParameterValue::unsignedInteger(FkTypeUInt32, setup.height));
    parameters_.emplace(FK_XOFFSET, ParameterValue::unsignedInteger(FkTypeUInt32, setup.xOffset));
    parameters_.emplace(FK_YOFFSET, ParameterValue::unsignedInteger(FkTypeUInt32, setup.yOffset));
    parameters_.emplace(FK_FORMAT, ParameterValue::signedInteger(FkTypeInt32, setup.format));
    for (const ExtraParameter& extra : extras)
        parameters_.emplace(extra.id, extra.initial);
}

// Gives a pointer into the channel's own storage, not a copy; a change made through it shows in
// the next picture, since the geometry is read afresh for each one.
ParameterValue* DmaChannel::findParameter(std::int32_t id)
{
    const auto found = parameters_.find(id);
    return found != parameters_.end() ? &found->second : nullptr;
}

void DmaChannel::setCallback(const std::optional<FkApcControl>& callback)
{
    if (state_ != State::Idle)
        throw Failure(FkErrorAcquisitionRunning, "the callback of a DMA channel that acquires stays as it is");
    callback_ = callback;
}

void DmaChannel::start(MemoryHead& head, FkMemHead* handle)
{
    // The new thread first waits for mutex_. With the caller holding it, everything set here,
    // callbackThread_ and state_ included, is in place before the first picture.
    head_ = &head;
    head.inUse = true;
    head.boundDma = id_;
    boundHandle_ = handle;
    // The binding outlasts the run: finishStop clears head_ but leaves the bound pair until
    // forgetBoundHead.
    boundHead_ = &head;
    stopRequested_ = false;
    lostSinceStart_ = 0;
    try {
        thread_ = std::thread(&DmaChannel::generate, this);
        callbackThread_.store(thread_.get_id(), std::memory_order_release);
    } catch (const std::system_error& error) {
        head.inUse = false;
        head_ = nullptr;
        throw Failure(FkErrorInvalidArgument, std::string("the callback thread cannot start: ") + error.what());
    }
    threadAlive_ = true;
    state_ = State::Running;
}

void DmaChannel::forgetBoundHead()
{
    boundHandle_ = nullptr;
    boundHead_ = nullptr;
}

std::thread DmaChannel::beginStop()
{
    state_ = State::Stopping;
    stopRequested_ = true;
    wake_.notify_all();
    // Moves the thread out so that the caller can join it with mutex_ released; joining under the
    // lock would deadlock, as generate needs it to end.
    return std::move(thread_);
}

void DmaChannel::finishStop()
{
    // Valid once the thread has been joined, because deliverOne uses head_ until then.
    head_->inUse = false;
    head_ = nullptr;
    callbackThread_.store(std::thread::id(), std::memory_order_release);
    state_ = State::Idle;
}

std::shared_ptr<DeliveryRequest> DmaChannel::requestDelivery(std::int32_t count)
{
    // The count must be at least 1: generate lowers it before comparing with 0. The caller shares
    // ownership, so it can still read the outcome after the request has left the queue.
    auto request = std::make_shared<DeliveryRequest>(DeliveryRequest{count});
    requests_.push_back(request);
    wake_.notify_all();
    return request;
}

PictureGeometry DmaChannel::geometry()
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::int64_t format = 0;
    findParameter(FK_WIDTH)->toUnsigned(width);
    findParameter(FK_HEIGHT)->toUnsigned(height);
    findParameter(FK_FORMAT)->toSigned(format);
    return PictureGeometry{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                           static_cast<std::int32_t>(format)};
}

std::uint64_t DmaChannel::takeTimestamp()
{
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    const std::uint64_t frequency = timestampFrequency_;
    // Whole seconds and the remainder are converted apart, because nanoseconds times frequency
    // would soon overflow 64 bits. At 1000 ticks per second, 2500000000 ns gives 2 * 1000 + 500 =
    // 2500 ticks.
    const std::uint64_t ticks =
        nanoseconds / kNanosecondsPerSecond * frequency +
        static_cast<std::uint64_t>(static_cast<double>(nanoseconds % kNanosecondsPerSecond) *
                                   static_cast<double>(frequency) / static_cast<double>(kNanosecondsPerSecond));
    // Two pictures never share a time stamp, whatever the clock's resolution.
    lastTimestamp_ = ticks > lastTimestamp_ ? ticks : lastTimestamp_ + 1;
    return lastTimestamp_;
}

// Writes one picture into the next free buffer and calls the callback, without the lock for
// both; a picture without a free buffer is lost. A picture larger than its buffer is not
// written at all: a real DMA would write past the caller's memory.
DmaChannel::Delivery DmaChannel::deliverOne(std::unique_lock<std::mutex>& lock)
{
    // The number is used up before a buffer is sought, so a lost or oversized picture leaves a
    // gap: if 7 is lost, the next one is 8.
    const std::int64_t picture = nextPicture_++;
    const std::optional<std::size_t> index = head_->takeNextFree();
    if (!index) {
        ++lostSinceStart_;
        ++counters_.lostPictures;
        return Delivery::Lost;
    }
    const BufferSlot target = head_->slot(*index);
    const PictureGeometry pictureGeometry = geometry();
    const std::optional<std::uint64_t> bytes = pictureBytes(pictureGeometry);
    // A size that pictureBytes cannot give counts as not fitting.
    if (!bytes || *bytes > target.size) {
        head_->cancelFill(*index);
        ++counters_.oversizedPictures;
        std::fprintf(stderr,
            "framekit5: picture %lld of DMA channel %u (%u x %u, format %d) does not fit buffer %zu of "
            "%llu bytes and is not written\n",
            static_cast<long long>(picture), id_, pictureGeometry.width, pictureGeometry.height, pictureGeometry.format,
            *index, static_cast<unsigned long long>(target.size));
        return Delivery::Oversized;
    }
    const std::optional<FkApcControl> callback = callback_;
    lock.unlock();
    writeTestPattern(target.address, pictureGeometry, picture);
    lock.lock();
    // The fill is completed before the callback runs, so that the callback can already look its
    // picture up by number.
    head_->completeFill(*index, picture, takeTimestamp());
    ++counters_.deliveredPictures;
    if (!callback)
        return Delivery::Landed;
    // A callback may call back into the library; with mutex_ still held, a call that needs it
    // would deadlock.
    lock.unlock();
    callback->callback(picture, callback->data);
    lock.lock();
    ++counters_.callbacks;
    return Delivery::Landed;
}

void DmaChannel::generate()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    Clock::time_point nextDue = Clock::now();
    while (!stopRequested_) {
        // Requests go before free-run pictures. One picture is made per pass, so a stop takes
        // effect between two pictures of a long request.
        if (!requests_.empty()) {
            const std::shared_ptr<DeliveryRequest> request = requests_.front();
            switch (deliverOne(lock)) {
            case Delivery::Landed:
                ++request->landed;
                break;
            case Delivery::Oversized:
                request->oversized = true;
                break;
            case Delivery::Lost:
                break;
            }
            // The request stays at the front until its last picture is done. It is finished only
            // after deliverOne returns, hence after that picture's callback.
            if (--request->remaining == 0) {
                request->finished = true;
                requests_.pop_front();
                changed_.notify_all();
            }
            continue;
        }
        if (!shared_.freeRun.load(std::memory_order_relaxed) || setup_.frameRate <= 0) {
            // A spurious wake-up does no harm, as the loop checks everything again. Restarting
            // nextDue from now keeps the idle time from being made up in a burst.
            wake_.wait(lock);
            nextDue = Clock::now();
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < nextDue) {
            wake_.wait_until(lock, nextDue);
            continue;
        }
        deliverOne(lock);
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / setup_.frameRate));
        // Keeps the rhythm after a small delay but drops periods missed altogether. With a period
        // of 100 ms and a picture due at 100, delivery at 130 makes the next due at 200; delivery
        // at 350 makes it 350, not 200.
        nextDue = std::max(nextDue + period, now);
    }
    // Requests cut short by the stop are marked finished as well as aborted, so that whoever waits
    // for them is released.
    for (const std::shared_ptr<DeliveryRequest>& request : requests_) {
        request->finished = true;
        request->aborted = true;
    }
    requests_.clear();
    threadAlive_ = false;
    changed_.notify_all();
}

} // namespace fk5
