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

void AcquisitionStrategy::makeImageCurrent(BufferAccess& access, Deadline deadline)
{
    // Also when woken for a buffer that another host thread took first: the wait goes on until
    // its deadline.
    if (!access.awaitImage(deadline))
        throw Pending("No image arrived within the given timeout.");
    // Another host thread may have made a buffer current meanwhile; taking the next one over it
    // would leave that buffer in no queue, never to go back to the DMA.
    if (access.current().expired())
        access.takeOldest();
}

void AcquisitionStrategy::waitForImage(Ticks timeout)
{
    const Deadline deadline = deadlineAfter(timeout);
    std::optional<BufferAccess> access = tryLockBuffers(deadline);
    makeImageCurrent(*access, deadline);
}

BufferLoan AcquisitionStrategy::getImage(Ticks timeout)
{
    const Deadline deadline = deadlineAfter(timeout);
    std::optional<BufferAccess> access = tryLockBuffers(deadline);
    checkLostImages(*access);
    makeImageCurrent(*access, deadline);
    std::shared_ptr<Buffer> buffer = access->borrowCurrent();
    if (!buffer)
        // Only buffers of the ring it knows are lent.
        throw Pending("No image arrived within the given timeout.");
    return BufferLoan(*coordinator_, std::move(buffer));
}

void AcquisitionStrategy::copyImage(
    void* destination, const PixelTransformation& transformation, const ImageGeometry& present, Ticks timeout)
{
    BufferLoan loan = getImage(timeout);
    const Buffer& image = *loan.buffer();
    // The host allocates for the present geometry. A picture of another one (acquired before a
    // refused height or a parameter write) would be wrong data, or overrun its memory.
    if (image.geometry() != present || image.size() != imageBytes(present)) {
        loan.giveBack();
        throw XAVException(
            "The image does not have the present width, height and pixel format; the buffers must be reallocated.");
    }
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

void OldestFirstStrategy::checkLostImages(const BufferAccess& access) const
{
    const std::int32_t lost = lostImages(access);
    if (lost >= 1)
        throw XAVException(std::to_string(lost) + " images lost due buffer overflow");
}

std::int32_t OldestFirstStrategy::lostImages(const BufferAccess& access) const
{
    const std::shared_ptr<DmaPort> port = port_.lock();
    if (!port || !access.knowsRing())
        return 0;
    const std::int64_t lost
        = fk::Fk_getStatusEx(port->getFkHandle(), FkStatusLostImages, 0, port->getPortIndex(), port->getMemoryHead());
    if (lost < 0)
        raiseFramekitError(lost);
    return static_cast<std::int32_t>(lost);
}
