#pragma once

#include <cstdint>

namespace fk5 {

/// The name of a board type of framekit5.h; null for any other code.
const char* builtInBoardName(std::int32_t type);

} // namespace fk5
