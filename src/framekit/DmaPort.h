#pragma once

#include "features/FeatureContainer.h"
#include "features/FeatureObserver.h"
#include "features/NumberFeature.h"
#include "framekit/Buffer.h"
#include "framekit/DmaObserver.h"
#include "framekit/ImageGeometry.h"
#include "framekit5/framekit5.h"
#include "logging/LogSite.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/// What a port registers as the data of its per-picture callback: five 64-bit words, the last
/// one naming the port. Its address stays fixed for the port's life.
struct ApcDataBlock {
    std::uint64_t reserved[4] = {};
    AcqCallbackObserver* observer = nullptr;
};
static_assert(sizeof(ApcDataBlock) == 40 && offsetof(ApcDataBlock, observer) == 32, "five 64-bit words");

/// The function that the frame grabber calls for every picture of a registered port, with the
/// port's ApcDataBlock: hands the picture to the observer named there. Always 0.
std::int32_t apcTrampoline(std::int64_t picture, void* data);

/// One DMA channel of an applet process: owns its ring of image buffers, registers them with
/// the frame grabber, starts and stops the DMA, and hands every filled buffer, on the frame
/// grabber's callback thread, to its observer. Publishes "BufferCount",
/// "FrameCountSinceLastStart" and "TimestampFrequency".
///
/// Held by shared references; owns its buffers, lends them as weak references. Host threads
/// call everything but the picture path, which runs on the callback thread only while the port
/// acquires; the port takes no lock: the running flag is atomic, and the ring never changes
/// while the port acquires (a reallocation is refused then). A host thread may give a buffer
/// back (unblockBuffer) during a reallocation on another thread, under its observer's buffer
/// lock: the port tells the observer before it releases a ring (buffersReleasing) and after it
/// made one (buffersChanged), so that no buffer of a ring that is being released reaches the
/// frame grabber, and the memory head is never read while it is rewritten.
///
/// When the last reference goes, a running DMA is stopped and the ring released; failures are
/// dropped. A port whose DMA still runs after that stop is not freed but kept, with its ring,
/// to the end of the process (a logged leak), and hands no picture on any more.
class DmaPort final : public AcqCallbackObserver {
public:
    static std::shared_ptr<DmaPort> create(std::uint32_t dmaId, FkGrabber* fkHandle);
    DmaPort(const DmaPort&) = delete;
    DmaPort& operator=(const DmaPort&) = delete;

    /// The consumer of the pictures; not owned. Set once, before acquisition starts, and it
    /// must outlive every picture the port can deliver.
    void setObserver(DmaObserver* observer) { observer_ = observer; }
    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }

    FkGrabber* getFkHandle() const { return fkHandle_; }
    std::int32_t getPortIndex() const { return portIndex_; }
    FkMemHead* getMemoryHead() const { return memoryHead_; }
    /// The ring, in ring order; read at once.
    const std::vector<std::shared_ptr<Buffer>>& getBuffers() const { return buffers_; }
    bool isAcquiring() const { return running_.load(std::memory_order_acquire); }

    /// The geometry of the DMA channel; std::runtime_error when the frame grabber refuses.
    /// imageGeometry reads the format, the width and the height, in this order.
    ImageGeometry imageGeometry() const;
    std::uint32_t getWidth() const;
    std::uint32_t getHeight() const;
    std::uint32_t getXOffset() const;
    std::uint32_t getYOffset() const;
    std::uint32_t getFormat() const;
    void setWidth(std::uint32_t width);
    void setHeight(std::uint32_t height);
    void setXOffset(std::uint32_t offset);
    void setYOffset(std::uint32_t offset);

    /// A new ring for the present geometry and "BufferCount", after the old one was released;
    /// the observer is told once the ring is complete. Refused while the port acquires.
    void reallocateBuffers();
    /// A ring of `count` buffers of `size` bytes, registered with the frame grabber. On failure
    /// no ring is left (nothing half-made stays registered) and the observer is not told.
    /// Refused while the port acquires.
    void allocateBuffers(std::uint64_t count, std::uint64_t size);
    /// Tells the observer that the ring goes, then releases it from the frame grabber and drops
    /// it. Refused while the port acquires.
    void freeBuffers();

    /// Refused while the ring is smaller than an image of the present geometry, which every
    /// picture until the stop is acquired with.
    void startAcquisition();
    void stopAcquisition();
    /// Gives a buffer back to the DMA; every buffer's release callback. Any thread.
    void unblockBuffer(Buffer* buffer);

    /// Ticks per second of the picture time stamps.
    static std::uint64_t getTimestampFrequency();

    void onAcquisition(std::int64_t picture) override;
    /// Hands no picture on from now on, and returns once no callback is inside the port any
    /// more: afterwards the observer may go although the DMA still runs (a stop that failed).
    /// Host threads; waits only for callbacks already under way.
    void detachObserver();

    quor::tools::logging::Logger& getLogger() const { return logger_.get(); }

private:
    DmaPort();
    ~DmaPort();
    /// The deleter of every port: stops it, then frees it or keeps it (see the class).
    static void destroy(DmaPort* port);
    /// freeBuffers without telling the observer, which the destructor may have outlived.
    void releaseRing();
    void receivePicture(std::int64_t picture);
    void newBuffer(const std::shared_ptr<Buffer>& buffer);
    void notifyError(std::int64_t code);
    void dropRing();

    quor::tools::logging::CachedLogger logger_{"quor.Talvek.DmaPort"};
    FkGrabber* fkHandle_ = nullptr;
    DmaObserver* observer_ = nullptr;
    // Changed only while the observer knows no ring (after buffersReleasing, before
    // buffersChanged); other host threads (give-backs, the lost-picture query) read it only under
    // the observer's buffer lock while it knows the ring, so that lock orders the two.
    FkMemHead* memoryHead_ = nullptr;
    ApcDataBlock apcData_;
    // The ring and the map own the buffers together; both change only while not acquiring, and,
    // like the memory head, only while the observer knows no ring.
    std::vector<std::shared_ptr<Buffer>> buffers_;
    std::unordered_map<const void*, std::shared_ptr<Buffer>> buffersByAddress_;
    std::int32_t portIndex_ = -1;
    // What the pictures are acquired with: read by the start, before the DMA starts (the frame
    // grabber keeps the geometry while it acquires), and given by the callback thread to each
    // buffer it hands on.
    ImageGeometry acquiredGeometry_;
    // Set before the DMA starts, cleared only after it stopped and the callback was removed.
    std::atomic<bool> running_{false};
    // The DMA was stopped by a stop whose callback removal failed: a later stop only removes the
    // callback, as framekit5 refuses to stop a DMA that does not acquire. Host threads, whose
    // starts and stops the applet process's lock serialises.
    bool dmaStopped_ = false;
    // Set once the port hands no picture on (detachObserver); read by the callback thread.
    std::atomic<bool> abandoned_{false};
    // Callbacks between their entry and their return; detachObserver waits for none.
    std::atomic<std::uint32_t> callbacksInside_{0};

    std::shared_ptr<NumberFeature<std::uint64_t>> bufferCount_;
    std::shared_ptr<FeatureObserverCallback> bufferCountObserver_;
    std::shared_ptr<NumberFeature<std::uint64_t>> frameCount_;
    std::shared_ptr<NumberFeature<std::uint64_t>> timestampFrequency_;
    std::shared_ptr<FeatureContainer> features_;
};
