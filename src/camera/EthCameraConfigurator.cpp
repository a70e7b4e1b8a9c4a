/*
 * Supplies the netcamkit functions, the error raiser and the handle lookup with which the shared
 * configurator serves GigE Vision cameras.
 */
#include "camera/EthCameraConfigurator.h"

#include "camera/CameraLibraryError.h"
#include "camera/EthCamera.h"
#include "netcamkit/netcamkit.h"

namespace {

// A camera of another kind gives no value, which callLibrary reports with the table's last text.
std::optional<std::uint64_t> handleOfEthCamera(const Camera& camera)
{
    if (const auto* ethCamera = dynamic_cast<const EthCamera*>(&camera))
        return ethCamera->getHandle();
    return std::nullopt;
}

// The entries are matched by position, so their order must follow the fields of
// CameraParameterLibrary.
const CameraParameterLibrary kNetcamkit{Eth_getStringValue, Eth_setStringValue, Eth_getIntegerValue,
    Eth_setIntegerValue, Eth_getFloatValue, Eth_setFloatValue, Eth_getBooleanValue, Eth_setBooleanValue,
    Eth_getEnumerationValue, Eth_setEnumerationValue, Eth_executeCommand, raiseNetcamkitError, handleOfEthCamera,
    "No GigE Vision camera is bound to the camera parameters."};

} // namespace

EthCameraConfigurator::EthCameraConfigurator(std::shared_ptr<ConnectorLock> lock)
    : LibraryCameraConfigurator(kNetcamkit, std::move(lock))
{
}
