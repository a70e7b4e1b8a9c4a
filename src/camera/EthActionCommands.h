#pragma once

#include "camera/ConnectorLock.h"
#include "features/FeatureContainer.h"
#include "features/FeatureObserver.h"
#include "features/NumberFeature.h"
#include "features/ProxyFeature.h"

#include <cstdint>
#include <memory>

/// The GigE Vision ACTION commands of a board, through nine features: the Local keys and mask
/// are what "EthActionCommand_Send" sends over the selected camera port; the Remote keys, mask
/// and group index are what the selected camera is set up with, its device key on every write
/// of a Remote key and one action group on "EthActionCommand_ApplyGroupRemote".
///
/// Owned by its GigE Vision camera connector, which appends the features behind the camera
/// configurator's, hands over the board handle, the selected port and the selected camera's
/// handle, and shows the features only while a connected camera is selected; otherwise they are
/// hidden and the camera handle is 0. The values the host wrote stay across state changes.
///
/// Threading: the actions and the observer hold the connector's lock (ConnectorLock) and find
/// their feature still available under it, so that a handle the connector has released or
/// cleared meanwhile never reaches netcamkit; the handle setters are called under that lock.
class EthActionCommands {
public:
    /// The nine features, unavailable, with zero values; their host calls hold `lock`.
    explicit EthActionCommands(std::shared_ptr<ConnectorLock> lock);
    EthActionCommands(const EthActionCommands&) = delete;
    EthActionCommands& operator=(const EthActionCommands&) = delete;

    std::weak_ptr<FeatureContainer> getFeatures() const { return features_; }
    void showFeatures() { setFeaturesAvailable(true); }
    void hideFeatures() { setFeaturesAvailable(false); }
    void setBoardHandle(std::uint64_t boardHandle) { boardHandle_ = boardHandle; }
    void setCameraHandle(std::uint64_t cameraHandle) { cameraHandle_ = cameraHandle; }
    void setPortIndex(std::uint32_t portIndex) { portIndex_ = portIndex; }

private:
    /// Sends the Local keys and mask over the port; XAVException "eth error code: <status>".
    void send();
    /// Writes DeviceKeyRemote into the camera's "actionDeviceKey", whichever Remote key was
    /// written; fails as send does.
    void onRemoteKeyChanged();
    /// Writes GroupKeyRemote into "actionGroupKey<i>" and then GroupMaskRemote into
    /// "actionGroupMask<i>", i being GroupIndexRemote; a failed key write leaves the mask
    /// unwritten.
    void applyGroupRemote();
    /// Writes one value into a register-like setting of the selected camera.
    void writeCameraSetting(const char* name, std::uint32_t value) const;
    void setFeaturesAvailable(bool available);

    std::shared_ptr<FeatureContainer> features_;
    std::shared_ptr<FeatureObserverCallback> remoteKeyObserver_;
    std::shared_ptr<NumberFeature<std::uint32_t>> deviceKeyRemote_;
    std::shared_ptr<NumberFeature<std::uint32_t>> groupKeyRemote_;
    std::shared_ptr<NumberFeature<std::uint32_t>> groupMaskRemote_;
    std::shared_ptr<NumberFeature<std::uint32_t>> groupIndexRemote_;
    std::shared_ptr<ProxyFeature> applyGroupRemote_;
    std::shared_ptr<NumberFeature<std::uint32_t>> deviceKeyLocal_;
    std::shared_ptr<NumberFeature<std::uint32_t>> groupKeyLocal_;
    std::shared_ptr<NumberFeature<std::uint32_t>> groupMaskLocal_;
    std::shared_ptr<ProxyFeature> send_;
    // The three below change and are read under the connector's lock; it is reached through the
    // connector and through the feature functions, two references that the lock analysis cannot
    // tell are the same, so it does not check them.
    std::uint64_t boardHandle_ = 0;
    // 0 whenever no connected camera is selected.
    std::uint64_t cameraHandle_ = 0;
    std::uint32_t portIndex_ = 0;
};
