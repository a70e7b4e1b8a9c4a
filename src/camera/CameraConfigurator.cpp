/*
 * Presents camera parameters to the host as seven features: a key for the parameter's name, five
 * typed values and a command. The value features and the command call back into this object
 * through functions wrapped by underLock, all with the same ConnectorLock. One container holds the
 * seven, which lets their availability be switched together.
 */
#include "camera/CameraConfigurator.h"

#include <cstdint>

namespace {

// Builds one readable and writeable feature whose two callbacks run through underLock. The caller
// supplies the type and the callbacks; availability is not set here.
std::shared_ptr<ProxyFeature> makeValueFeature(const char* name, const char* description, FeatureType type,
    const std::shared_ptr<ConnectorLock>& lock, ProxyFeature::ReadFunction read, ProxyFeature::WriteFunction write)
{
    auto feature = std::make_shared<ProxyFeature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setType(type);
    feature->setReadable(true);
    feature->setWriteable(true);
    // The feature has to exist before its functions are made, because underLock takes a reference
    // to it along with the lock.
    feature->setReadFunction(underLock(lock, *feature, std::move(read)));
    feature->setWriteFunction(underLock(lock, *feature, std::move(write)));
    return feature;
}

} // namespace

// The lock is passed on as a copy each time and never moved from, since every feature needs it,
// down to the command in the body. The lambdas capture this, so the object must stay at its
// address for as long as the features can call it. They are only stored during construction, not
// run.
CameraConfigurator::CameraConfigurator(std::shared_ptr<ConnectorLock> lock)
    : features_(std::make_shared<FeatureContainer>()),
      key_(std::make_shared<LockedStringFeature>(lock)),
      stringValue_(makeValueFeature(
          "CameraStringValue", "This feature is for string parameter access.", FeatureType::String, lock,
          [this](char* value) { readString(value); }, [this](const char* value) { writeString(value); })),
      integerValue_(makeValueFeature(
          "CameraIntValue", "This feature is for int parameter access.", FeatureType::Integer, lock,
          [this](char* value) { readInteger(value); }, [this](const char* value) { writeInteger(value); })),
      floatValue_(makeValueFeature(
          "CameraFloatValue", "This feature is for float parameter access.", FeatureType::Float, lock,
          [this](char* value) { readFloat(value); }, [this](const char* value) { writeFloat(value); })),
      booleanValue_(makeValueFeature(
          "CameraBooleanValue", "This feature is for bool parameter access.", FeatureType::Boolean, lock,
          [this](char* value) { readBoolean(value); }, [this](const char* value) { writeBoolean(value); })),
      // The host reads and writes the entry's name: a text, without a list of entries.
      enumerationValue_(makeValueFeature(
          "CameraEnumerationValue", "This feature is for enum parameter access.", FeatureType::String, lock,
          [this](char* value) { readEnumeration(value); }, [this](const char* value) { writeEnumeration(value); })),
      command_(std::make_shared<ProxyFeature>())
{
    // The key gets no read or write function here, unlike the value features; it is handed the
    // lock directly when it is created.
    key_->setName("CameraFeatureKey");
    key_->setDescription("Parameter name for future access.");
    key_->setReadable(true);
    key_->setWriteable(true);

    command_->setName("CameraCommand");
    command_->setDescription("This feature is for command access.");
    command_->setType(FeatureType::Command);
    // The command gets an execute function in place of a read and write pair, and only its write
    // flag is set here.
    command_->setWriteable(true);
    command_->setExecuteFunction(underLock(lock, *command_, [this] { execute(); }));

    // Each feature is shared between its member and the container. A feature left out here would
    // be missed by setFeaturesAvailable, which walks the container and not the members.
    features_->addFeature(key_);
    features_->addFeature(stringValue_);
    features_->addFeature(integerValue_);
    features_->addFeature(floatValue_);
    features_->addFeature(booleanValue_);
    features_->addFeature(enumerationValue_);
    features_->addFeature(command_);
}

CameraConfigurator::~CameraConfigurator()
{
    // The value features hold a pointer to this object and may outlive it in a channel's
    // container; unavailable, they refuse before they reach it.
    hideFeatures();
}

// Gives every feature the same state, the key and the command included: with seven features the
// loop visits positions 0 to 6. Repeating a call with the same value sets the same state again.
void CameraConfigurator::setFeaturesAvailable(bool available)
{
    // The container holds the seven features and nothing else.
    for (std::uint32_t position = 0; position < features_->getFeatureCount(); ++position)
        features_->getFeatureByIndex(position)->setAvailable(available);
}
