/*
 * Turns host actions on nine features into netcamkit calls. Running a command feature leads to
 * send or applyGroupRemote, and writing a remote key leads through the shared observer to
 * onRemoteKeyChanged; each path first takes the connector's lock and checks that its feature is
 * still available. The values are read from the features at the moment of the call, while the
 * handles and the port index are those that the connector stored last. A nonzero library status
 * leaves every path as an exception.
 */
#include "camera/EthActionCommands.h"

#include "camera/CameraLibraryError.h"
#include "netcamkit/netcamkit.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

// Every camera of the port receives the command.
constexpr std::uint32_t kAllDestinations = 0xFFFFFFFF;

// Leaves availability alone, so a new key stays hidden from the host until setFeaturesAvailable
// shows it, although it is readable and writeable from the start.
std::shared_ptr<NumberFeature<std::uint32_t>> makeKey(const char* name, const char* description)
{
    auto feature = std::make_shared<NumberFeature<std::uint32_t>>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setReadable(true);
    feature->setWriteable(true);
    return feature;
}

// The execute function is not set here: the constructor adds it afterwards, because underLock
// needs a reference to the finished feature.
std::shared_ptr<ProxyFeature> makeCommand(const char* name, const char* description)
{
    auto feature = std::make_shared<ProxyFeature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setType(FeatureType::Command);
    feature->setReadable(true);
    feature->setWriteable(true);
    return feature;
}

// Zero alone is success; positive and negative statuses both raise.
void requireSuccess(std::int32_t status)
{
    if (status != 0)
        raiseNetcamkitError(status);
}

} // namespace

EthActionCommands::EthActionCommands(std::shared_ptr<ConnectorLock> lock)
    : features_(std::make_shared<FeatureContainer>()),
      remoteKeyObserver_(std::make_shared<FeatureObserverCallback>()),
      deviceKeyRemote_(makeKey("EthActionCommand_DeviceKeyRemote", "Device Key of the command")),
      groupKeyRemote_(makeKey("EthActionCommand_GroupKeyRemote", "Group Key of the command")),
      groupMaskRemote_(makeKey("EthActionCommand_GroupMaskRemote", "Group Mask of the command")),
      groupIndexRemote_(makeKey("EthActionCommand_GroupIndexRemote", "Group index of the command")),
      applyGroupRemote_(
          makeCommand("EthActionCommand_ApplyGroupRemote", "Applies the group configuration for the remote device.")),
      deviceKeyLocal_(makeKey("EthActionCommand_DeviceKeyLocal", "Device Key of the command")),
      groupKeyLocal_(makeKey("EthActionCommand_GroupKeyLocal", "Group Key of the command")),
      groupMaskLocal_(makeKey("EthActionCommand_GroupMaskLocal", "Group Mask of the command")),
      send_(makeCommand("EthActionCommand_Send", "Sends an ACTION command over selected port"))
{
    // The lock pointer is copied into each function and into the observer, not moved, because all
    // three need it.
    send_->setExecuteFunction(underLock(lock, *send_, [this] { send(); }));
    applyGroupRemote_->setExecuteFunction(underLock(lock, *applyGroupRemote_, [this] { applyGroupRemote(); }));
    // The written value is stored before the observer runs; a key hidden meanwhile is refused.
    remoteKeyObserver_->setCallback([this, lock](AdapterFeature* feature) {
        const FeatureActionHold held(*lock, *feature);
        onRemoteKeyChanged();
    });
    // Only these two keys are observed. A write to the group mask or group index is just stored,
    // and reaches the camera when ApplyGroupRemote runs.
    deviceKeyRemote_->addObserver(remoteKeyObserver_);
    groupKeyRemote_->addObserver(remoteKeyObserver_);

    // In the order in which the host lists them.
    for (const std::shared_ptr<AdapterFeature>& feature :
        std::initializer_list<std::shared_ptr<AdapterFeature>>{deviceKeyLocal_, groupKeyLocal_, groupMaskLocal_, send_,
            deviceKeyRemote_, groupKeyRemote_, groupMaskRemote_, groupIndexRemote_, applyGroupRemote_})
        features_->addFeature(feature);
}

void EthActionCommands::setFeaturesAvailable(bool available)
{
    // The container holds the nine features and nothing else.
    for (std::uint32_t position = 0; position < features_->getFeatureCount(); ++position)
        features_->getFeatureByIndex(position)->setAvailable(available);
}

// Needs the board handle and the port index but not the camera handle, as the command goes out
// over the port and is not a setting of one camera.
void EthActionCommands::send()
{
    requireSuccess(Eth_sendActionCommand(boardHandle_, portIndex_, kAllDestinations, deviceKeyLocal_->getValue(),
        groupKeyLocal_->getValue(), groupMaskLocal_->getValue()));
}

void EthActionCommands::onRemoteKeyChanged() { writeCameraSetting("actionDeviceKey", deviceKeyRemote_->getValue()); }

// The index goes into the setting's name as decimal text: index 2 writes "actionGroupKey2" and
// then "actionGroupMask2". If the second write fails, the new key stays in the camera beside the
// old mask.
void EthActionCommands::applyGroupRemote()
{
    const std::string group = std::to_string(groupIndexRemote_->getValue());
    writeCameraSetting(("actionGroupKey" + group).c_str(), groupKeyRemote_->getValue());
    writeCameraSetting(("actionGroupMask" + group).c_str(), groupMaskRemote_->getValue());
}

// Const because it changes the camera and not this object. The library gets the address of the
// parameter, which is valid only during the call.
void EthActionCommands::writeCameraSetting(const char* name, std::uint32_t value) const
{
    requireSuccess(Eth_setValueFromBuffer(cameraHandle_, name, &value, 1));
}
