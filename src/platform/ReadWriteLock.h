#pragma once

#include "platform/Guard.h"
#include "platform/ThreadSafety.h"
#include "platform/os.h"

#include <cstdint>

namespace quor::templates::platform {

/// Many readers or one writer; a waiting writer goes before new readers. Not re-entrant: a
/// holder that asks for the write lock, or a writer that asks for any lock, never gets it.
/// Thread-safe.
class CAPABILITY("mutex") ReadWriteLock {
public:
    ReadWriteLock();
    virtual ~ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void lockRead() ACQUIRE_SHARED();
    void lockWrite() ACQUIRE();
    /// Releases the write lock when a writer holds it, else one read lock.
    void unlock() RELEASE_GENERIC();
    /// Writers that asked and are not yet admitted; for diagnostics and tests.
    std::uint32_t waitingWriters() EXCLUDES(counters_);

private:
    // One attempt each, under counters_; true when the caller now holds the lock.
    bool admitReader() EXCLUDES(counters_);
    bool admitWriter() EXCLUDES(counters_);
    void registerWaitingWriter() EXCLUDES(counters_);
    void release() EXCLUDES(counters_);

    std::uint32_t activeReaders_ GUARDED_BY(counters_);
    std::uint32_t waitingWriters_ GUARDED_BY(counters_);
    bool writerActive_ GUARDED_BY(counters_);
    // Signalled exactly when no reader holds the lock.
    os::Event noReaders_;
    // Signalled exactly when no writer holds the lock.
    os::Event noWriter_;
    os::CriticalSection counters_;
};

/// The two modes of a guard, each a type of its own so that the compiler's lock analysis sees
/// which mode a guard holds: `ReadWriteLockGuard guard(&lock, kReadMode)`.
struct ReadMode { };
struct WriteMode { };
inline constexpr ReadMode kReadMode;
inline constexpr WriteMode kWriteMode;

/// Holds a ReadWriteLock in one mode for the guard's lifetime.
class SCOPED_CAPABILITY ReadWriteLockGuard : public patterns::Guard<ReadWriteLock*> {
public:
    ReadWriteLockGuard(ReadWriteLock* lock, ReadMode) ACQUIRE_SHARED(lock);
    ReadWriteLockGuard(ReadWriteLock* lock, WriteMode) ACQUIRE(lock);
    ~ReadWriteLockGuard() override RELEASE();
};

} // namespace quor::templates::platform
