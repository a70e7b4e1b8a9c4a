#include "framekit/DmaPort.h"

#include "features/XAVException.h"
#include "framekit/FramekitBinding.h"
#include "framekit/FramekitError.h"

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

// AddressSanitizer's leak check: GCC tells of it by __SANITIZE_ADDRESS__, clang 14 only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QT_LEAK_CHECK 1
#endif
#endif
#if defined(QT_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

using namespace quor::tools::logging;

namespace {

constexpr const char* kSource = "framekit/DmaPort";
// Log sites keep the line numbers by which readers of the log know them.
constexpr int kStartTraceLine = 191;
constexpr int kNewBufferTraceLine = 338;
constexpr int kUnblockTraceLine = 357;

constexpr std::uint64_t kDefaultBufferCount = 5;

struct GeometryParameter {
    std::int32_t id;
    const char* name;
};
constexpr GeometryParameter kWidth{FK_WIDTH, "FK_WIDTH"};
constexpr GeometryParameter kHeight{FK_HEIGHT, "FK_HEIGHT"};
constexpr GeometryParameter kXOffset{FK_XOFFSET, "FK_XOFFSET"};
constexpr GeometryParameter kYOffset{FK_YOFFSET, "FK_YOFFSET"};
constexpr GeometryParameter kFormat{FK_FORMAT, "FK_FORMAT"};

std::uint32_t readGeometry(FkGrabber* handle, std::int32_t portIndex, const GeometryParameter& parameter)
{
    std::uint32_t value = 0;
    if (fk::Fk_getParameter(handle, parameter.id, &value, static_cast<std::uint32_t>(portIndex)) != 0)
        throw std::runtime_error(std::string("Cannot get ") + parameter.name);
    return value;
}

void writeGeometry(FkGrabber* handle, std::int32_t portIndex, const GeometryParameter& parameter, std::uint32_t value)
{
    if (fk::Fk_setParameter(handle, parameter.id, &value, static_cast<std::uint32_t>(portIndex)) != 0)
        throw std::runtime_error(std::string("Cannot set ") + parameter.name);
}

// The DMA and the picture path still use the ring's memory while the port acquires.
[[noreturn]] void refuseReallocation() { throw XAVException("Buffers cannot be reallocated during acquisition."); }

std::shared_ptr<NumberFeature<std::uint64_t>> makeCounter(
    const char* name, const char* description, bool writeable, std::uint64_t value)
{
    auto feature = std::make_shared<NumberFeature<std::uint64_t>>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setReadable(true);
    feature->setWriteable(writeable);
    feature->setAvailable(true);
    feature->setValue(value);
    return feature;
}

} // namespace

std::int32_t apcTrampoline(std::int64_t picture, void* data)
{
    static_cast<ApcDataBlock*>(data)->observer->onAcquisition(picture);
    return 0;
}

DmaPort::DmaPort()
    : bufferCountObserver_(std::make_shared<FeatureObserverCallback>()), features_(std::make_shared<FeatureContainer>())
{
    bufferCount_ = makeCounter("BufferCount", "Number of buffers on this stream.", true, kDefaultBufferCount);
    bufferCountObserver_->setCallback([this](AdapterFeature*) { reallocateBuffers(); });
    // Attached only after makeCounter has set the default: fkHandle_ is still null here, and a
    // callback would try to build a ring with it. Later changes of "BufferCount" that reach the
    // observer rebuild the ring at once.
    bufferCount_->addObserver(bufferCountObserver_);
    features_->addFeature(bufferCount_);

    frameCount_ = makeCounter("FrameCountSinceLastStart", "Frame counter", false, 0);
    features_->addFeature(frameCount_);

    // A frame grabber that cannot tell its time-stamp frequency gets no such feature.
    try {
        // Works before create has set the handle, since getTimestampFrequency is static and
        // queries framekit5 without one.
        auto frequency = makeCounter("TimestampFrequency",
            "This is the frequency of the timestamps that are assigned to every image.", false,
            getTimestampFrequency());
        features_->addFeature(frequency);
        timestampFrequency_ = std::move(frequency);
    } catch (...) {
    }
}

