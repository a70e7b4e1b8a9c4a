#pragma once
// The two typed getters whose library call needs more than the caller's variable, written once
// for both camera kinds. `getter` is the library function; each returns its status and sets
// `value` only on status 0. Reentrant.

#include "camera/CameraLibraryError.h"

#include <cstdint>
#include <string>

/// Passes a 32-bit value preset to 0; `value` becomes whether the library left it nonzero.
template <typename Getter>
std::int32_t getBooleanParameter(Getter getter, std::uint64_t handle, const std::string& name, bool& value)
{
    std::int32_t flag = 0;
    const std::int32_t status = getter(handle, name.c_str(), &flag);
    if (status == 0)
        value = flag != 0;
    return status;
}

/// Passes a text pointer preset to null, which the library points at a text of its own; `value`
/// becomes a copy of that text, the empty one when the pointer stayed null.
template <typename Getter>
std::int32_t getStringParameter(Getter getter, std::uint64_t handle, const std::string& name, std::string& value)
{
    const char* text = nullptr;
    const std::int32_t status = getter(handle, name.c_str(), &text);
    if (status == 0)
        value = libraryText(text);
    return status;
}
