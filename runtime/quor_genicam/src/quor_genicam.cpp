// The Qgc_ functions: each checks the arguments that the contract fixes, then is one call of the
// rig, through the call gate.

#include "quor_genicam/quor_genicam.h"
#include "FramekitBoards.h"
#include "GenicamRig.h"

#include <sstream>

namespace {

using camsim::CameraParameters;
using camsim::ParameterType;
using qgc::Function;
using qgc::indexOf;

// Discovery compares with these for equality; they are not upper limits, so 254 ports are refused
// too.
constexpr std::uint32_t kMostPorts = 255;
constexpr std::uint32_t kDiscoveryTimeoutMs = 5000;
constexpr std::uint32_t kDiscoveryFlags = 0;

qgc::GenicamRig& rig() { return qgc::GenicamRig::instance(); }

// The subject is worked out before the body runs. For Qgc_freeLibrary this matters: afterwards the
// handle would name no board, and the journal could show only its number.
template <typename Body> std::int32_t libraryCall(Function function, std::uint64_t libraryHandle, Body&& body)
{
    return rig().gate().run(indexOf(function), rig().librarySubject(libraryHandle), nullptr, body);
}

// The return type is deduced because the body gives either a status or, for Qgc_getCameraInfo, a
// record pointer.
template <typename Body>
auto cameraCall(Function function, std::uint64_t cameraHandle, const char* parameter, Body&& body)
{
    return rig().gate().run(indexOf(function), rig().cameraSubject(cameraHandle), parameter, body);
}

/// A typed parameter access: the name and, where `pointerGiven` is false, the value's address
/// are refused when null.
template <typename Access>
std::int32_t parameterCall(
    Function function, std::uint64_t cameraHandle, const char* name, bool pointerGiven, Access&& access)
{
    // The null checks sit inside the body so that refused calls pass through the gate as well.
    // "(null)" is for the journal only; the body tests the real `name`.
    return cameraCall(function, cameraHandle, name != nullptr ? name : "(null)", [&] {
        // Checked ahead of the handle: a null name with an unknown handle gives
        // QgcErrorInvalidArgument.
        if (name == nullptr || !pointerGiven)
            return static_cast<std::int32_t>(QgcErrorInvalidArgument);
        // `access` runs with the rig's lock held and must not call a rig method that takes it
        // again.
        return rig().accessParameters(function, cameraHandle, access);
    });
}

// Called for null handles too. The address is written in decimal: 0x1000 reads "handle 4096", null
// reads "handle 0".
std::string grabberSubject(const FkGrabber* grabber, std::int32_t boardIndex)
{
    if (boardIndex >= 0)
        return "board " + std::to_string(boardIndex);
    std::ostringstream text;
    text << "handle " << reinterpret_cast<std::uintptr_t>(grabber);
    return text.str();
}

} // namespace

extern "C" {

int32_t Qgc_initLibrary(FkGrabber* frameGrabber, uint32_t reserved, uint64_t* libraryHandle)
{
    // The board is looked up before the gate because the journal's subject needs it, hence even
    // when an armed fault then stops the call. A null handle skips the lookup and counts as -1.
    const std::int32_t boardIndex = frameGrabber != nullptr ? qgc::boardIndexOfGrabber(frameGrabber) : -1;
    return rig().gate().run(indexOf(Function::InitLibrary), grabberSubject(frameGrabber, boardIndex), nullptr, [&] {
        // The casts give each return of the lambda the type std::int32_t; a bare enumerator would
        // make the deduced types differ.
        if (frameGrabber == nullptr || reserved != 0 || libraryHandle == nullptr)
            return static_cast<std::int32_t>(QgcErrorInvalidArgument);
        if (boardIndex < 0)
            return static_cast<std::int32_t>(QgcErrorBoardNotAvailable);
        // *libraryHandle is written only on success.
        return rig().initLibrary(boardIndex, *libraryHandle);
    });
}

int32_t Qgc_freeLibrary(uint64_t libraryHandle)
{
    return libraryCall(Function::FreeLibrary, libraryHandle, [&] { return rig().freeLibrary(libraryHandle); });
}

int32_t Qgc_discoverCameras(uint64_t libraryHandle, uint32_t maxPorts, uint32_t timeoutMs, uint32_t flags)
{
    return libraryCall(Function::DiscoverCameras, libraryHandle, [&] {
        // A wrong fixed argument is reported even when the library handle is unknown, since the
        // rig is not asked until these match.
        if (maxPorts != kMostPorts || timeoutMs != kDiscoveryTimeoutMs || flags != kDiscoveryFlags)
            return static_cast<std::int32_t>(QgcErrorInvalidArgument);
        return rig().discover(libraryHandle);
    });
}

int32_t Qgc_getPortCount(uint64_t libraryHandle)
{
    return libraryCall(Function::GetPortCount, libraryHandle, [&] { return rig().portCount(libraryHandle); });
}

int32_t Qgc_getCameraByPort(uint64_t libraryHandle, uint32_t portIndex, uint64_t* cameraHandle)
{
    // Calls the gate directly instead of through libraryCall, because the journal names the port
    // here and not just the board.
    return rig().gate().run(
        indexOf(Function::GetCameraByPort), rig().portSubject(libraryHandle, portIndex), nullptr, [&] {
            if (cameraHandle == nullptr)
                return static_cast<std::int32_t>(QgcErrorInvalidArgument);
            return rig().cameraByPort(libraryHandle, portIndex, *cameraHandle);
        });
}

// Null stands for every refusal, be it an unknown handle, a failure from the inventory or a chosen
// info fault; the status behind it does not reach the caller.
const QgcCameraInfo* Qgc_getCameraInfo(uint64_t cameraHandle)
{
    return cameraCall(Function::GetCameraInfo, cameraHandle, nullptr, [&] { return rig().cameraInfo(cameraHandle); });
}

int32_t Qgc_connectCamera(uint64_t cameraHandle)
{
    return cameraCall(Function::ConnectCamera, cameraHandle, nullptr, [&] { return rig().connect(cameraHandle); });
}

int32_t Qgc_setIntegerValue(uint64_t cameraHandle, const char* name, int64_t value)
{
    // The value comes by copy, so there is no address to check and `pointerGiven` is simply true.
    return parameterCall(Function::SetIntegerValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setInteger(name, value); });
}