std::shared_ptr<DmaPort> DmaPort::create(std::uint32_t dmaId, FkGrabber* fkHandle)
{
    // Constructor and destructor are private, so std::make_shared and the default deleter cannot
    // reach them; destroy can, being a member.
    std::shared_ptr<DmaPort> port(new DmaPort, &DmaPort::destroy);
    port->fkHandle_ = fkHandle;
    port->portIndex_ = static_cast<std::int32_t>(dmaId);
    return port;
}

void DmaPort::destroy(DmaPort* port)
{
    std::string stopFailure;
    try {
        port->stopAcquisition();
    } catch (const std::exception& error) {
        stopFailure = error.what();
    } catch (...) {
    }
    // The flag decides, not the exception: an idle port makes stopAcquisition throw "Acquisition
    // is not running" and is still deleted here, while a failed stop or callback removal leaves
    // the flag set and the port kept.
    if (!port->isAcquiring()) {
        delete port;
        return;
    }
    // The DMA still writes into the ring and the callback still enters the port: freeing either
    // would let the next picture land in freed memory, so the port is kept to the end of the
    // process, and from now on hands no picture on (its observer and the log may go).
    port->detachObserver();
    logError(port->getLogger(), kFailureLevel, "dma(", port->portIndex_, ") still acquires after its stop failed (",
        stopFailure, "); the port and its buffers are kept");
#if defined(QT_LEAK_CHECK)
    __lsan_ignore_object(port);
#endif
}

DmaPort::~DmaPort()
{
    try {
        releaseRing();
    } catch (...) {
    }
}

ImageGeometry DmaPort::imageGeometry() const
{
    ImageGeometry geometry;
    geometry.format = static_cast<std::int32_t>(getFormat());
    geometry.width = getWidth();
    geometry.height = getHeight();
    return geometry;
}

std::uint32_t DmaPort::getWidth() const { return readGeometry(fkHandle_, portIndex_, kWidth); }
std::uint32_t DmaPort::getHeight() const { return readGeometry(fkHandle_, portIndex_, kHeight); }
std::uint32_t DmaPort::getXOffset() const { return readGeometry(fkHandle_, portIndex_, kXOffset); }
std::uint32_t DmaPort::getYOffset() const { return readGeometry(fkHandle_, portIndex_, kYOffset); }
std::uint32_t DmaPort::getFormat() const { return readGeometry(fkHandle_, portIndex_, kFormat); }
void DmaPort::setWidth(std::uint32_t width) { writeGeometry(fkHandle_, portIndex_, kWidth, width); }
void DmaPort::setHeight(std::uint32_t height) { writeGeometry(fkHandle_, portIndex_, kHeight, height); }
void DmaPort::setXOffset(std::uint32_t offset) { writeGeometry(fkHandle_, portIndex_, kXOffset, offset); }
void DmaPort::setYOffset(std::uint32_t offset) { writeGeometry(fkHandle_, portIndex_, kYOffset, offset); }

std::uint64_t DmaPort::getTimestampFrequency()
{
    char text[256] = {};
    std::uint32_t length = sizeof text;
    const std::int32_t result = fk::Fk_getSystemInformation(nullptr, FkInfoTimestampFrequency, 0, 0, text, &length);
    if (result != 0)
        raiseFramekitError(result);
    text[sizeof text - 1] = '\0';
    // framekit5 answers in text. The extraction reads the leading digits and ignores what follows,
    // so "125000000 Hz" gives 125000000; text that does not begin with a number raises the error
    // below.
    std::istringstream stream(text);
    std::uint64_t frequency = 0;
    if (!(stream >> frequency))
        throw std::runtime_error("cannot cast string to number");
    return frequency;
}

void DmaPort::reallocateBuffers()
{
    // A refused write of "BufferCount" keeps the written count, for the next reallocation.
    if (isAcquiring())
        refuseReallocation();
    freeBuffers();
    dropRing();
    allocateBuffers(bufferCount_->getValue(), imageBytes(imageGeometry()));
}

