#pragma once
// Heap allocations of the whole process, counted by the program's own global operator new:
// on Linux the adapter's allocations reach it too, since the program's definition takes the
// place of the C++ library's in every module.

#include <cstdint>

namespace allocation_counter {

/// Allocations made through operator new since the program started, by every thread.
std::uint64_t count();

} // namespace allocation_counter
