#pragma once

#include "platform/Guard.h"
#include "platform/os.h"

namespace quor::templates::platform {

/// A mutex that its owning thread may take again. Thread-safe.
class RecursiveMutex {
public:
    RecursiveMutex() = default;
    virtual ~RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    void unlock();

private:
    os::NativeRecursiveMutex mutex_;
};

/// Holds a RecursiveMutex for the guard's lifetime.
class RecursiveMutexGuard : public patterns::Guard<RecursiveMutex*> {
public:
    explicit RecursiveMutexGuard(RecursiveMutex* mutex);
    ~RecursiveMutexGuard() override;
};

} // namespace quor::templates::platform