void DmaPort::allocateBuffers(std::uint64_t count, std::uint64_t size)
{
    if (isAcquiring())
        refuseReallocation();
    std::uint64_t totalSize = 0;
    if (__builtin_mul_overflow(count, size, &totalSize))
        throw XAVException("The buffer ring does not fit in memory.");
    freeBuffers();
    dropRing();
    memoryHead_ = fk::Fk_AllocMemHead(fkHandle_, totalSize, count);
    if (memoryHead_ == nullptr)
        raiseFramekitError(fk::Fk_getLastErrorNumber(fkHandle_));
    try {
        for (std::uint64_t i = 0; i < count; ++i) {
            auto buffer = std::make_shared<Buffer>(size);
            buffer->setReleaseCallback([this](Buffer* released) { unblockBuffer(released); });
            buffer->setIndex(static_cast<std::int64_t>(i));
            buffers_.push_back(buffer);
            buffersByAddress_.emplace(buffer->data(), buffer);
            const std::int32_t added = fk::Fk_AddMem(fkHandle_, buffer->data(), size, i, memoryHead_);
            if (added < 0)
                raiseFramekitError(added);
        }
    } catch (...) {
        // No half ring: the frame grabber forgets what was registered, then the memory goes. The
        // observer knows none of it.
        releaseRing();
        dropRing();
        throw;
    }
    if (observer_ != nullptr)
        observer_->buffersChanged();
}

void DmaPort::freeBuffers()
{
    if (isAcquiring())
        refuseReallocation();
    // Once the observer has let go, no give-back of this ring reaches the frame grabber, and none
    // reads the head below while it changes. It knows a ring only while there is a head.
    if (memoryHead_ != nullptr && observer_ != nullptr)
        observer_->buffersReleasing();
    releaseRing();
}

void DmaPort::releaseRing()
{
    if (memoryHead_ == nullptr) {
        buffers_.clear();
        return;
    }
    for (const std::shared_ptr<Buffer>& buffer : buffers_)
        fk::Fk_DelMem(fkHandle_, memoryHead_, static_cast<std::uint64_t>(buffer->index()));
    buffers_.clear();
    fk::Fk_FreeMemHead(fkHandle_, memoryHead_);
    memoryHead_ = nullptr;
}

void DmaPort::dropRing()
{
    buffers_.clear();
    buffersByAddress_.clear();
}

void DmaPort::startAcquisition()
{
    if (isAcquiring())
        return;
    if (buffers_.empty())
        throw XAVException("Acquisistion is not setup");
    // The geometry may have changed behind the ring; the DMA would write past smaller buffers.
    const ImageGeometry geometry = imageGeometry();
    if (buffers_.front()->size() < imageBytes(geometry))
        throw XAVException("The buffers are smaller than the image; they must be reallocated.");
    acquiredGeometry_ = geometry;
    apcData_.observer = this;
    const FkApcControl control{0, 0, &apcTrampoline, &apcData_, FkApcTimeoutInfinite, FkApcFlagsDefault};
    const std::int32_t registered
        = fk::Fk_registerApcHandler(fkHandle_, static_cast<std::uint32_t>(portIndex_), &control, 0);
    if (registered != 0)
        raiseFramekitError(registered);
    logTrace(getLogger(), kSource, kStartTraceLine, "start dma(", portIndex_, ")");
    frameCount_->setValue(0);
    running_.store(true, std::memory_order_release);
    const std::int32_t started = fk::Fk_AcquireEx(
        fkHandle_, static_cast<std::uint32_t>(portIndex_), FkInfinite, FkAcquireBlocking, memoryHead_);
    if (started != 0) {
        running_.store(false, std::memory_order_release);
        fk::Fk_registerApcHandler(fkHandle_, static_cast<std::uint32_t>(portIndex_), nullptr, 0);
        raiseFramekitError(started);
    }
}

void DmaPort::stopAcquisition()
{
    if (!isAcquiring())
        throw XAVException("Acquisition is not running");
    // A first stop may halt the DMA and then fail to remove the callback; it throws with
    // dmaStopped_ true and the port still marked running. The next stop then skips
    // Fk_stopAcquireEx, takes its result as 0 and only retries the removal.
    const std::int32_t stopped
        = dmaStopped_ ? 0 : fk::Fk_stopAcquireEx(fkHandle_, static_cast<std::uint32_t>(portIndex_), memoryHead_, 0);
    dmaStopped_ = stopped == 0;
    const std::int32_t removed
        = fk::Fk_registerApcHandler(fkHandle_, static_cast<std::uint32_t>(portIndex_), nullptr, 0);
    // Still marked running on failure, so that a later stop tries again what failed.
    if (stopped != 0)
        raiseFramekitError(stopped);
    if (removed != 0)
        raiseFramekitError(removed);
    // Reset for the next run, whose first stop must call Fk_stopAcquireEx again.
    dmaStopped_ = false;
    running_.store(false, std::memory_order_release);
}

