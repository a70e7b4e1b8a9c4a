/*
 * Gives each Qgc_ function an index and its exported name, so that the call gate can work with
 * numbers while tests and inventory use text.
 */
#pragma once
// The functions of quor_genicam, by which the faults, the latch and the journal name a call.

#include <array>
#include <cstddef>
#include <string_view>

namespace qgc {

// The values count from 0 and index kFunctionNames, so a new function goes into both at the same
// place. A surplus name does not compile, but a missing one leaves an empty name at the end.
enum class Function : std::size_t {
    InitLibrary,
    FreeLibrary,
    DiscoverCameras,
    GetPortCount,
    GetCameraByPort,
    GetCameraInfo,
    ConnectCamera,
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
};

// In the order of Function.
inline constexpr std::array<std::string_view, 18> kFunctionNames{"Qgc_initLibrary", "Qgc_freeLibrary",
    "Qgc_discoverCameras", "Qgc_getPortCount", "Qgc_getCameraByPort", "Qgc_getCameraInfo", "Qgc_connectCamera",
    "Qgc_setIntegerValue", "Qgc_getIntegerValue", "Qgc_setBooleanValue", "Qgc_getBooleanValue", "Qgc_setFloatValue",
    "Qgc_getFloatValue", "Qgc_setStringValue", "Qgc_getStringValue", "Qgc_setEnumerationValue",
    "Qgc_getEnumerationValue", "Qgc_executeCommand"};

constexpr std::size_t indexOf(Function function) { return static_cast<std::size_t>(function); }
// GetCameraByPort has index 4 and so gives "Qgc_getCameraByPort".
constexpr std::string_view nameOf(Function function) { return kFunctionNames[indexOf(function)]; }

} // namespace qgc
