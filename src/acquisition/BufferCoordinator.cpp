#include "acquisition/BufferCoordinator.h"

#include <exception>
#include <utility>

BufferCoordinator::BufferCoordinator()
    : freeQueue_(std::make_shared<BufferQueue>()), readyQueue_(std::make_shared<BufferQueue>())
{
}

std::optional<BufferAccess> BufferCoordinator::lock()
{
    try {
        return std::optional<BufferAccess>(std::in_place, *this, boost::unique_lock<TimedMutex>(mutex_));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<BufferAccess> BufferCoordinator::tryLock(Deadline deadline)
{
    try {
        boost::unique_lock<TimedMutex> held(mutex_, deadline);
        if (!held.owns_lock())
            return std::nullopt;
        return std::optional<BufferAccess>(std::in_place, *this, std::move(held));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

BufferAccess::BufferAccess(BufferCoordinator& coordinator, boost::unique_lock<TimedMutex> lock)
    : coordinator_(&coordinator), lock_(std::move(lock))
{
}

BufferAccess::BufferAccess(BufferAccess&& other) noexcept
    : coordinator_(other.coordinator_),
      lock_(std::move(other.lock_)),
      notifyOnDrop_(std::exchange(other.notifyOnDrop_, false))
{
}

BufferAccess::~BufferAccess()
{
    // Woken once the mutex is given up: a waiter woken while it is still held would at once block
    // on it again (which doubles the wake-up latency). The push was made under the mutex, so a
    // waiter either sleeps already when the wake-up comes or sees the buffer before it sleeps;
    // one that wakes to find the buffer taken by another thread meanwhile sleeps again.
    if (notifyOnDrop_) {
        lock_.unlock();
        coordinator_->bufferReady_.notify_all();
    }
}

std::uint32_t BufferAccess::readers(const Buffer& buffer) const
{
    holdsMutex();
    const BufferCoordinator::Loan* loan = loanOf(buffer);
    return loan != nullptr ? loan->readers : 0;
}

void BufferAccess::resetRing(const std::vector<std::shared_ptr<Buffer>>& ring)
{
    holdsMutex();
    forgetRing();
    for (const std::shared_ptr<Buffer>& buffer : ring) {
        coordinator_->freeQueue_->push(buffer);
        coordinator_->loans_.push_back({buffer.get(), 0});
    }
    coordinator_->knowsRing_ = true;
}

void BufferAccess::forgetRing()
{
    holdsMutex();
    coordinator_->freeQueue_->clear();
    coordinator_->readyQueue_->clear();
    // A buffer of the ring may outlive it while a reader still holds it: without its loan entry,
    // its give-back changes nothing.
    coordinator_->current_.reset();
    coordinator_->loans_.clear();
    coordinator_->knowsRing_ = false;
}

void BufferAccess::push(const std::weak_ptr<Buffer>& buffer)
{
    holdsMutex();
    coordinator_->freeQueue_->remove(buffer);
    coordinator_->readyQueue_->push(buffer);
    notifyOnDrop_ = true;
}

void BufferAccess::takeOldest()
{
    holdsMutex();
    coordinator_->current_ = coordinator_->readyQueue_->popFront();
}

std::shared_ptr<Buffer> BufferAccess::borrowCurrent()
{
    holdsMutex();
    std::shared_ptr<Buffer> current = coordinator_->current_.lock();
    BufferCoordinator::Loan* loan = current ? loanOf(*current) : nullptr;
    if (loan == nullptr)
        return nullptr;
    ++loan->readers;
    return current;
}

void BufferAccess::giveBack(const std::shared_ptr<Buffer>& buffer) { endLoan(buffer, true); }

void BufferAccess::letGo(const std::shared_ptr<Buffer>& buffer) { endLoan(buffer, false); }

void BufferAccess::endLoan(const std::shared_ptr<Buffer>& buffer, bool copied)
{
    holdsMutex();
    BufferCoordinator::Loan* loan = loanOf(*buffer);
    if (loan == nullptr || loan->readers == 0)
        return;
    --loan->readers;
    if (coordinator_->current_.lock() == buffer) {
        if (!copied)
            return; // stays current, so that the next fetch returns it at once
        coordinator_->current_.reset();
    }
    // Draining until the last reader is done: only then may the DMA write into it again.
    if (loan->readers == 0) {
        coordinator_->freeQueue_->push(buffer);
        buffer->release();
    }
}

void BufferAccess::releaseAllReady()
{
    holdsMutex();
    while (!coordinator_->readyQueue_->isEmpty())
        releaseFrontReady();
}

void BufferAccess::releaseOldestReady() { releaseFrontReady(); }

BufferCoordinator::Loan* BufferAccess::loanOf(const Buffer& buffer) const
{
    holdsMutex();
    for (BufferCoordinator::Loan& loan : coordinator_->loans_)
        if (loan.buffer == &buffer)
            return &loan;
    return nullptr;
}

void BufferAccess::releaseFrontReady()
{
    holdsMutex();
    // A buffer of a ring that is gone is dropped without a release. Queued before the release,
    // so that a release that fails does not lose the buffer.
    std::weak_ptr<Buffer> front = coordinator_->readyQueue_->popFront();
    if (const std::shared_ptr<Buffer> buffer = front.lock()) {
        coordinator_->freeQueue_->push(std::move(front));
        buffer->release();
    }
}

bool BufferAccess::holdsImage() const
{
    holdsMutex();
    return !coordinator_->current_.expired() || !coordinator_->readyQueue_->isEmpty();
}

bool BufferAccess::awaitImage(Deadline deadline)
{
    holdsMutex();
    while (!holdsImage()) {
        if (boost::chrono::system_clock::now() >= deadline)
            return false;
        ++coordinator_->sleepsBegun_;
        coordinator_->bufferReady_.wait_until(lock_, deadline);
    }
    return true;
}
