#pragma once
// The functions of netcamkit, by which the faults, the latch and the journal name a call.

#include <array>
#include <cstddef>
#include <string_view>

namespace nck {

enum class Function : std::size_t {
    InitBoard,
    FreeBoard,
    DiscoverCameras,
    GetCameraCount,
    GetCameraByIndex,
    GetCameraInfo,
    ReleaseCamera,
    ConnectCamera,
    DisconnectCamera,
    StartAcquisition,
    StopAcquisition,
    GetErrorDescription,
    SetIntegerValue,
    GetIntegerValue,
    SetBooleanValue,
    GetBooleanValue,
    SetFloatValue,
    GetFloatValue,
    SetStringValue,
    GetStringValue,
    SetEnumerationValue,
    GetEnumerationValue,
    ExecuteCommand,
    SetValueFromBuffer,
    SendActionCommand,
};

// In the order of Function.
inline constexpr std::array<std::string_view, 25> kFunctionNames{"Eth_initBoard", "Eth_freeBoard",
    "Eth_discoverCameras", "Eth_getCameraCount", "Eth_getCameraByIndex", "Eth_getCameraInfo", "Eth_releaseCamera",
    "Eth_connectCamera", "Eth_disconnectCamera", "Eth_startAcquisition", "Eth_stopAcquisition",
    "Eth_getErrorDescription", "Eth_setIntegerValue", "Eth_getIntegerValue", "Eth_setBooleanValue",
    "Eth_getBooleanValue", "Eth_setFloatValue", "Eth_getFloatValue", "Eth_setStringValue", "Eth_getStringValue",
    "Eth_setEnumerationValue", "Eth_getEnumerationValue", "Eth_executeCommand", "Eth_setValueFromBuffer",
    "Eth_sendActionCommand"};

constexpr std::size_t indexOf(Function function) { return static_cast<std::size_t>(function); }
constexpr std::string_view nameOf(Function function) { return kFunctionNames[indexOf(function)]; }

/// Whether calls of the function pass armed faults: those whose result cannot tell a failure do
/// not.
constexpr bool canFail(Function function)
{
    return function != Function::GetCameraInfo && function != Function::ReleaseCamera
        && function != Function::GetErrorDescription;
}

/// Whether calls of the function pass the latch: every one that can fail, and the camera's info,
/// which a caller may read while it holds a lock of its own.
constexpr bool canHold(Function function) { return canFail(function) || function == Function::GetCameraInfo; }

} // namespace nck
