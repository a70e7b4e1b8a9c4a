#pragma once

#include "acquisition/BufferQueue.h"
#include "acquisition/TimedMutex.h"
#include "framekit/Buffer.h"
#include "platform/ThreadSafety.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_types.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BufferAccess;

/// A point of the system clock by which a host thread gives up waiting.
using Deadline = boost::chrono::system_clock::time_point;

/// The consumer's view of one DMA port's buffers: which the DMA may fill (free queue), which
/// wait for the host (ready queue, oldest first), which the host reads (current buffer), and
/// which host threads copy from now (borrowed). Every access goes through a BufferAccess, which
/// holds the one mutex for as long as it lives. Thread-safe. Holds buffers only weakly; they
/// belong to their DmaPort, which tells it when a ring goes and when a new one is made. Between
/// the two it knows no ring, and every buffer of the old one is left alone: none goes back to
/// the DMA through it.
class BufferCoordinator {
public:
    BufferCoordinator();
    BufferCoordinator(const BufferCoordinator&) = delete;
    BufferCoordinator& operator=(const BufferCoordinator&) = delete;

    /// Waits for the mutex without a limit. Empty only when locking failed.
    std::optional<BufferAccess> lock();
    /// Empty when the deadline passes before the mutex is had, or when locking failed.
    std::optional<BufferAccess> tryLock(Deadline deadline);

private:
    friend class BufferAccess;

    /// How many host threads copy from one buffer of the ring now.
    struct Loan {
        const Buffer* buffer;
        std::uint32_t readers;
    };

    // Each buffer of the ring is in exactly one of these states:
    //  - free: in freeQueue_, with the DMA, which may fill it at any time (a filled buffer stays
    //    here until its push);
    //  - ready: in readyQueue_, filled and waiting for a host thread;
    //  - current: current_, the image that host threads fetch now; it may be borrowed;
    //  - draining: given back by one reader while others still copy from it (readers > 0, not
    //    current): in no queue; the last reader puts it into the free queue.
    // Only a free buffer is with the DMA, so a buffer that a host thread copies from is never
    // written meanwhile. Pushes touch only free and ready buffers. Every buffer here belongs to
    // the ring that the coordinator knows; after forgetRing there is none.
    // Made with the coordinator and never replaced; what they hold is guarded by mutex_ (the
    // analysis cannot check the target of a shared_ptr).
    const std::shared_ptr<BufferQueue> freeQueue_;
    const std::shared_ptr<BufferQueue> readyQueue_;
    // Empty or expired means no current buffer.
    std::weak_ptr<Buffer> current_ GUARDED_BY(mutex_);
    // One entry per buffer of the ring, made with the ring, so that lending allocates nothing.
    std::vector<Loan> loans_ GUARDED_BY(mutex_);
    // Between resetRing and forgetRing: the port's ring (and its memory head) stays as it is.
    bool knowsRing_ GUARDED_BY(mutex_) = false;
    // How often a host thread has gone to sleep in awaitImage; only ever grows.
    std::uint64_t sleepsBegun_ GUARDED_BY(mutex_) = 0;

    TimedMutex mutex_;
    // Host threads wait on it for a ready buffer; only pushes wake them.
    boost::condition_variable_any bufferReady_;
};

/// Holds a BufferCoordinator's mutex from construction to destruction; kept for one operation
/// only, as a local of the caller, so that the picture path allocates nothing for it. Dropped
/// after a push, it unlocks and then wakes every waiting host thread. Bound to the thread that
/// made it; a move hands the hold (and a pending wake-up) on within that thread.
class BufferAccess {
public:
    BufferAccess(BufferCoordinator& coordinator, boost::unique_lock<TimedMutex> lock);
    BufferAccess(BufferAccess&& other) noexcept;
    ~BufferAccess();
    BufferAccess(const BufferAccess&) = delete;
    BufferAccess& operator=(const BufferAccess&) = delete;
    BufferAccess& operator=(BufferAccess&&) = delete;

    const std::shared_ptr<BufferQueue>& freeQueue() const { return coordinator_->freeQueue_; }
    const std::shared_ptr<BufferQueue>& readyQueue() const { return coordinator_->readyQueue_; }
    std::weak_ptr<Buffer> current() const
    {
        holdsMutex();
        return coordinator_->current_;
    }
    /// How many host threads copy from `buffer` now; 0 for a buffer of no ring it knows.
    std::uint32_t readers(const Buffer& buffer) const;

    /// Forgets every buffer it knew (queued, current or borrowed) and makes the whole `ring`
    /// free, in ring order. Wakes nobody.
    void resetRing(const std::vector<std::shared_ptr<Buffer>>& ring);
    /// Forgets every buffer it knew, before the port releases their ring: loans of it end without
    /// giving anything back, and nothing is free or ready until the next resetRing. Wakes nobody.
    void forgetRing();
    /// Whether it knows the port's ring: between resetRing and forgetRing, while the port keeps
    /// its ring and memory head as they are.
    bool knowsRing() const
    {
        holdsMutex();
        return coordinator_->knowsRing_;
    }
    /// A filled buffer: out of the free queue (when there) and onto the back of the ready queue.
    void push(const std::weak_ptr<Buffer>& buffer);
    /// The oldest ready buffer becomes current; the ready queue must not be empty.
    void takeOldest();
    /// Lends the current buffer to one more reader, which must give it back (`giveBack`) or let
    /// it go (`letGo`). Null when there is none.
    std::shared_ptr<Buffer> borrowCurrent();
    /// A reader has copied `buffer`: it is no longer current, and once no reader is left it goes
    /// to the back of the free queue and back to the DMA. A buffer of a ring that is gone is left
    /// alone.
    void giveBack(const std::shared_ptr<Buffer>& buffer);
    /// A reader whose copy failed lets go of `buffer` without giving it back: a current buffer
    /// stays current; one that another reader gave back meanwhile goes back to the DMA once no
    /// reader is left, as with `giveBack`.
    void letGo(const std::shared_ptr<Buffer>& buffer);
    /// Every ready buffer goes back to the DMA and to the free queue, in ready order.
    void releaseAllReady();
    /// The oldest ready buffer goes back to the DMA and to the free queue; the ready queue
    /// must not be empty.
    void releaseOldestReady();
    /// Waits until a buffer is current or ready, giving up the mutex while it sleeps; woken by
    /// pushes, it sleeps again when the buffer is gone by then (or the wake-up was spurious).
    /// False once `deadline` has passed without one; at once when it has passed already.
    bool awaitImage(Deadline deadline);
    /// How often host threads have gone to sleep in awaitImage: a test sees by it that a waiter
    /// sleeps (again), which nothing else shows.
    std::uint64_t sleepsBegun() const
    {
        holdsMutex();
        return coordinator_->sleepsBegun_;
    }

private:
    /// Tells the lock analysis what the access guarantees: it holds the coordinator's mutex for
    /// its whole life, a hold that the analysis cannot follow out of the function that took it.
    void holdsMutex() const ASSERT_CAPABILITY(coordinator_->mutex_) { }
    BufferCoordinator::Loan* loanOf(const Buffer& buffer) const;
    bool holdsImage() const;
    void endLoan(const std::shared_ptr<Buffer>& buffer, bool copied);
    void releaseFrontReady();

    BufferCoordinator* const coordinator_;
    boost::unique_lock<TimedMutex> lock_;
    bool notifyOnDrop_ = false;
};
