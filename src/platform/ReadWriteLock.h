#pragma once

#include "platform/Guard.h"
#include "platform/os.h"

#include <cstdint>

namespace quor::templates::platform {

/// Many readers or one writer; a waiting writer goes before new readers. Not re-entrant: a
/// holder that asks for the write lock, or a writer that asks for any lock, never gets it.
/// Thread-safe.
class ReadWriteLock {
public:
    ReadWriteLock();
    virtual ~ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void lockRead();
    void lockWrite();
    /// Releases the write lock when a writer holds it, else one read lock.
    void unlock();
    /// Writers that asked and are not yet admitted; for diagnostics and tests.
    std::uint32_t waitingWriters();

private:
    // Guarded by counters_.
    std::uint32_t activeReaders_;
    std::uint32_t waitingWriters_;
    bool writerActive_;
    // Signalled exactly when no reader holds the lock.
    os::Event noReaders_;
    // Signalled exactly when no writer holds the lock.
    os::Event noWriter_;
    os::CriticalSection counters_;
};

enum class ReadWriteLockMode : std::int32_t { Read = 1, Write = 2 };

/// Holds a ReadWriteLock in one mode for the guard's lifetime.
class ReadWriteLockGuard : public patterns::Guard<ReadWriteLock*> {
public:
    ReadWriteLockGuard(ReadWriteLock* lock, ReadWriteLockMode mode);
    ~ReadWriteLockGuard() override;

private:
    ReadWriteLockMode mode_;
};

} // namespace quor::templates::platform
