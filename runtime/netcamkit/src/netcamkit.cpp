// The Eth_ functions: each checks the arguments that the contract fixes, then is one call of the
// rig, through the call gate.

#include "netcamkit/netcamkit.h"
#include "NetcamRig.h"

namespace {

using camsim::CameraParameters;
using camsim::ParameterType;
using nck::Function;
using nck::indexOf;

// The discovery arguments and the destination mask have one accepted value each; other values are
// refused as invalid arguments.
constexpr std::uint32_t kEveryInterface = 0xFFFFFFFFU;
constexpr std::uint32_t kDiscoveryTimeoutMs = 200;
constexpr std::uint32_t kEveryCamera = 0xFFFFFFFFU;

nck::NetcamRig& rig() { return nck::NetcamRig::instance(); }

// The subject is worked out before the gate runs the body. For Eth_freeBoard this order matters:
// afterwards the handle would no longer lead to a board index.
template <typename Body> std::int32_t boardCall(Function function, std::uint64_t boardHandle, Body&& body)
{
    return rig().gate().run(indexOf(function), rig().boardSubject(boardHandle), nullptr, body);
}

template <typename Body>
std::int32_t portCall(Function function, std::uint64_t boardHandle, std::uint32_t portIndex, Body&& body)
{
    // The port in the subject is the caller's number, whether or not the board has such a port.
    return rig().gate().run(indexOf(function), rig().portSubject(boardHandle, portIndex), nullptr, body);
}

// parameter is the name to report with the call, or null for calls that concern no parameter.
template <typename Body>
std::int32_t cameraCall(Function function, std::uint64_t cameraHandle, const char* parameter, Body&& body)
{
    return rig().gate().run(indexOf(function), rig().cameraSubject(cameraHandle), parameter, body);
}

/// A typed parameter access: the name and, where `pointerGiven` is false, the value's address
/// are refused when null.
template <typename Access>
std::int32_t parameterCall(
    Function function, std::uint64_t cameraHandle, const char* name, bool pointerGiven, Access&& access)
{
    // A null name is passed to the gate as the text "(null)", which keeps it apart from the null
    // pointer that means the call has no parameter.
    return cameraCall(function, cameraHandle, name != nullptr ? name : "(null)", [&] {
        // Tested inside the body, so that even a refused call passes the gate. It must come before
        // the access, whose lambdas use the name and write through the value's address.
        if (name == nullptr || !pointerGiven)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        // The rig checks handle, inventory failure and connection before it runs the access, so a
        // bad argument is reported ahead of a bad handle.
        return rig().accessParameters(function, cameraHandle, access);
    });
}

template <typename Access>
std::int32_t textCall(
    Function function, std::uint64_t cameraHandle, const char* name, const char* text, Access&& access)
{
    // Here the text to be set is the pointer that must not be null, so a null text gets
    // EthErrorInvalidArgument.
    return parameterCall(function, cameraHandle, name, text != nullptr, access);
}

} // namespace

