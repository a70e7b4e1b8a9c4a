/*
 * Wraps the kind-specific doRead, doWrite and doExecute in the checks that every host call passes.
 * The first failed check raises, so the kind's code runs only after all of them hold. Observers
 * are told after a write has succeeded, on the writing thread.
 */
#include "features/AdapterFeature.h"

#include "features/ValueText.h"
#include "features/XAVException.h"

namespace {

void requirePointer(const void* value)
{
    if (value == nullptr)
        throw XAVException("Val is an invalid pointer");
}

} // namespace

void AdapterFeature::read(char* value)
{
    // The pointer comes first, so a null buffer is reported as such even when the feature is not
    // readable either.
    requirePointer(value);
    if (!readable_)
        throw XAVException("Feature is not readable.");
    requireAvailable();
    doRead(value);
}

void AdapterFeature::write(const char* value)
{
    requirePointer(value);
    if (!writeable_)
        throw XAVException("Feature is not writeable.");
    requireAvailable();
    doWrite(value);
    notifyObservers();
}

void AdapterFeature::execute()
{
    requireAvailable();
    doExecute();
}

void AdapterFeature::requireAvailable() const
{
    if (!isAvailable())
        throw XAVException("Feature is not available.");
}

std::string AdapterFeature::getValidEnum(std::int32_t /*index*/)
{
    // The default for kinds without entries; an enumeration overrides it.
    throw XAVException("Feature is not a valid enum type.");
}

std::string AdapterFeature::getReadableText() const { return std::string(booleanText(readable_)); }

std::string AdapterFeature::getWriteableText() const { return std::string(booleanText(writeable_)); }

void AdapterFeature::addObserver(std::weak_ptr<FeatureObserver> observer) { observers_.push_back(std::move(observer)); }

void AdapterFeature::notifyObservers()
{
    // Goes by index because an observer may append during its call, which could invalidate an
    // iterator.
    for (std::size_t position = 0; position < observers_.size(); ++position) {
        // Held for the call: the observer may append to the list, which may move its entries.
        if (const std::shared_ptr<FeatureObserver> observer = observers_[position].lock())
            observer->featureChanged(this);
    }
}
