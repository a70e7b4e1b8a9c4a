#pragma once

#include "acquisition/AcquisitionStrategy.h"
#include "acquisition/BufferCoordinator.h"
#include "acquisition/BufferLoan.h"
#include "acquisition/PixelTransformation.h"
#include "features/EnumerationFeature.h"
#include "features/FeatureContainer.h"
#include "features/FeatureObserver.h"
#include "framekit/DmaObserver.h"

#include <atomic>
#include <memory>
#include <vector>

class DmaPort;

/// One DMA port's consumer: queues every filled buffer by the strategy in force (on the frame
/// grabber's callback thread), and on host threads waits for an image, hands out the current
/// buffer, copies it through the transformation in force and gives it back to the DMA once no
/// host thread copies from it any more.
/// "AcquisitionStrategy" and "Transformation" choose the two while the port is not acquiring.
///
/// Owned by its channel; must outlive every picture its port can still deliver. Thread-safe:
/// the strategy and the transformation are switched atomically, and every buffer state lives in
/// the coordinator under its one lock.
class AcquisitionEngine final : public DmaObserver {
public:
    AcquisitionEngine();
    AcquisitionEngine(const AcquisitionEngine&) = delete;
    AcquisitionEngine& operator=(const AcquisitionEngine&) = delete;

    /// Set once, before the port is told of this engine.
    void setDmaPort(std::weak_ptr<DmaPort> port);
    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }

    void newBuffer(std::weak_ptr<Buffer> buffer) override;
    /// Negative picture numbers are ignored: the host learns of a stalled DMA by its waits.
    void dmaError(std::int64_t) override { }
    /// Forgets every buffer of the port's ring, which goes: from now on none of them goes back
    /// to the DMA, also when a host thread that still copies from one gives it back.
    void buffersReleasing() override;
    void buffersChanged() override;
    /// Forgets every queued buffer and makes the whole new ring free. Wakes nobody; a current
    /// buffer of the old ring is gone and counts as none.
    void resetBuffers(const std::vector<std::shared_ptr<Buffer>>& ring);

    /// Makes the oldest ready buffer current unless one is; Pending when none comes in 7 ms.
    void waitForIntegration();
    /// The current buffer, waited for as above, lent to the caller for as long as it reads it
    /// (BufferLoan); it stays current.
    BufferLoan currentBuffer();
    /// Copies the current image (waited for as above) into `destination` and gives the buffer
    /// back; when the copy fails the buffer stays current. Host threads that copy at once share
    /// the buffer, which goes back to the DMA after the last copy. A picture that does not have
    /// the port's present geometry is given back without a copy, with XAVException.
    void getImage(void* destination);
    /// Whether the DMA has a buffer to fill.
    bool isSetUp();
    /// Whether images are handed out as three planes.
    bool isPlanar() const;
    /// Where the buffers are, for inspection; lock it for every look.
    BufferCoordinator& bufferCoordinator() const { return *coordinator_; }

private:
    void updateStrategy();
    void updateTransformation();
    bool isAcquiring() const;
    AcquisitionStrategy* strategyFor(std::int32_t value);
    std::int32_t valueOf(const AcquisitionStrategy* strategy) const;

    std::weak_ptr<DmaPort> port_;
    const std::shared_ptr<BufferCoordinator> coordinator_;

    // One strategy object of each kind for the engine's life, so that the callback thread can
    // switch to another without allocation or lock; the one in force is strategy_.
    NewestOnlyStrategy newestOnly_;
    OldestFirstOverwriteStrategy oldestFirstOverwrite_;
    OldestFirstStrategy oldestFirst_;
    std::atomic<AcquisitionStrategy*> strategy_;

    static const NoTransformation kNoTransformation;
    static const RGB8PackedToPlanar kPlanar;
    std::atomic<const PixelTransformation*> transformation_;

    std::shared_ptr<EnumerationFeature> strategyFeature_;
    std::shared_ptr<FeatureObserverCallback> strategyObserver_;
    std::shared_ptr<EnumerationFeature> transformationFeature_;
    std::shared_ptr<FeatureObserverCallback> transformationObserver_;
    std::shared_ptr<FeatureContainer> features_;
};