extern "C" {

int32_t Eth_initBoard(uint32_t boardIndex, uint32_t reserved, uint64_t* boardHandle)
{
    // No handle exists yet, so the subject comes from the index the caller asked for, and an
    // attempt on a board that is not there is named the same way.
    return rig().gate().run(indexOf(Function::InitBoard), "board " + std::to_string(boardIndex), nullptr, [&] {
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // needs. The null test also guards the dereference below.
        if (reserved != 0 || boardHandle == nullptr)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        return rig().initBoard(boardIndex, *boardHandle);
    });
}

int32_t Eth_freeBoard(uint64_t boardHandle)
{
    // The handle is not checked here; the rig answers an unknown one with EthErrorInvalidHandle.
    return boardCall(Function::FreeBoard, boardHandle, [&] { return rig().freeBoard(boardHandle); });
}

int32_t Eth_discoverCameras(uint64_t boardHandle, uint32_t interfaceMask, uint32_t timeoutMs)
{
    return boardCall(Function::DiscoverCameras, boardHandle, [&] {
        // Both arguments must match exactly. A timeout of 100 is refused even with a good handle,
        // and the board then stays undiscovered.
        if (interfaceMask != kEveryInterface || timeoutMs != kDiscoveryTimeoutMs)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        return rig().discover(boardHandle);
    });
}

int32_t Eth_getCameraCount(uint64_t boardHandle, uint32_t portIndex)
{
    // Success returns the number of cameras rather than EthOk, and the gate passes the body's
    // result through the same status type.
    return portCall(
        Function::GetCameraCount, boardHandle, portIndex, [&] { return rig().cameraCount(boardHandle, portIndex); });
}

int32_t Eth_getCameraByIndex(uint64_t boardHandle, uint32_t portIndex, int32_t position, uint64_t* cameraHandle)
{
    return portCall(Function::GetCameraByIndex, boardHandle, portIndex, [&] {
        // The rig takes a reference, so a null address has to be stopped before the call.
        if (cameraHandle == nullptr)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        return rig().cameraByIndex(boardHandle, portIndex, position, *cameraHandle);
    });
}

const EthCameraInfo* Eth_getCameraInfo(uint64_t cameraHandle)
{
    rig().gate().pass(indexOf(Function::GetCameraInfo));
    const EthCameraInfo* info = rig().cameraInfo(cameraHandle);
    rig().gate().record(indexOf(Function::GetCameraInfo), rig().cameraSubject(cameraHandle), nullptr, "0");
    return info;
}

void Eth_releaseCamera(uint64_t cameraHandle)
{
    // The subject is taken while the handle still names its camera.
    const std::string subject = rig().cameraSubject(cameraHandle);
    const std::int32_t status = rig().release(cameraHandle);
    rig().gate().record(indexOf(Function::ReleaseCamera), subject, nullptr, std::to_string(status));
}

int32_t Eth_connectCamera(uint64_t cameraHandle)
{
    // Passes no parameter name, so the gate gets null there. Refusals by the camera, a busy camera
    // and a bad handle all come back as the rig's status.
    return cameraCall(Function::ConnectCamera, cameraHandle, nullptr, [&] { return rig().connect(cameraHandle); });
}

int32_t Eth_disconnectCamera(uint64_t cameraHandle)
{
    return cameraCall(
        Function::DisconnectCamera, cameraHandle, nullptr, [&] { return rig().disconnect(cameraHandle); });
}

int32_t Eth_startAcquisition(uint64_t cameraHandle)
{
    // Start and stop share one rig method; the flag also picks the function whose inventory
    // failure applies.
    return cameraCall(
        Function::StartAcquisition, cameraHandle, nullptr, [&] { return rig().setAcquiring(cameraHandle, true); });
}

int32_t Eth_stopAcquisition(uint64_t cameraHandle)
{
    return cameraCall(
        Function::StopAcquisition, cameraHandle, nullptr, [&] { return rig().setAcquiring(cameraHandle, false); });
}

const char* Eth_getErrorDescription(int32_t status)
{
    // Cannot fail: a code without a description gets a text with its number. The call is recorded
    // only and takes no armed fault.
    const char* text = rig().errorDescription(status);
    rig().gate().record(indexOf(Function::GetErrorDescription), "status " + std::to_string(status), nullptr, "0");
    return text;
}

int32_t Eth_setIntegerValue(uint64_t cameraHandle, const char* name, int64_t value)
{
    // The value comes by copy, so there is no address to test and true is passed.
    return parameterCall(Function::SetIntegerValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setInteger(name, value); });
}

int32_t Eth_getIntegerValue(uint64_t cameraHandle, const char* name, int64_t* value)
{
    // The address is tested before the lambda runs, which is what allows *value inside it.
    return parameterCall(Function::GetIntegerValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getInteger(name, *value); });
}

