#pragma once

#include "features/XAVException.h"

#include <cstdint>
#include <string>

/// A framekit5 failure as the host reads it: "fk error code: " and the code in signed decimal.
[[noreturn]] inline void raiseFramekitError(std::int64_t code)
{
    throw XAVException("fk error code: " + std::to_string(code));
}
