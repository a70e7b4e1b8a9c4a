#pragma once
// Splits packed three-byte pixels into three planes: plane 0 takes the third byte of every
// pixel, plane 1 the second, plane 2 the first. The vectorised kernels give the same bytes as
// the scalar one for every pixel count; a picture larger than the streaming threshold they write
// with streaming stores. Stateless; thread-safe.

#include <cstddef>
#include <cstdint>

namespace planar {

/// A kernel: reads 3 * pixels bytes at `source`, writes 3 * pixels bytes at `destination`.
using SplitKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels);

void splitScalar(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels);
/// The vectorised kernels, or null where this processor or build lacks the instructions.
SplitKernel ssse3Kernel();
SplitKernel avx2Kernel();
SplitKernel avx512Kernel();
/// The fastest kernel this processor runs, chosen once.
SplitKernel bestKernel();

} // namespace planar
