#pragma once
// The block copy of an unchanged image. Stateless; thread-safe.

#include <cstddef>

namespace image_copy {

/// Copies `bytes` bytes from `source` to `destination`, as memcpy does (the two must not
/// overlap). A destination larger than the streaming threshold is written with streaming stores.
void copy(void* destination, const void* source, std::size_t bytes);

} // namespace image_copy
