#pragma once

#include "acquisition/BufferQueue.h"
#include "framekit/Buffer.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include <memory>

class BufferAccess;

/// A point of the system clock by which a host thread gives up waiting.
using Deadline = boost::chrono::system_clock::time_point;

/// The consumer's view of one DMA port's buffers: which the DMA may fill (free queue), which
/// wait for the host (ready queue, oldest first) and which the host reads (current buffer).
/// Every access goes through a BufferAccess, which holds the one mutex for as long as it lives.
/// Thread-safe. Holds buffers only weakly; they belong to their DmaPort.
class BufferCoordinator {
public:
    BufferCoordinator();
    BufferCoordinator(const BufferCoordinator&) = delete;
    BufferCoordinator& operator=(const BufferCoordinator&) = delete;

    /// Waits for the mutex without a limit. Empty only when making the access failed.
    std::shared_ptr<BufferAccess> lock();
    /// Empty when the deadline passes before the mutex is had, or when making the access failed.
    std::shared_ptr<BufferAccess> tryLock(Deadline deadline);

private:
    friend class BufferAccess;

    // All three guarded by mutex_. A buffer is in at most one of them.
    std::shared_ptr<BufferQueue> freeQueue_;
    std::shared_ptr<BufferQueue> readyQueue_;
    // Empty or expired means no current buffer.
    std::weak_ptr<Buffer> current_;

    boost::timed_mutex mutex_;
    // Host threads wait on it for a ready buffer; only pushes wake them.
    boost::condition_variable_any bufferReady_;
};

/// Holds a BufferCoordinator's mutex from construction to destruction; kept for one operation
/// only. Dropped after a push, it wakes every waiting host thread before it unlocks. Bound to
/// the thread that made it.
class BufferAccess {
public:
    BufferAccess(BufferCoordinator& coordinator, boost::unique_lock<boost::timed_mutex> lock);
    ~BufferAccess();
    BufferAccess(const BufferAccess&) = delete;
    BufferAccess& operator=(const BufferAccess&) = delete;

    const std::shared_ptr<BufferQueue>& freeQueue() const { return coordinator_->freeQueue_; }
    const std::shared_ptr<BufferQueue>& readyQueue() const { return coordinator_->readyQueue_; }
    std::weak_ptr<Buffer> current() const { return coordinator_->current_; }

    /// A filled buffer: out of the free queue (when there) and onto the back of the ready queue.
    void push(const std::weak_ptr<Buffer>& buffer);
    /// The oldest ready buffer becomes current; the ready queue must not be empty.
    void takeOldest();
    /// The current buffer goes to the back of the free queue and back to the DMA.
    void releaseCurrent();
    /// Every ready buffer goes back to the DMA and to the free queue, in ready order.
    void releaseAllReady();
    /// The oldest ready buffer goes back to the DMA and to the free queue; the ready queue
    /// must not be empty.
    void releaseOldestReady();
    /// At most one wait for a push, until `deadline`; returns at once when it has passed.
    /// Gives up the mutex while it sleeps. The caller looks at the queues again.
    void wait(Deadline deadline);

private:
    void releaseFrontReady();

    BufferCoordinator* coordinator_;
    boost::unique_lock<boost::timed_mutex> lock_;
    bool notifyOnDrop_ = false;
};