int32_t Eth_setBooleanValue(uint64_t cameraHandle, const char* name, int32_t value)
{
    // The integer goes on as given; whether it is an acceptable boolean is left to setBoolean,
    // whose outcome becomes the status.
    return parameterCall(Function::SetBooleanValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setBoolean(name, value); });
}

int32_t Eth_getBooleanValue(uint64_t cameraHandle, const char* name, int32_t* value)
{
    return parameterCall(Function::GetBooleanValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getBoolean(name, *value); });
}

int32_t Eth_setFloatValue(uint64_t cameraHandle, const char* name, double value)
{
    return parameterCall(Function::SetFloatValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setFloat(name, value); });
}

int32_t Eth_getFloatValue(uint64_t cameraHandle, const char* name, double* value)
{
    return parameterCall(Function::GetFloatValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getFloat(name, *value); });
}

int32_t Eth_setStringValue(uint64_t cameraHandle, const char* name, const char* value)
{
    // String and enumeration setters share setText and differ in the type they pass, which lets a
    // parameter of the other kind be told apart.
    return textCall(Function::SetStringValue, cameraHandle, name, value,
        [&](CameraParameters& parameters) { return parameters.setText(ParameterType::String, name, value); });
}

int32_t Eth_getStringValue(uint64_t cameraHandle, const char* name, const char** value)
{
    return parameterCall(
        Function::GetStringValue, cameraHandle, name, value != nullptr, [&](CameraParameters& parameters) {
            // The text pool is passed along because the caller receives a bare pointer to text.
            // Fetching the pool takes no lock, which is needed here since the rig's lock is held
            // already.
            return parameters.getText(ParameterType::String, name, rig().texts(), *value);
        });
}

int32_t Eth_setEnumerationValue(uint64_t cameraHandle, const char* name, const char* entry)
{
    return textCall(Function::SetEnumerationValue, cameraHandle, name, entry,
        [&](CameraParameters& parameters) { return parameters.setText(ParameterType::Enumeration, name, entry); });
}

int32_t Eth_getEnumerationValue(uint64_t cameraHandle, const char* name, const char** entry)
{
    return parameterCall(
        Function::GetEnumerationValue, cameraHandle, name, entry != nullptr, [&](CameraParameters& parameters) {
            // Same path as for strings, but the parameter is asked for as an enumeration.
            return parameters.getText(ParameterType::Enumeration, name, rig().texts(), *entry);
        });
}

int32_t Eth_executeCommand(uint64_t cameraHandle, const char* name)
{
    // A command takes no value, so only the name can be refused as an argument.
    return parameterCall(Function::ExecuteCommand, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.execute(name); });
}

int32_t Eth_setValueFromBuffer(uint64_t cameraHandle, const char* name, const uint32_t* values, uint32_t count)
{
    // Goes past parameterCall because these names are action settings, kept apart from the
    // camera's parameters.
    return cameraCall(Function::SetValueFromBuffer, cameraHandle, name != nullptr ? name : "(null)", [&] {
        // Exactly one value is accepted, which is why only the first element is read below. The
        // null test on name also protects its conversion to a string.
        if (name == nullptr || values == nullptr || count != 1)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        return rig().setActionSetting(cameraHandle, name, *values);
    });
}

int32_t Eth_sendActionCommand(uint64_t boardHandle, uint32_t portIndex, uint32_t destinationMask, uint32_t deviceKey,
    uint32_t groupKey, uint32_t groupMask)
{
    return portCall(Function::SendActionCommand, boardHandle, portIndex, [&] {
        // Checked ahead of the handle and the port. A command refused here does not reach the rig
        // and so is missing from the board's command list.
        if (destinationMask != kEveryCamera)
            return static_cast<std::int32_t>(EthErrorInvalidArgument);
        // Success means that the command was sent, not that a camera acted on it; the number that
        // did is kept in the recorded command.
        return rig().sendActionCommand(boardHandle, portIndex, deviceKey, groupKey, groupMask);
    });
}

} // extern "C"
