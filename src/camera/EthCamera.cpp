/*
 * Carries out the camera interface as netcamkit calls on a single handle, which create stores
 * before anything else can use it. After connect, acquisition and parameter calls pass that handle
 * on together with the setting's name. No status is returned to the caller: a nonzero one becomes
 * an exception, either through check or through a failure text that names the step.
 */
#include "camera/EthCamera.h"

#include "camera/CameraLibraryError.h"
#include "camera/CameraParameterCall.h"
#include "netcamkit/netcamkit.h"

#include <cstring>

namespace {

void check(std::int32_t status)
{
    if (status != 0)
        raiseNetcamkitError(status);
}

} // namespace

std::shared_ptr<EthCamera> EthCamera::create(std::uint64_t handle)
{
    auto camera = std::make_shared<EthCamera>();
    camera->setHandle(handle);
    return camera;
}

// The status is dropped because an exception leaving a destructor would end the program.
EthCamera::~EthCamera() { Eth_releaseCamera(handle_); }

void EthCamera::connect() { check(Eth_connectCamera(handle_)); }

// The order matters: check raises before the assignment, so only a successful disconnect clears
// the handle.
void EthCamera::disconnect()
{
    check(Eth_disconnectCamera(handle_));
    handle_ = 0;
}

void EthCamera::startAcquisition()
{
    if (const std::int32_t status = Eth_startAcquisition(handle_); status != 0)
        raiseNetcamkitFailure("Eth_startAcquisition failed: ", status);
}

void EthCamera::stopAcquisition()
{
    if (const std::int32_t status = Eth_stopAcquisition(handle_); status != 0)
        raiseNetcamkitFailure("Eth_stopAcquisition failed: ", status);
}

void EthCamera::setWidth(std::int32_t width)
{
    if (const std::int32_t status = Eth_setIntegerValue(handle_, "Width", width); status != 0)
        raiseNetcamkitFailure("Eth cannot set width: ", status);
}

void EthCamera::setHeight(std::int32_t height) { check(Eth_setIntegerValue(handle_, "Height", height)); }

// A name that fills its whole field has no closing zero; strnlen then stops at the field's size
// and the name is taken in full.
std::string EthCamera::getName() const
{
    // The record is never null, but its name need not end within its field.
    const EthCameraInfo* info = Eth_getCameraInfo(handle_);
    return std::string(info->name, strnlen(info->name, sizeof info->name));
}

// The library delivers the flag as a 32-bit integer, so the helper is given the getter itself and
// fills the bool from its result.
void EthCamera::getBoolean(const std::string& name, bool& value) const
{
    check(getBooleanParameter(Eth_getBooleanValue, handle_, name, value));
}

void EthCamera::getInteger(const std::string& name, std::int64_t& value) const
{
    check(Eth_getIntegerValue(handle_, name.c_str(), &value));
}

void EthCamera::getFloat(const std::string& name, double& value) const
{
    check(Eth_getFloatValue(handle_, name.c_str(), &value));
}

void EthCamera::getString(const std::string& name, std::string& value) const
{
    check(getStringParameter(Eth_getStringValue, handle_, name, value));
}

void EthCamera::setBoolean(const std::string& name, const bool& value)
{
    check(Eth_setBooleanValue(handle_, name.c_str(), value ? 1 : 0));
}

void EthCamera::setInteger(const std::string& name, const std::int64_t& value)
{
    check(Eth_setIntegerValue(handle_, name.c_str(), value));
}

void EthCamera::setFloat(const std::string& name, const double& value)
{
    check(Eth_setFloatValue(handle_, name.c_str(), value));
}

// The library receives no length, so text behind an embedded zero is not passed on.
void EthCamera::setString(const std::string& name, const std::string& value)
{
    check(Eth_setStringValue(handle_, name.c_str(), value.c_str()));
}
