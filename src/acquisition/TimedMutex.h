#pragma once

#include "platform/ThreadSafety.h"

#include <boost/thread/mutex.hpp>

/// boost's timed mutex as a lock that the compiler's lock analysis knows; a Lockable with timed
/// tries, so boost::unique_lock and boost::condition_variable_any take it. Not recursive.
/// Thread-safe.
class CAPABILITY("mutex") TimedMutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    template <typename TimePoint> bool try_lock_until(const TimePoint& deadline) TRY_ACQUIRE(true)
    {
        return mutex_.try_lock_until(deadline);
    }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    boost::timed_mutex mutex_;
};
