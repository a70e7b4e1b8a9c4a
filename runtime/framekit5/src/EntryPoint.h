#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace fk5 {

/// The entry points this library exports, for fault injection and the inventory's failures.
enum class EntryPoint : std::size_t {
    Fk_InitLibraries,
    Fk_InitLibrariesEx,
    Fk_FreeLibraries,
    Fk_InitEx,
    Fk_InitConfigEx,
    Fk_FreeGrabber,
    Fk_AllocMemHead,
    Fk_FreeMemHead,
    Fk_AddMem,
    Fk_DelMem,
    Fk_getParameterIdByName,
    Fk_setParameter,
    Fk_setParameterWithType,
    Fk_getParameter,
    Fk_getParameterWithType,
    Fk_getParameterEx,
    Fk_getParameterProperty,
    Fk_getParameterPropertyEx,
    Fk_getSystemInformation,
    Fk_registerApcHandler,
    Fk_AcquireEx,
    Fk_stopAcquireEx,
    Fk_getImageEx,
    Fk_getImagePtrEx,
    Fk_getStatusEx,
    Fk_setStatusEx,
    Fk_getLastErrorNumber,
    Fk_getLastErrorDescription,
    Fk_getBoardType,
    Fk_getBoardNameByType,
};

inline constexpr std::size_t kEntryPointCount = static_cast<std::size_t>(EntryPoint::Fk_getBoardNameByType) + 1;

/// The exported name of an entry point.
const char* entryPointName(EntryPoint entry);
/// The entry point exported under `name`, if any.
std::optional<EntryPoint> findEntryPoint(std::string_view name);

} // namespace fk5
