#pragma once

#include "features/AdapterFeature.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// The attribute codes of getFeatureAttr, as the host passes them; any other code is refused.
enum class FeatureAttribute : std::uint32_t {
    Description = 1,
    Readable = 2,
    Writeable = 3,
    /// Answered with the empty text for every feature.
    Reserved = 4,
};

/// The features of one object, found by name and by position; a position is the order of
/// adding, which is the order in which the host lists them. The features are shared objects:
/// a channel's container holds the very features of its parts' containers.
///
/// Host-facing wording of failures is made here: an XAVException from a feature's read, write
/// or execute is rethrown as a new XAVException that names the operation; every other
/// exception, and the failure of the name lookup, passes unchanged.
///
/// Invariant: names are distinct, and positions are exactly 0 to n-1 in the order of adding.
/// Filled on the thread that builds the channels, then only read: concurrent calls of the
/// const lookups and of the feature operations are safe as far as the features' own are.
class FeatureContainer {
public:
    /// Appends `feature` (not null) behind those held. A name already held is refused with
    /// std::logic_error and the container stays as it was: a creator's mistake that would
    /// otherwise hide a feature from the host.
    void addFeature(std::shared_ptr<AdapterFeature> feature);
    /// Appends every feature of `other`, shared and in its order, when `other` still exists.
    /// All or nothing: when one of its names is already held, std::logic_error and no change.
    void addFeatures(std::weak_ptr<FeatureContainer> other);

    std::size_t getFeatureCount() const { return byPosition_.size(); }
    /// std::runtime_error when no feature stands at `position`.
    std::shared_ptr<AdapterFeature> getFeatureByIndex(std::uint32_t position) const;
    std::string getFeatureName(std::uint32_t position) const;
    /// XAVException naming `name` when no feature bears it.
    std::shared_ptr<AdapterFeature> getFeature(const std::string& name) const;

    /// The feature's read, write or execute; an XAVException from it is rethrown as a new one
    /// whose text names the failed operation and holds the original text in parentheses.
    void readValue(const std::string& name, char* value) const;
    void writeValue(const std::string& name, const char* value) const;
    void executeCommand(const std::string& name) const;

    /// The text of `attribute`; XAVException for a code outside FeatureAttribute, after the
    /// name was found.
    std::string getFeatureAttr(const std::string& name, FeatureAttribute attribute) const;
    FeatureType getFeatureType(const std::string& name) const;
    /// The feature's getValidEnum, failures unchanged.
    std::string getValidEnum(const std::string& name, std::int32_t index) const;

private:
    void refuseHeldName(const std::string& name) const;

    std::vector<std::shared_ptr<AdapterFeature>> byPosition_;
    std::unordered_map<std::string, std::shared_ptr<AdapterFeature>> byName_;
};
