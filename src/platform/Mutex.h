#pragma once

#include "platform/ThreadSafety.h"

#include <mutex>

namespace quor::templates::platform {

/// std::mutex as a lock that the compiler's lock analysis knows. Not recursive. Thread-safe.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

/// Holds a lock (a Mutex, or a lock type with the same two annotated operations) for the
/// guard's lifetime.
template <typename Lock> class SCOPED_CAPABILITY LockHold {
public:
    explicit LockHold(Lock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~LockHold() RELEASE() { lock_.unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    Lock& lock_;
};

using MutexLock = LockHold<Mutex>;

} // namespace quor::templates::platform