int32_t Qgc_getIntegerValue(uint64_t cameraHandle, const char* name, int64_t* value)
{
    // *value is evaluated inside the lambda, which runs only after parameterCall has refused a
    // null address.
    return parameterCall(Function::GetIntegerValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getInteger(name, *value); });
}

int32_t Qgc_setBooleanValue(uint64_t cameraHandle, const char* name, int32_t value)
{
    // The value is passed on as a 32-bit integer. Converting it to bool here would turn 2 into
    // true and hide that it is to be refused.
    return parameterCall(Function::SetBooleanValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setBoolean(name, value); });
}

int32_t Qgc_getBooleanValue(uint64_t cameraHandle, const char* name, int32_t* value)
{
    return parameterCall(Function::GetBooleanValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getBoolean(name, *value); });
}

int32_t Qgc_setFloatValue(uint64_t cameraHandle, const char* name, double value)
{
    return parameterCall(Function::SetFloatValue, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.setFloat(name, value); });
}

int32_t Qgc_getFloatValue(uint64_t cameraHandle, const char* name, double* value)
{
    return parameterCall(Function::GetFloatValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.getFloat(name, *value); });
}

int32_t Qgc_setStringValue(uint64_t cameraHandle, const char* name, const char* value)
{
    // Only null is refused here; an empty text goes on to the parameters.
    return parameterCall(Function::SetStringValue, cameraHandle, name, value != nullptr,
        [&](CameraParameters& parameters) { return parameters.setText(ParameterType::String, name, value); });
}

int32_t Qgc_getStringValue(uint64_t cameraHandle, const char* name, const char** value)
{
    return parameterCall(
        Function::GetStringValue, cameraHandle, name, value != nullptr, [&](CameraParameters& parameters) {
            // The text pool goes along because the caller keeps the pointer after the lock is
            // released. texts() takes no lock, so calling it from within the access does not
            // deadlock.
            return parameters.getText(ParameterType::String, name, rig().texts(), *value);
        });
}

int32_t Qgc_setEnumerationValue(uint64_t cameraHandle, const char* name, const char* entry)
{
    // Shares setText with the string setter; the type passed tells the two apart, so neither
    // function stands in for the other.
    return parameterCall(Function::SetEnumerationValue, cameraHandle, name, entry != nullptr,
        [&](CameraParameters& parameters) { return parameters.setText(ParameterType::Enumeration, name, entry); });
}

int32_t Qgc_getEnumerationValue(uint64_t cameraHandle, const char* name, const char** entry)
{
    return parameterCall(
        Function::GetEnumerationValue, cameraHandle, name, entry != nullptr, [&](CameraParameters& parameters) {
            return parameters.getText(ParameterType::Enumeration, name, rig().texts(), *entry);
        });
}

int32_t Qgc_executeCommand(uint64_t cameraHandle, const char* name)
{
    // The command runs under the rig's lock, so other calls that need the rig wait until it has
    // finished.
    return parameterCall(Function::ExecuteCommand, cameraHandle, name, true,
        [&](CameraParameters& parameters) { return parameters.execute(name); });
}

} // extern "C"
