/*
 * Translates entry points to their exported names and back through one array. The enum value is
 * the index, so both lists must keep the same order, and a new entry point goes to the same place
 * in each.
 */
#include "EntryPoint.h"

#include <array>

namespace fk5 {

namespace {

// The size follows the enum's last member: a surplus name does not compile, but a missing one
// would leave a null pointer at the end.
constexpr std::array<const char*, kEntryPointCount> kNames = {
    "Fk_InitLibraries",        "Fk_InitLibrariesEx",        "Fk_FreeLibraries",        "Fk_InitEx",
    "Fk_InitConfigEx",         "Fk_FreeGrabber",            "Fk_AllocMemHead",         "Fk_FreeMemHead",
    "Fk_AddMem",               "Fk_DelMem",                 "Fk_getParameterIdByName", "Fk_setParameter",
    "Fk_setParameterWithType", "Fk_getParameter",           "Fk_getParameterWithType", "Fk_getParameterEx",
    "Fk_getParameterProperty", "Fk_getParameterPropertyEx", "Fk_getSystemInformation", "Fk_registerApcHandler",
    "Fk_AcquireEx",            "Fk_stopAcquireEx",          "Fk_getImageEx",           "Fk_getImagePtrEx",
    "Fk_getStatusEx",          "Fk_setStatusEx",            "Fk_getLastErrorNumber",   "Fk_getLastErrorDescription",
    "Fk_getBoardType",         "Fk_getBoardNameByType",
};

} // namespace

const char* entryPointName(EntryPoint entry) { return kNames[static_cast<std::size_t>(entry)]; }

std::optional<EntryPoint> findEntryPoint(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i])
            return static_cast<EntryPoint>(i);
    return std::nullopt;
}

} // namespace fk5
