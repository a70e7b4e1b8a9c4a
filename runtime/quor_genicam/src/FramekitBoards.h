#pragma once
// The board of a frame-grabber handle, as the framekit5 that gave the handle names it. The library
// is given the handle alone, so it asks each framekit5 loaded in the process; it loads none.

#include <cstdint>

struct FkGrabber;

namespace qgc {

/// The board index, or a negative value when no loaded framekit5 knows the handle.
std::int32_t boardIndexOfGrabber(FkGrabber* grabber);

} // namespace qgc
