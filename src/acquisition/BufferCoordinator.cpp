#include "acquisition/BufferCoordinator.h"

#include <exception>

BufferCoordinator::BufferCoordinator()
    : freeQueue_(std::make_shared<BufferQueue>()), readyQueue_(std::make_shared<BufferQueue>())
{
}

std::shared_ptr<BufferAccess> BufferCoordinator::lock()
{
    try {
        return std::make_shared<BufferAccess>(*this, boost::unique_lock<boost::timed_mutex>(mutex_));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<BufferAccess> BufferCoordinator::tryLock(Deadline deadline)
{
    try {
        boost::unique_lock<boost::timed_mutex> held(mutex_, deadline);
        if (!held.owns_lock())
            return nullptr;
        return std::make_shared<BufferAccess>(*this, std::move(held));
    } catch (const std::exception&) {
        return nullptr;
    }
}

BufferAccess::BufferAccess(BufferCoordinator& coordinator, boost::unique_lock<boost::timed_mutex> lock)
    : coordinator_(&coordinator), lock_(std::move(lock))
{
}

BufferAccess::~BufferAccess()
{
    // Woken while the mutex is still held, so a waiter sees the new buffer as soon as it
    // holds the mutex again.
    if (notifyOnDrop_)
        coordinator_->bufferReady_.notify_all();
}

void BufferAccess::push(const std::weak_ptr<Buffer>& buffer)
{
    coordinator_->freeQueue_->remove(buffer);
    coordinator_->readyQueue_->push(buffer);
    notifyOnDrop_ = true;
}

void BufferAccess::takeOldest() { coordinator_->current_ = coordinator_->readyQueue_->popFront(); }

void BufferAccess::releaseCurrent()
{
    if (const std::shared_ptr<Buffer> current = coordinator_->current_.lock()) {
        coordinator_->freeQueue_->push(current);
        current->release();
    }
    coordinator_->current_.reset();
}

void BufferAccess::releaseAllReady()
{
    while (!coordinator_->readyQueue_->isEmpty())
        releaseFrontReady();
}

void BufferAccess::releaseOldestReady() { releaseFrontReady(); }

void BufferAccess::releaseFrontReady()
{
    // A buffer of a ring that is gone is dropped without a release. Queued before the release,
    // so that a release that fails does not lose the buffer.
    std::weak_ptr<Buffer> front = coordinator_->readyQueue_->popFront();
    if (const std::shared_ptr<Buffer> buffer = front.lock()) {
        coordinator_->freeQueue_->push(std::move(front));
        buffer->release();
    }
}

void BufferAccess::wait(Deadline deadline)
{
    if (boost::chrono::system_clock::now() >= deadline)
        return;
    coordinator_->bufferReady_.wait_until(lock_, deadline);
}
