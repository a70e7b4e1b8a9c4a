#include "platform/BlockingReadWriteLock.h"

namespace quor::templates::platform {

// The four lock operations hold or give up the lock past their return, which the analysis
// cannot follow through the word: the word's steps and the waits are checked by the tests.
void BlockingReadWriteLock::lockShared() NO_THREAD_SAFETY_ANALYSIS
{
    if ((word_.fetch_add(1, std::memory_order_acquire) & kWriter) != 0)
        waitForWriter();
}

void BlockingReadWriteLock::unlockShared() NO_THREAD_SAFETY_ANALYSIS { leaveAsReader(); }

void BlockingReadWriteLock::lock() NO_THREAD_SAFETY_ANALYSIS
{
    writers_.lock();
    // From here on every reader that enters leaves again at once; those inside finish.
    if ((word_.fetch_or(kWriter, std::memory_order_acquire) & kReaders) != 0)
        waitUntil(readersGone_, kReaders);
}

void BlockingReadWriteLock::unlock() NO_THREAD_SAFETY_ANALYSIS
{
    word_.fetch_and(~kWriter, std::memory_order_release);
    {
        const std::lock_guard held(waiting_);
    }
    writerGone_.notify_all();
    writers_.unlock();
}

void BlockingReadWriteLock::waitForWriter()
{
    do {
        leaveAsReader();
        waitUntil(writerGone_, kWriter);
    } while ((word_.fetch_add(1, std::memory_order_acquire) & kWriter) != 0);
}

void BlockingReadWriteLock::leaveAsReader()
{
    // The last reader out while a writer asks lets the writer in.
    if (word_.fetch_sub(1, std::memory_order_release) == (kWriter | 1))
        wakeWriter();
}

void BlockingReadWriteLock::wakeWriter()
{
    {
        const std::lock_guard held(waiting_);
    }
    readersGone_.notify_one();
}

void BlockingReadWriteLock::waitUntil(std::condition_variable& condition, std::uint32_t clearBits)
{
    std::unique_lock held(waiting_);
    while ((word_.load(std::memory_order_acquire) & clearBits) != 0) {
        waitPasses_.fetch_add(1, std::memory_order_relaxed);
        condition.wait(held);
    }
}

} // namespace quor::templates::platform
