/*
 * Forwards to the platform's recursive mutex; each guard pairs one lock with one unlock, so guards
 * nest on a thread.
 */
#include "platform/RecursiveMutex.h"

namespace quor::templates::platform {

void RecursiveMutex::lock() { mutex_.lock(); }

void RecursiveMutex::unlock() { mutex_.unlock(); }

RecursiveMutexGuard::RecursiveMutexGuard(RecursiveMutex* mutex) : Guard(mutex) { target_->lock(); }

RecursiveMutexGuard::~RecursiveMutexGuard()
{
    if (locked_)
        target_->unlock();
}

} // namespace quor::templates::platform
