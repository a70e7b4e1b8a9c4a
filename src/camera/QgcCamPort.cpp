/*
 * Turns one library port into at most one connected camera. The handle is looked up by port index,
 * its info record is checked, and only then is the camera connected and wrapped. Each step raises
 * on failure, so a returned camera is already connected.
 */
#include "camera/QgcCamPort.h"

#include "camera/CameraLibraryError.h"
#include "camera/QgcCamera.h"
#include "quor_genicam/quor_genicam.h"

namespace {

void check(std::int32_t status)
{
    if (status != 0)
        raiseQuorGenicamError(status);
}

} // namespace

std::shared_ptr<QgcCamPort> QgcCamPort::create(std::uint32_t portIndex, std::uint64_t libraryHandle)
{
    auto port = std::make_shared<QgcCamPort>(libraryHandle);
    port->setPortIndex(portIndex);
    return port;
}

std::vector<std::shared_ptr<Camera>> QgcCamPort::detectCameras()
{
    std::uint64_t handle = 0;
    check(Qgc_getCameraByPort(libraryHandle_, getPortIndex(), &handle));
    // A camera without a usable record is not connected; quor_genicam keeps its handle.
    QgcCamera::nameOfCamera(handle);
    check(Qgc_connectCamera(handle));
    return {QgcCamera::create(handle)};
}
