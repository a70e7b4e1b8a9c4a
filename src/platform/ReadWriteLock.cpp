#include "platform/ReadWriteLock.h"

namespace quor::templates::platform {

ReadWriteLock::ReadWriteLock()
    : activeReaders_(0), waitingWriters_(0), writerActive_(false), noReaders_(true), noWriter_(true)
{
}

void ReadWriteLock::lockRead()
{
    for (;;) {
        // While a writer waits but is not yet active this does not block, so a would-be reader
        // loops here until the writer has taken over: that is how writers get precedence.
        noWriter_.wait();
        counters_.enter();
        const bool admitted = !writerActive_ && waitingWriters_ == 0;
        if (admitted) {
            ++activeReaders_;
            noReaders_.reset();
        }
        counters_.leave();
        if (admitted)
            return;
    }
}

void ReadWriteLock::lockWrite()
{
    counters_.enter();
    ++waitingWriters_;
    counters_.leave();
    for (;;) {
        noReaders_.wait();
        noWriter_.wait();
        counters_.enter();
        const bool admitted = activeReaders_ == 0 && !writerActive_;
        if (admitted) {
            --waitingWriters_;
            writerActive_ = true;
            noWriter_.reset();
        }
        counters_.leave();
        if (admitted)
            return;
    }
}

void ReadWriteLock::unlock()
{
    counters_.enter();
    if (writerActive_) {
        writerActive_ = false;
        noWriter_.set();
    } else if (--activeReaders_ == 0) {
        noReaders_.set();
    }
    counters_.leave();
}

std::uint32_t ReadWriteLock::waitingWriters()
{
    counters_.enter();
    const std::uint32_t waiting = waitingWriters_;
    counters_.leave();
    return waiting;
}

ReadWriteLockGuard::ReadWriteLockGuard(ReadWriteLock* lock, ReadWriteLockMode mode)
    : Guard(lock), mode_(mode)
{
    if (mode_ == ReadWriteLockMode::Read)
        target_->lockRead();
    else
        target_->lockWrite();
}

ReadWriteLockGuard::~ReadWriteLockGuard()
{
    if (locked_)
        target_->unlock();
}

} // namespace quor::templates::platform
