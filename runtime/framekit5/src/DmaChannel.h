#pragma once

#include "AppletDescription.h"
#include "MemoryHead.h"
#include "ParameterValue.h"
#include "TestPattern.h"
#include "framekit5/framekit5.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace fk5 {

struct ChannelCounters {
    std::int64_t unblocks = 0;
    std::int64_t lostPictures = 0;
    std::int64_t deliveredPictures = 0;
    std::int64_t callbacks = 0;
    std::int64_t oversizedPictures = 0;

    ChannelCounters& operator+=(const ChannelCounters& other);
};

/// What the library shares with every DMA channel's callback thread: read without a lock.
struct AcquisitionShared {
    std::atomic<bool> freeRun{true};
};

/// A request of fk5sim_deliverPictures; the requester and the callback thread share it.
/// Guarded by the channel's mutex.
struct DeliveryRequest {
    std::int32_t remaining;
    std::int32_t landed = 0; // pictures that found a buffer
    bool oversized = false; // a picture did not fit the buffer it found
    bool finished = false;
    bool aborted = false; // the channel stopped first
};

/// One DMA channel of an opened board: its parameters, its callback and its acquisition, which
/// runs on a thread of its own (the callback thread) that writes pictures into the buffers of
/// the memory head and calls the callback.
///
/// Not thread-safe: every member function but the constant ones requires mutex(), which guards
/// the channel's state and, while the channel is bound to a memory head, the states of that
/// head's buffers (see MemoryHead). The callback thread takes the mutex, and gives it up while it
/// writes a picture (into a buffer marked Filling) and while it calls the callback. The object
/// must outlive its thread: its owner stops the channel (and joins the thread) before
/// destroying it. Aligned to a cache line, so that channels that run at once share none.
class alignas(64) DmaChannel {
public:
    enum class State { Idle, Running, Stopping };

    DmaChannel(std::uint32_t id, const DmaChannelSetup& setup, const std::vector<ExtraParameter>& extras,
               std::uint64_t timestampFrequency, const AcquisitionShared& shared);
    DmaChannel(const DmaChannel&) = delete;
    DmaChannel& operator=(const DmaChannel&) = delete;

    std::uint32_t id() const { return id_; }
    const DmaChannelSetup& setup() const { return setup_; }
    std::mutex& mutex() { return mutex_; }
    /// Signalled when a delivery request or a stop has finished.
    std::condition_variable& changed() { return changed_; }

    /// The channel's value of a DMA-channel parameter (geometry, format, extras), or null.
    ParameterValue* findParameter(std::int32_t id);

    State state() const { return state_; }
    bool threadAlive() const { return threadAlive_; }
    const std::optional<FkApcControl>& callback() const { return callback_; }
    /// Refused (Failure) unless the channel is Idle.
    void setCallback(const std::optional<FkApcControl>& callback);

    /// Idle -> Running: starts the callback thread, which writes into `head` (named `handle`);
    /// the head is in use until the channel has stopped, and bound to this channel until another
    /// channel starts into it or it is freed. Requires the grabber's mutex too. Throws a Failure
    /// when the thread cannot start.
    void start(MemoryHead& head, FkMemHead* handle);
    bool writesInto(const MemoryHead& head) const { return head_ == &head; }
    /// The memory head bound to this channel, if `handle` names it.
    MemoryHead* boundHead(FkMemHead* handle) const { return handle == boundHandle_ ? boundHead_ : nullptr; }
    /// The bound memory head is freed or bound to another channel. Requires the grabber's mutex too.
    void forgetBoundHead();
    /// Running -> Stopping: tells the callback thread to end and hands it over; the caller joins
    /// it without holding the mutex and then calls finishStop.
    std::thread beginStop();
    /// Stopping -> Idle, once the thread has been joined. Requires the grabber's mutex too.
    void finishStop();

    /// Queues `count` pictures for the callback thread (Running only).
    std::shared_ptr<DeliveryRequest> requestDelivery(std::int32_t count);
    /// Makes the callback thread look at free-run again.
    void wake() { wake_.notify_all(); }

    std::int64_t lostSinceStart() const { return lostSinceStart_; }
    const ChannelCounters& counters() const { return counters_; }
    void countUnblock() { ++counters_.unblocks; }

    /// Whether `thread` is this channel's callback thread (until the channel is Idle again).
    /// Requires no lock.
    bool runsOn(std::thread::id thread) const { return callbackThread_.load(std::memory_order_acquire) == thread; }

private:
    enum class Delivery { Landed, Lost, Oversized };

    void generate();
    Delivery deliverOne(std::unique_lock<std::mutex>& lock);
    std::uint64_t takeTimestamp();
    PictureGeometry geometry();

    const std::uint32_t id_;
    const DmaChannelSetup setup_;
    const std::uint64_t timestampFrequency_;
    const AcquisitionShared& shared_;

    std::mutex mutex_; // guards everything below, see the class
    std::condition_variable changed_;
    std::map<std::int32_t, ParameterValue> parameters_;
    std::optional<FkApcControl> callback_;

    State state_ = State::Idle;
    MemoryHead* head_ = nullptr; // Running and Stopping: the head the thread writes into
    FkMemHead* boundHandle_ = nullptr; // the head this channel last started into, while it exists
    MemoryHead* boundHead_ = nullptr;
    std::thread thread_;
    std::atomic<std::thread::id> callbackThread_{}; // kept from start to finishStop; thread_ goes earlier
    bool threadAlive_ = false;
    bool stopRequested_ = false;
    std::condition_variable wake_; // the callback thread waits here for work
    std::deque<std::shared_ptr<DeliveryRequest>> requests_;

    std::int64_t nextPicture_ = 1; // numbers go on across restarts, lost pictures included
    std::uint64_t lastTimestamp_ = 0;
    std::int64_t lostSinceStart_ = 0;
    ChannelCounters counters_;
};

} // namespace fk5
