#pragma once

#include "camera/CamPort.h"

#include <cstdint>
#include <memory>
#include <vector>

/// A camera port of a GigE Vision frame grabber, reached through netcamkit's board handle,
/// which its connector opens and frees. Holds at most one camera.
class EthCamPort final : public CamPort {
public:
    /// A new port without a camera.
    static std::shared_ptr<EthCamPort> create(std::uint32_t portIndex, std::uint64_t boardHandle);

    explicit EthCamPort(std::uint64_t boardHandle) : boardHandle_(boardHandle) { }

private:
    /// Runs the board's discovery, then tries the port's cameras in order and keeps the first
    /// that connects. A camera that cannot be fetched or connected is passed over (and its
    /// handle released); a failed discovery or count raises.
    std::vector<std::shared_ptr<Camera>> detectCameras() override;
    /// The camera at `position`, connected.
    std::shared_ptr<Camera> connectedCameraAt(std::int32_t position) const;

    std::uint64_t boardHandle_;
};
