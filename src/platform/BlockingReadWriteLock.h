#pragma once

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quor::templates::platform {

/// Many readers or one writer, for holds of any length (a reader may wait inside a maker's
/// library for seconds). A reader that meets no writer makes one atomic step on the lock's word
/// to enter and one to leave, and takes no mutex; a thread that must wait blocks on a condition
/// variable instead of spinning. A writer that asks goes before every reader that comes after
/// it, so readers that keep coming cannot starve it. Not re-entrant: a holder that asks again
/// while a writer waits, or a writer that asks for any lock, never gets it. Thread-safe.
class CAPABILITY("mutex") BlockingReadWriteLock {
public:
    BlockingReadWriteLock() = default;
    BlockingReadWriteLock(const BlockingReadWriteLock&) = delete;
    BlockingReadWriteLock& operator=(const BlockingReadWriteLock&) = delete;

    void lockShared() ACQUIRE_SHARED();
    void unlockShared() RELEASE_SHARED();
    void lock() ACQUIRE();
    void unlock() RELEASE();

    /// How often a waiting thread found that it had to wait (again) and went to sleep: once per
    /// wait, more only after a spurious wake-up or a writer that came first. For tests.
    std::uint64_t waitPasses() const { return waitPasses_.load(std::memory_order_relaxed); }

private:
    // The lock's word: the readers inside or entering in the low bits, and kWriter from the
    // moment a writer asks until it lets go. A reader that enters while kWriter is set leaves
    // again at once and waits.
    static constexpr std::uint32_t kWriter = 0x80000000u;
    static constexpr std::uint32_t kReaders = ~kWriter;

    // The slow paths, taken only while a writer asks or holds.
    void waitForWriter();
    void leaveAsReader();
    void wakeWriter();
    void waitUntil(std::condition_variable& condition, std::uint32_t clearBits);

    // On a cache line of its own start: readers write nothing else of the lock.
    alignas(64) std::atomic<std::uint32_t> word_{0};
    // One writer at a time asks: a second one waits here, blocked.
    std::mutex writers_;
    // Only the waits take it: a waiter tests the word under it before it sleeps, and whoever
    // changes the word takes it before notifying, so that no wake-up is lost.
    std::mutex waiting_;
    std::condition_variable readersGone_;
    std::condition_variable writerGone_;
    std::atomic<std::uint64_t> waitPasses_{0};
};

/// Holds a BlockingReadWriteLock shared for the guard's lifetime.
class SCOPED_CAPABILITY SharedLockHold {
public:
    explicit SharedLockHold(BlockingReadWriteLock& lock) ACQUIRE_SHARED(lock) : lock_(lock) { lock_.lockShared(); }
    ~SharedLockHold() RELEASE() { lock_.unlockShared(); }
    SharedLockHold(const SharedLockHold&) = delete;
    SharedLockHold& operator=(const SharedLockHold&) = delete;

private:
    BlockingReadWriteLock& lock_;
};

/// Holds a BlockingReadWriteLock exclusively for the guard's lifetime.
using ExclusiveLockHold = LockHold<BlockingReadWriteLock>;

} // namespace quor::templates::platform
