#pragma once

#include "framekit/Buffer.h"

#include <cstdint>
#include <memory>

/// One picture event from the frame grabber, on its callback thread.
class AcqCallbackObserver {
public:
    virtual void onAcquisition(std::int64_t picture) = 0;

protected:
    ~AcqCallbackObserver() = default;
};

/// What a DMA port reports to the consumer of its pictures.
class DmaObserver {
public:
    virtual ~DmaObserver() = default;
    /// A buffer has been filled and no longer belongs to the DMA; on the callback thread.
    virtual void newBuffer(std::weak_ptr<Buffer> buffer) = 0;
    /// The frame grabber reported a negative picture number; on the callback thread.
    virtual void dmaError(std::int64_t code) = 0;
    /// The port is about to release its ring from the frame grabber: from the return on, no
    /// buffer of that ring may be given back (released), and none is known any more. On a host
    /// thread, while the port does not acquire.
    virtual void buffersReleasing() = 0;
    /// The port made a new ring: every buffer known before is gone. On a host thread.
    virtual void buffersChanged() = 0;
};