void DmaPort::onAcquisition(std::int64_t picture)
{
    // Counted in before the flag is read, both sequentially consistent: either this callback
    // sees the port detached, or detachObserver sees it inside.
    callbacksInside_.fetch_add(1);
    if (!abandoned_.load()) {
        // Nothing may reach the frame grabber's thread.
        try {
            receivePicture(picture);
        } catch (const std::exception& error) {
            logError(getLogger(), kErrorLevel, "Error in acquisition callback ", error.what());
        }
    }
    // The release pairs with the acquire load in detachObserver: once that loop reads 0,
    // everything this callback did has happened before it, and the observer is no longer in use
    // here.
    callbacksInside_.fetch_sub(1, std::memory_order_release);
}

void DmaPort::detachObserver()
{
    // The flag comes first, then the wait: a callback that enters later sees it and skips its
    // picture, so the wait covers just those already under way. A call from within a callback
    // would wait for itself forever.
    abandoned_.store(true);
    while (callbacksInside_.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void DmaPort::receivePicture(std::int64_t picture)
{
    if (picture < 0) {
        notifyError(picture);
        return;
    }
    if (!isAcquiring()) {
        logError(getLogger(), kErrorLevel, "Picture received despite no acquisition running");
        return;
    }
    const auto dma = static_cast<std::uint32_t>(portIndex_);
    const std::int64_t bufferNumber
        = fk::Fk_getImageEx(fkHandle_, FkSelectBufferOfPicture, picture, dma, 0, memoryHead_);
    std::uint64_t timestamp = 0;
    fk::Fk_getParameterEx(fkHandle_, FkParamImageTimestamp, &timestamp, dma, memoryHead_, bufferNumber);
    frameCount_->setValue(frameCount_->getValue() + 1);
    const void* image = fk::Fk_getImagePtrEx(fkHandle_, picture, dma, memoryHead_);
    const auto found = buffersByAddress_.find(image);
    if (found == buffersByAddress_.end()) {
        // Blocked for a picture that is not handed on: back to the DMA, or the ring loses it.
        if (bufferNumber >= 0 && static_cast<std::uint64_t>(bufferNumber) < buffers_.size())
            unblockBuffer(buffers_[static_cast<std::size_t>(bufferNumber)].get());
        return;
    }
    found->second->setTimestamp(timestamp);
    found->second->setGeometry(acquiredGeometry_);
    newBuffer(found->second);
}

void DmaPort::newBuffer(const std::shared_ptr<Buffer>& buffer)
{
    logTrace(getLogger(), kSource, kNewBufferTraceLine, "newBuffer dma(", portIndex_, "):", buffer->index());
    if (observer_ != nullptr)
        observer_->newBuffer(buffer);
}

void DmaPort::notifyError(std::int64_t code)
{
    if (observer_ != nullptr)
        observer_->dmaError(code);
}

void DmaPort::unblockBuffer(Buffer* buffer)
{
    const auto dma = static_cast<std::uint32_t>(portIndex_);
    const std::int64_t before = fk::Fk_getStatusEx(fkHandle_, FkStatusUnblockProbe, 0, dma, memoryHead_);
    // The position goes to framekit5 counted from 1: the buffer with index 0 is unblocked as 1,
    // index 4 as 5. The status probes before and after serve the trace line alone and decide
    // nothing.
    fk::Fk_setStatusEx(fkHandle_, FkCmdUnblock, buffer->index() + 1, dma, memoryHead_);
    const std::int64_t after = fk::Fk_getStatusEx(fkHandle_, FkStatusUnblockProbe, 0, dma, memoryHead_);
    logTrace(getLogger(), kSource, kUnblockTraceLine, "unblockBuffer dma(", portIndex_, "):", buffer->index(), " _",
        before, "-", after);
}
