/*
 * Keeps shared features in a vector for positions and in a map for names, and passes the host's
 * operations on to them. Both are filled together in addFeature, which refuses a held name before
 * it touches either. The named operations look the feature up first and only then run its call
 * through callReworded, so a failed lookup keeps its own text while a failed call gains a prefix.
 */
#include "features/FeatureContainer.h"

#include "features/XAVException.h"

#include <stdexcept>
#include <utility>

namespace {

// Runs one feature operation and rewords only the adapter's own exception.
template <typename Operation> void callReworded(const char* prefix, Operation&& operation)
{
    try {
        operation();
    } catch (const XAVException& failure) {
        // The prefix brings the opening parenthesis and this line the closing one: "Feature could
        // not be read. (" and "busy" give "Feature could not be read. (busy)". A derived exception
        // also leaves as a plain XAVException.
        throw XAVException(prefix + std::string(failure.what()) + ")");
    }
}

} // namespace

void FeatureContainer::refuseHeldName(const std::string& name) const
{
    if (byName_.contains(name))
        throw std::logic_error("A feature of this name is already in the container: " + name);
}

void FeatureContainer::addFeature(std::shared_ptr<AdapterFeature> feature)
{
    refuseHeldName(feature->getName());
    // Room is made first so that the push_back below cannot fail for lack of memory after the map
    // has taken the name; otherwise a feature could be found by name but have no position.
    byPosition_.reserve(byPosition_.size() + 1);
    byName_.emplace(feature->getName(), feature);
    // Moved only here, because the map entry above still needs the pointer for its copy.
    byPosition_.push_back(std::move(feature));
}

void FeatureContainer::addFeatures(std::weak_ptr<FeatureContainer> other)
{
    // The lock keeps the source and its vector alive through both loops.
    const std::shared_ptr<FeatureContainer> source = other.lock();
    if (!source)
        return;
    // The source's names are distinct, so checking them against this container's suffices;
    // merging a container into itself is refused here before anything is appended.
    for (const auto& feature : source->byPosition_)
        refuseHeldName(feature->getName());
    for (const auto& feature : source->byPosition_)
        addFeature(feature);
}

std::shared_ptr<AdapterFeature> FeatureContainer::getFeatureByIndex(std::uint32_t position) const
{
    // With three features 2 is the last valid position and 3 is refused; an empty container
    // refuses 0 as well.
    if (position >= byPosition_.size())
        throw std::runtime_error("Cannot find feature with the given index");
    return byPosition_[position];
}

std::string FeatureContainer::getFeatureName(std::uint32_t position) const
{
    return getFeatureByIndex(position)->getName();
}

std::shared_ptr<AdapterFeature> FeatureContainer::getFeature(const std::string& name) const
{
    const auto entry = byName_.find(name);
    if (entry == byName_.end())
        throw XAVException("Cannot find feature with the name: " + name);
    return entry->second;
}

void FeatureContainer::readValue(const std::string& name, char* value) const
{
    const std::shared_ptr<AdapterFeature> feature = getFeature(name);
    callReworded("Feature could not be read. (", [&] { feature->read(value); });
}

void FeatureContainer::writeValue(const std::string& name, const char* value) const
{
    const std::shared_ptr<AdapterFeature> feature = getFeature(name);
    callReworded("Feature could not be written. (", [&] { feature->write(value); });
}

void FeatureContainer::executeCommand(const std::string& name) const
{
    const std::shared_ptr<AdapterFeature> feature = getFeature(name);
    callReworded("Command could not be executed. (", [&] { feature->execute(); });
}

std::string FeatureContainer::getFeatureAttr(const std::string& name, FeatureAttribute attribute) const
{
    const std::shared_ptr<AdapterFeature> feature = getFeature(name);
    switch (attribute) {
    case FeatureAttribute::Description:
        return feature->getDescription();
    case FeatureAttribute::Readable:
        return feature->getReadableText();
    case FeatureAttribute::Writeable:
        return feature->getWriteableText();
    case FeatureAttribute::Reserved:
        return {};
    }
    // Reached when the host's number is none of the enumerators, such as 5; the switch has no
    // default, so such a code falls through to here.
    throw XAVException("Attribute type is unknown.");
}

FeatureType FeatureContainer::getFeatureType(const std::string& name) const { return getFeature(name)->getType(); }

std::string FeatureContainer::getValidEnum(const std::string& name, std::int32_t index) const
{
    return getFeature(name)->getValidEnum(index);
}
