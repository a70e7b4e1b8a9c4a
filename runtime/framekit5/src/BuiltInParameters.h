#pragma once
// The parameters that every applet has, beside the extra ones its description names.

#include <cstdint>
#include <string_view>

namespace fk5 {

/// What the index argument of a parameter call means for a parameter.
enum class ParameterScope {
    DmaChannel, // a DMA index
    Process,    // a process index (0 for the process count)
    Buffer,     // a buffer of a memory head (Fk_getParameterEx only)
};

struct BuiltInParameter {
    std::int32_t id;
    const char* name; // null: reachable by id only
    std::int32_t type;
    ParameterScope scope;
    bool writeable;
};

/// The built-in parameter with this id, or null.
const BuiltInParameter* findBuiltInParameter(std::int32_t id);
/// The built-in parameter with this name, or null.
const BuiltInParameter* findBuiltInParameter(std::string_view name);

} // namespace fk5
