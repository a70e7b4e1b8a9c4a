/*
 * Binds the shared configurator to quor_genicam by handing it one constant table of library
 * functions.
 */
#include "camera/QgcCameraConfigurator.h"

#include "camera/CameraLibraryError.h"
#include "camera/QgcCamera.h"
#include "quor_genicam/quor_genicam.h"

namespace {

std::optional<std::uint64_t> handleOfQgcCamera(const Camera& camera)
{
    // For a camera of another kind the cast gives null, so the result is empty, not a foreign
    // handle.
    if (const auto* qgcCamera = dynamic_cast<const QgcCamera*>(&camera))
        return qgcCamera->getHandle();
    return std::nullopt;
}

// Filled by position: string and enumeration functions share signatures, so swapping them would
// still compile.
const CameraParameterLibrary kQuorGenicam{Qgc_getStringValue, Qgc_setStringValue, Qgc_getIntegerValue,
    Qgc_setIntegerValue, Qgc_getFloatValue, Qgc_setFloatValue, Qgc_getBooleanValue, Qgc_setBooleanValue,
    Qgc_getEnumerationValue, Qgc_setEnumerationValue, Qgc_executeCommand, raiseQuorGenicamError, handleOfQgcCamera,
    "No GenICam camera is bound to the camera parameters."};

} // namespace

QgcCameraConfigurator::QgcCameraConfigurator(std::shared_ptr<ConnectorLock> lock)
    : LibraryCameraConfigurator(kQuorGenicam, std::move(lock))
{
}
