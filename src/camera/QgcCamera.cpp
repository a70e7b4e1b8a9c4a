/*
 * Forwards typed parameter access to quor_genicam with the stored handle and raises for every
 * nonzero status the library returns. The object keeps no parameter values, so each get and set is
 * a library call of its own.
 */
#include "camera/QgcCamera.h"

#include "camera/CameraLibraryError.h"
#include "camera/CameraParameterCall.h"
#include "features/XAVException.h"
#include "quor_genicam/quor_genicam.h"

namespace {

void check(std::int32_t status)
{
    if (status != 0)
        raiseQuorGenicamError(status);
}

} // namespace

std::shared_ptr<QgcCamera> QgcCamera::create(std::uint64_t handle)
{
    auto camera = std::make_shared<QgcCamera>();
    camera->setHandle(handle);
    return camera;
}

std::string QgcCamera::nameOfCamera(std::uint64_t handle)
{
    const QgcCameraInfo* info = Qgc_getCameraInfo(handle);
    // The serial number is not returned, yet a record without one is refused just like a record
    // without a name.
    if (info == nullptr || info->serialNumber == nullptr || info->name == nullptr)
        throw XAVException("Cam info is not defined");
    // The name is copied into the returned string, so the caller holds no pointer into the
    // library's record.
    return info->name;
}

void QgcCamera::getBoolean(const std::string& name, bool& value) const
{
    // Booleans and strings go through helpers because the library's output types differ from bool
    // and std::string; integers and floats are written straight into the caller's variable.
    check(getBooleanParameter(Qgc_getBooleanValue, handle_, name, value));
}

void QgcCamera::getInteger(const std::string& name, std::int64_t& value) const
{
    check(Qgc_getIntegerValue(handle_, name.c_str(), &value));
}

void QgcCamera::getFloat(const std::string& name, double& value) const
{
    check(Qgc_getFloatValue(handle_, name.c_str(), &value));
}

void QgcCamera::getString(const std::string& name, std::string& value) const
{
    check(getStringParameter(Qgc_getStringValue, handle_, name, value));
}

void QgcCamera::setBoolean(const std::string& name, const bool& value)
{
    // The library takes a 32-bit integer here, so true is sent as 1 and false as 0.
    check(Qgc_setBooleanValue(handle_, name.c_str(), value ? 1 : 0));
}

void QgcCamera::setInteger(const std::string& name, const std::int64_t& value)
{
    check(Qgc_setIntegerValue(handle_, name.c_str(), value));
}

void QgcCamera::setFloat(const std::string& name, const double& value)
{
    check(Qgc_setFloatValue(handle_, name.c_str(), value));
}

void QgcCamera::setString(const std::string& name, const std::string& value)
{
    check(Qgc_setStringValue(handle_, name.c_str(), value.c_str()));
}
