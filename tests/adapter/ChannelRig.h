#pragma once
// The boards of the default inventory (board 0 GigE Vision, board 1 GenICam) with applets from
// the runtime tree, and the feature lists that the channels of either kind show.

#include "adapter/VideoChannel.h"
#include "features/FeatureContainer.h"
#include "framekit/AppletLoader.h"
#include "framekit/StandInSupport.h"
#include "support/Environment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace adapter_test {

using test_support::ScopedEnvironment;

inline constexpr char kSingleGray[] = "applets/single-area-gray.dsg";
inline constexpr char kDualProcessRgb[] = "applets/dual-process-rgb.dsg";
inline constexpr char kGigEName[] = "FK GigE Vision Dual";
inline constexpr char kGenICamName[] = "FK GenICam A2";

/// The path of a file of the runtime tree.
inline std::string runtimeFile(const std::string& relative) { return framekit_test::runtimePath(relative); }

/// The applet variable of `board` set to `path` (none: removed) for the object's lifetime.
class AppletVariable {
public:
    AppletVariable(int board, std::optional<std::string> path)
        : name_(QUOR_TALVEK_APPLET_ + std::to_string(board)), environment_(name_.c_str(), std::move(path))
    {
    }

private:
    std::string name_;
    ScopedEnvironment environment_;
};

inline std::vector<std::string> featureNames(const VideoChannel& channel)
{
    const std::shared_ptr<FeatureContainer> features = channel.getFeatures().lock();
    std::vector<std::string> names;
    for (std::uint32_t position = 0; position < features->getFeatureCount(); ++position)
        names.push_back(features->getFeatureName(position));
    return names;
}

/// A working channel's features, in the order the host lists them, for either camera back-end.
inline std::vector<std::string> channelFeatures(bool gigE)
{
    std::vector<std::string> names{"FkFeatureKey", "FkStringValue", "FkIntValue", "FkFloatValue", "BufferCount",
        "FrameCountSinceLastStart", "TimestampFrequency", "AcquisitionStrategy", "Transformation",
        "InitializeCameraConnector", "CloseCameraConnector", "Detect", "StartAcquisition", "StopAcquisition",
        "CameraCount", "CameraIndex", "CameraName", "PortIndex", "PortCount", "CameraFeatureKey", "CameraStringValue",
        "CameraIntValue", "CameraFloatValue", "CameraBooleanValue", "CameraEnumerationValue", "CameraCommand"};
    if (gigE)
        names.insert(names.end(),
            {"EthActionCommand_DeviceKeyLocal", "EthActionCommand_GroupKeyLocal", "EthActionCommand_GroupMaskLocal",
                "EthActionCommand_Send", "EthActionCommand_DeviceKeyRemote", "EthActionCommand_GroupKeyRemote",
                "EthActionCommand_GroupMaskRemote", "EthActionCommand_GroupIndexRemote",
                "EthActionCommand_ApplyGroupRemote"});
    names.insert(names.end(), {"TvkAdapterInterfaceID", "TvkAdapterVersion"});
    return names;
}

} // namespace adapter_test
