#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fk5 {

/// Bytes per pixel of a pixel-format code; unknown codes count as one byte.
std::uint64_t bytesPerPixel(std::int32_t format);

/// The geometry of a picture as the DMA channel writes it.
struct PictureGeometry {
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t format;
};

/// The bytes of a picture of `geometry`; none when they do not fit 64 bits.
std::optional<std::uint64_t> pictureBytes(const PictureGeometry& geometry);

/// Writes picture `picture` into `buffer`, which holds at least pictureBytes(geometry) bytes:
/// its first eight bytes hold the picture number (little-endian; fewer when the picture is
/// smaller), the rest diagonal stripes that move with the picture number. Bytes beyond the
/// picture stay untouched.
void writeTestPattern(unsigned char* buffer, const PictureGeometry& geometry, std::int64_t picture);

} // namespace fk5
