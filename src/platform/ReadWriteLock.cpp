#include "platform/ReadWriteLock.h"

namespace quor::templates::platform {

ReadWriteLock::ReadWriteLock()
    : activeReaders_(0), waitingWriters_(0), writerActive_(false), noReaders_(true), noWriter_(true)
{
}

// The three lock operations hold the lock past their return, which the analysis cannot follow
// through the events: it checks the counter steps, each under counters_, instead.
void ReadWriteLock::lockRead() NO_THREAD_SAFETY_ANALYSIS
{
    // While a writer waits but is not yet active this does not block, so a would-be reader
    // loops here until the writer has taken over: that is how writers get precedence.
    do
        noWriter_.wait();
    while (!admitReader());
}

void ReadWriteLock::lockWrite() NO_THREAD_SAFETY_ANALYSIS
{
    registerWaitingWriter();
    for (;;) {
        noReaders_.wait();
        noWriter_.wait();
        if (admitWriter())
            return;
    }
}

void ReadWriteLock::unlock() NO_THREAD_SAFETY_ANALYSIS { release(); }

bool ReadWriteLock::admitReader()
{
    counters_.enter();
    const bool admitted = !writerActive_ && waitingWriters_ == 0;
    if (admitted) {
        ++activeReaders_;
        noReaders_.reset();
    }
    counters_.leave();
    return admitted;
}

void ReadWriteLock::registerWaitingWriter()
{
    counters_.enter();
    ++waitingWriters_;
    counters_.leave();
}

bool ReadWriteLock::admitWriter()
{
    counters_.enter();
    const bool admitted = activeReaders_ == 0 && !writerActive_;
    if (admitted) {
        --waitingWriters_;
        writerActive_ = true;
        noWriter_.reset();
    }
    counters_.leave();
    return admitted;
}

void ReadWriteLock::release()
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

ReadWriteLockGuard::ReadWriteLockGuard(ReadWriteLock* lock, ReadMode) : Guard(lock) { target_->lockRead(); }

ReadWriteLockGuard::ReadWriteLockGuard(ReadWriteLock* lock, WriteMode) : Guard(lock) { target_->lockWrite(); }

ReadWriteLockGuard::~ReadWriteLockGuard()
{
    if (locked_)
        target_->unlock();
}

} // namespace quor::templates::platform
