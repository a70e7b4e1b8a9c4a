#pragma once
// The failures of the two camera libraries as the host reads them, and their texts.

#include "features/XAVException.h"

#include <cstdint>
#include <string>

/// A netcamkit failure: "eth error code: " and the status in signed decimal.
[[noreturn]] inline void raiseNetcamkitError(std::int32_t status)
{
    throw XAVException("eth error code: " + std::to_string(status));
}

/// A quor_genicam failure: "qgc error code: " and the status in signed decimal.
[[noreturn]] inline void raiseQuorGenicamError(std::int32_t status)
{
    throw XAVException("qgc error code: " + std::to_string(status));
}

/// A netcamkit failure in netcamkit's own words: std::runtime_error with `what` followed
/// directly by the library's description of `status`.
[[noreturn]] void raiseNetcamkitFailure(const char* what, std::int32_t status);

/// The text of a library, copied; a null text is the empty one.
inline std::string libraryText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
