#pragma once

#include "platform/Guard.h"
#include "platform/ThreadSafety.h"
#include "platform/os.h"

namespace quor::templates::platform {

/// A mutex that its owning thread may take again. Thread-safe.
class CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    virtual ~RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() ACQUIRE();
    void unlock() RELEASE();

private:
    os::NativeRecursiveMutex mutex_;
};

/// Holds a RecursiveMutex for the guard's lifetime.
class SCOPED_CAPABILITY RecursiveMutexGuard : public patterns::Guard<RecursiveMutex*> {
public:
    explicit RecursiveMutexGuard(RecursiveMutex* mutex) ACQUIRE(mutex);
    ~RecursiveMutexGuard() override RELEASE();
};

} // namespace quor::templates::platform
