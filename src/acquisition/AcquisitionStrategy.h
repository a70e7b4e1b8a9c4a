#pragma once

#include "acquisition/BufferCoordinator.h"
#include "acquisition/BufferLoan.h"
#include "acquisition/PixelTransformation.h"
#include "framekit/Buffer.h"

#include <boost/chrono/duration.hpp>

#include <cstdint>
#include <memory>

class DmaPort;

/// Durations in ticks of 100 ns, the unit in which image waits are given.
using Ticks = boost::chrono::duration<std::int64_t, boost::ratio<1, 10000000>>;
/// Every image wait of the engine: 70000 ticks, 7 ms.
inline constexpr Ticks kImageTimeout{70000};

/// A point `timeout` after now; the latest point the clock can hold when the sum overflows.
Deadline deadlineAfter(Ticks timeout);

/// An access that holds the coordinator's lock, waited for without limit; XAVException in the
/// rare case that the mutex cannot be locked (a system error).
std::optional<BufferAccess> lockBuffers(BufferCoordinator& coordinator);

/// How filled buffers are queued for the host, and how the host waits for one. `push` runs on
/// the frame grabber's callback thread, everything else on host threads; all of it works under
/// the coordinator's lock, held for one step at a time. Thread-safe: several host threads may
/// fetch images at once, and they share the current buffer.
class AcquisitionStrategy {
public:
    explicit AcquisitionStrategy(std::shared_ptr<BufferCoordinator> coordinator);
    virtual ~AcquisitionStrategy() = default;
    AcquisitionStrategy(const AcquisitionStrategy&) = delete;
    AcquisitionStrategy& operator=(const AcquisitionStrategy&) = delete;

    /// Queues a buffer that the DMA has filled.
    virtual void push(const std::weak_ptr<Buffer>& buffer) = 0;
    /// Makes sure a buffer is current (waiting until `timeout` from now for one) and lends it to
    /// the caller, all under one hold of the lock; it stays current. Pending when the lock or an
    /// image does not come in time.
    BufferLoan getImage(Ticks timeout);
    /// Copies the current image, waited for as by getImage, through `transformation` into
    /// `destination`, then gives that buffer back; it returns to the DMA once no other host
    /// thread copies from it. When the copy fails the buffer stays current. A picture acquired
    /// with another geometry than `present`, or in a buffer of another size than its image, is
    /// not copied but given back (it is never served), with XAVException.
    void copyImage(
        void* destination, const PixelTransformation& transformation, const ImageGeometry& present, Ticks timeout);
    /// Makes the oldest ready buffer current unless one is current already. Pending when the
    /// lock or an image does not come within `timeout`.
    void waitForImage(Ticks timeout);

protected:
    std::optional<BufferAccess> lockBuffers() const { return ::lockBuffers(*coordinator_); }

private:
    /// Raises when images are refused because the frame grabber lost pictures; only a strategy
    /// that never overwrites does. Under the lock that `access` holds.
    virtual void checkLostImages(const BufferAccess&) const { }
    /// Waits until `deadline` for a buffer and makes it current unless one is; Pending when
    /// none comes.
    static void makeImageCurrent(BufferAccess& access, Deadline deadline);
    std::optional<BufferAccess> tryLockBuffers(Deadline deadline) const;

    const std::shared_ptr<BufferCoordinator> coordinator_;
};

/// Only the newest picture waits: every older ready buffer goes back to the DMA at each push.
class NewestOnlyStrategy final : public AcquisitionStrategy {
public:
    using AcquisitionStrategy::AcquisitionStrategy;
    void push(const std::weak_ptr<Buffer>& buffer) override;
};

/// Pictures wait oldest first; when the DMA would be left without a buffer to fill, the oldest
/// unread picture is given back and so overwritten.
class OldestFirstOverwriteStrategy final : public AcquisitionStrategy {
public:
    using AcquisitionStrategy::AcquisitionStrategy;
    void push(const std::weak_ptr<Buffer>& buffer) override;
};

/// Pictures wait oldest first and none is ever overwritten: when no buffer is free the frame
/// grabber loses pictures, and fetching an image fails while it reports lost pictures.
class OldestFirstStrategy final : public AcquisitionStrategy {
public:
    using AcquisitionStrategy::AcquisitionStrategy;
    void push(const std::weak_ptr<Buffer>& buffer) override;

    /// Set while the port is not acquiring, before the strategy is put in force.
    void setDmaPort(std::weak_ptr<DmaPort> port) { port_ = std::move(port); }
    /// The pictures that the frame grabber lost on the port; 0 when the port is gone or its ring
    /// is being replaced. Under the lock that `access` holds, which keeps the port's memory head
    /// as it is while the coordinator knows the ring.
    std::int32_t lostImages(const BufferAccess& access) const;

private:
    void checkLostImages(const BufferAccess& access) const override;

    std::weak_ptr<DmaPort> port_;
};
