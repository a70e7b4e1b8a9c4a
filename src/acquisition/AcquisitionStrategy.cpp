/*
 * Moves filled buffers from the callback thread to host threads. The strategies differ in `push`,
 * which decides which pictures are kept when the host is slow; fetching is common to them.
 * `waitForImage` makes a buffer current, `getImage` borrows it and `copyImage` transforms it and
 * gives it back. The lock is dropped between these steps, so each step checks anew what other
 * threads may have changed.
 */
#include "acquisition/AcquisitionStrategy.h"

#include "acquisition/Pending.h"
#include "framekit/DmaPort.h"
#include "framekit/FramekitBinding.h"
#include "framekit/FramekitError.h"

#include <string>
#include <utility>

Deadline deadlineAfter(Ticks timeout)
{
    const Deadline now = boost::chrono::system_clock::now();
    const auto step = boost::chrono::duration_cast<Deadline::duration>(timeout);
    // Compared with the room left before the clock's maximum, because the addition itself would
    // overflow.
    if (step > Deadline::max() - now)
        return Deadline::max();
    return now + step;
}

AcquisitionStrategy::AcquisitionStrategy(std::shared_ptr<BufferCoordinator> coordinator)
    : coordinator_(std::move(coordinator))
{
}

// The result always holds a value, so callers dereference it without a check.
std::optional<BufferAccess> lockBuffers(BufferCoordinator& coordinator)
{
    std::optional<BufferAccess> access = coordinator.lock();
    if (!access)
        throw XAVException("Cannot lock the buffer queues.");
    return access;
}

// Bounded by the deadline, and a lock that comes too late is reported as Pending, just like a
// missing image.
std::optional<BufferAccess> AcquisitionStrategy::tryLockBuffers(Deadline deadline) const
{
    std::optional<BufferAccess> access = coordinator_->tryLock(deadline);
    if (!access)
        throw Pending("Cannot lock BufferAccess.");
    return access;
}

void AcquisitionStrategy::waitForImage(Ticks timeout)
{
    // One deadline covers both the lock and the wait for a picture.
    const Deadline deadline = deadlineAfter(timeout);
    std::optional<BufferAccess> access = tryLockBuffers(deadline);
    if (!access->current().expired())
        return;
    if (access->readyQueue()->isEmpty()) {
        access->wait(deadline);
        // Another host thread may have made a buffer current meanwhile; taking the next one over
        // it would leave that buffer in no queue, never to go back to the DMA.
        if (!access->current().expired())
            return;
    }
    // Checked again after the wait: the time may have run out, or another host thread may have
    // taken the picture and already given it back.
    if (access->readyQueue()->isEmpty())
        throw Pending("No image arrived within the given timeout.");
    access->takeOldest();
}

std::optional<BufferAccess> AcquisitionStrategy::lockWithImage(Ticks timeout)
{
    // Comes first, so lost pictures are reported without waiting for an image.
    checkLostImages();
    waitForImage(timeout);
    // `waitForImage` has released its lock on return. The new deadline starts now, so with 7 ms
    // the two waits can add up to about 14 ms.
    return tryLockBuffers(deadlineAfter(timeout));
}

BufferLoan AcquisitionStrategy::getImage(Ticks timeout)
{
    // The access lives until the end of this statement: the buffer is borrowed under the lock,
    // which is free again before the loan is built.
    std::shared_ptr<Buffer> buffer = lockWithImage(timeout)->borrowCurrent();
    if (!buffer)
        // Another host thread gave the image back since the wait, or a new ring replaced it.
        throw Pending("No image arrived within the given timeout.");
    return BufferLoan(*coordinator_, std::move(buffer));
}

void AcquisitionStrategy::copyImage(void* destination, const PixelTransformation& transformation, Ticks timeout)
{
    BufferLoan loan = getImage(timeout);
    // A copy that fails ends the loan without giving the buffer back: it stays current.
    transformation.transform(destination, loan.buffer());
    loan.giveBack();
}

void NewestOnlyStrategy::push(const std::weak_ptr<Buffer>& buffer)
{
    std::optional<BufferAccess> access = lockBuffers();
    // Must come before the push, or the new picture would be released with the older ones.
    access->releaseAllReady();
    access->push(buffer);
}

void OldestFirstOverwriteStrategy::push(const std::weak_ptr<Buffer>& buffer)
{
    std::optional<BufferAccess> access = lockBuffers();
    access->push(buffer);
    // Checked after the push. If picture 4 arrives with 1 to 3 unread and the free queue is then
    // empty, picture 1 goes back and 2 to 4 wait.
    if (access->freeQueue()->isEmpty())
        access->releaseOldestReady();
}

void OldestFirstStrategy::push(const std::weak_ptr<Buffer>& buffer)
{
    std::optional<BufferAccess> access = lockBuffers();
    // A buffer that arrives while the free queue is empty is not queued, so no waiting picture is
    // displaced.
    if (!access->freeQueue()->isEmpty())
        access->push(buffer);
}

void OldestFirstStrategy::checkLostImages() const
{
    const std::int32_t lost = lostImages();
    if (lost >= 1)
        throw XAVException(std::to_string(lost) + " images lost due buffer overflow");
}

std::int32_t OldestFirstStrategy::lostImages() const
{
    const std::shared_ptr<DmaPort> port = port_.lock();
    if (!port)
        return 0;
    const std::int64_t lost
        = fk::Fk_getStatusEx(port->getFkHandle(), FkStatusLostImages, 0, port->getPortIndex(), port->getMemoryHead());
    // A negative status is an error code and not a count.
    if (lost < 0)
        raiseFramekitError(lost);
    return static_cast<std::int32_t>(lost);
}
