#include "camera/EthCamPort.h"

#include "camera/CameraLibraryError.h"
#include "camera/EthCamera.h"
#include "netcamkit/netcamkit.h"

namespace {

// The discovery's arguments that netcamkit fixes: every interface, 200 ms.
constexpr std::uint32_t kEveryInterface = 0xFFFFFFFF;
constexpr std::uint32_t kDiscoveryTimeoutMs = 200;

} // namespace

std::shared_ptr<EthCamPort> EthCamPort::create(std::uint32_t portIndex, std::uint64_t boardHandle)
{
    auto port = std::make_shared<EthCamPort>(boardHandle);
    port->setPortIndex(portIndex);
    return port;
}

std::vector<std::shared_ptr<Camera>> EthCamPort::detectCameras()
{
    if (const std::int32_t status = Eth_discoverCameras(boardHandle_, kEveryInterface, kDiscoveryTimeoutMs);
        status != 0)
        raiseNetcamkitError(status);
    const std::int32_t count = Eth_getCameraCount(boardHandle_, getPortIndex());
    if (count < 0)
        raiseNetcamkitFailure("Eth_getCameraCount failed: ", count);

    std::vector<std::shared_ptr<Camera>> cameras;
    for (std::int32_t position = 0; position < count && cameras.empty(); ++position) {
        // A camera that fails is left out; the next one may connect.
        try {
            cameras.push_back(connectedCameraAt(position));
        } catch (...) {
        }
    }
    return cameras;
}

std::shared_ptr<Camera> EthCamPort::connectedCameraAt(std::int32_t position) const
{
    std::uint64_t handle = 0;
    if (const std::int32_t status = Eth_getCameraByIndex(boardHandle_, getPortIndex(), position, &handle); status != 0)
        raiseNetcamkitFailure("Eth_getCameraByIndex failed: ", status);
    // Made before the connection, so that a refusal releases the handle with the camera.
    std::shared_ptr<EthCamera> camera = EthCamera::create(handle);
    camera->connect();
    return camera;
}
