#include "acquisition/AcquisitionEngine.h"

#include "features/XAVException.h"
#include "framekit/DmaPort.h"

namespace {

// The entry values of the "AcquisitionStrategy" feature; `strategyFor` and `valueOf` must map them
// in both directions alike.
constexpr std::int32_t kNewestOnly = 0;
constexpr std::int32_t kOldestFirstOverwrite = 1;
constexpr std::int32_t kOldestFirst = 2;
constexpr std::int32_t kNoTransformationValue = 0;
constexpr std::int32_t kPlanarValue = 1;

std::shared_ptr<EnumerationFeature> makeChoice(
    const char* name, const char* description, const std::shared_ptr<FeatureObserverCallback>& observer)
{
    auto feature = std::make_shared<EnumerationFeature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setReadable(true);
    feature->setWriteable(true);
    feature->setAvailable(true);
    feature->addObserver(observer);
    return feature;
}

// Nothing after this call runs, so callers put the feature's old value back first.
[[noreturn]] void refuseWhileAcquiring() { throw XAVException("This feature cannot be modified during acquisition."); }

} // namespace

// Shared by all engines. Their addresses also serve as identity: `isPlanar` compares the pointer
// in force with `&kPlanar`.
const NoTransformation AcquisitionEngine::kNoTransformation;
const RGB8PackedToPlanar AcquisitionEngine::kPlanar;

// Members are built in the order of their declaration, so `coordinator_` must stay declared before
// the strategies that copy it. The initial pointers match the values given to the features below.
AcquisitionEngine::AcquisitionEngine()
    : coordinator_(std::make_shared<BufferCoordinator>()),
      newestOnly_(coordinator_),
      oldestFirstOverwrite_(coordinator_),
      oldestFirst_(coordinator_),
      strategy_(&oldestFirstOverwrite_),
      transformation_(&kNoTransformation),
      strategyObserver_(std::make_shared<FeatureObserverCallback>()),
      transformationObserver_(std::make_shared<FeatureObserverCallback>()),
      features_(std::make_shared<FeatureContainer>())
{
    // Captures a plain `this`, which stays valid for the engine's life because the engine cannot
    // be copied.
    strategyObserver_->setCallback([this](AdapterFeature*) { updateStrategy(); });
    strategyFeature_
        = makeChoice("AcquisitionStrategy", "Available buffer handling modes of this Data Stream.", strategyObserver_);
    strategyFeature_->addEntry("OldestFirstOverwrite", kOldestFirstOverwrite);
    strategyFeature_->addEntry("NewestOnly", kNewestOnly);
    strategyFeature_->addEntry("OldestFirst", kOldestFirst);
    strategyFeature_->setValue(kOldestFirstOverwrite);
    features_->addFeature(strategyFeature_);

    transformationObserver_->setCallback([this](AdapterFeature*) { updateTransformation(); });
    transformationFeature_ = makeChoice("Transformation", "Pixel transformation on the CPU.", transformationObserver_);
    transformationFeature_->addEntry("NoTransformation", kNoTransformationValue);
    transformationFeature_->addEntry("RGB8PackedToPlanar", kPlanarValue);
    transformationFeature_->setValue(kNoTransformationValue);
    features_->addFeature(transformationFeature_);
}

void AcquisitionEngine::setDmaPort(std::weak_ptr<DmaPort> port)
{
    // Copied here and moved only in the next line; the oldest-first strategy needs the port to ask
    // for lost pictures. Both references are weak and do not keep the port alive.
    port_ = port;
    oldestFirst_.setDmaPort(std::move(port));
}

// A port that is gone counts as not acquiring, so the features can then be changed.
bool AcquisitionEngine::isAcquiring() const
{
    const std::shared_ptr<DmaPort> port = port_.lock();
    return port && port->isAcquiring();
}

AcquisitionStrategy* AcquisitionEngine::strategyFor(std::int32_t value)
{
    switch (value) {
    case kNewestOnly:
        return &newestOnly_;
    case kOldestFirst:
        return &oldestFirst_;
    default:
        return &oldestFirstOverwrite_;
    }
}

// The inverse of `strategyFor`. Comparing addresses is enough, since the engine has one object of
// each kind.
std::int32_t AcquisitionEngine::valueOf(const AcquisitionStrategy* strategy) const
{
    if (strategy == &newestOnly_)
        return kNewestOnly;
    if (strategy == &oldestFirst_)
        return kOldestFirst;
    return kOldestFirstOverwrite;
}

void AcquisitionEngine::updateStrategy()
{
    if (isAcquiring()) {
        // The feature already holds the refused value, so it is set back from the strategy in
        // force: with OldestFirst active, a written 0 becomes 2 again before the exception leaves.
        strategyFeature_->setValue(valueOf(strategy_.load()));
        refuseWhileAcquiring();
    }
    strategy_.store(strategyFor(strategyFeature_->getValue()));
}

void AcquisitionEngine::updateTransformation()
{
    if (isAcquiring()) {
        transformationFeature_->setValue(isPlanar() ? kPlanarValue : kNoTransformationValue);
        refuseWhileAcquiring();
    }
    const bool planar = transformationFeature_->getValue() == kPlanarValue;
    // The cast gives both branches the base pointer type; pointers to two sibling classes have no
    // common type of their own.
    transformation_.store(planar ? static_cast<const PixelTransformation*>(&kPlanar) : &kNoTransformation);
}

void AcquisitionEngine::newBuffer(std::weak_ptr<Buffer> buffer) { strategy_.load()->push(buffer); }

void AcquisitionEngine::buffersReleasing() { lockBuffers(*coordinator_)->forgetRing(); }

void AcquisitionEngine::buffersChanged()
{
    // When the port is gone, the queues keep their old ring.
    if (const std::shared_ptr<DmaPort> port = port_.lock())
        resetBuffers(port->getBuffers());
}

void AcquisitionEngine::resetBuffers(const std::vector<std::shared_ptr<Buffer>>& ring)
{
    // The temporary access holds the lock until the end of this statement, so no push can fall
    // into the middle of the reset.
    lockBuffers(*coordinator_)->resetRing(ring);
}

void AcquisitionEngine::waitForIntegration() { strategy_.load()->waitForImage(kImageTimeout); }

BufferLoan AcquisitionEngine::currentBuffer() { return strategy_.load()->getImage(kImageTimeout); }

void AcquisitionEngine::getImage(void* destination)
{
    if (destination == nullptr)
        throw XAVException("Pointer to raw memory is not valid");
    const std::shared_ptr<DmaPort> port = port_.lock();
    if (!port)
        throw XAVException("The channel's DMA port is no longer available");
    strategy_.load()->copyImage(destination, *transformation_.load(), port->imageGeometry(), kImageTimeout);
}

bool AcquisitionEngine::isSetUp() { return !lockBuffers(*coordinator_)->freeQueue()->isEmpty(); }

bool AcquisitionEngine::isPlanar() const { return transformation_.load() == &kPlanar; }
