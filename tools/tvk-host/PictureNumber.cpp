#include "PictureNumber.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t kStampBytes = 8;

/// Byte `index` of the packed picture: the planar split put byte 2 of each packed pixel into the
/// first plane, byte 1 into the second, byte 0 into the third.
unsigned char packedByte(const unsigned char* image, const PixelLayout& layout, std::size_t pixels, std::size_t index)
{
    if (!layout.planar)
        return image[index];
    const std::size_t plane = 2 - index % 3;
    return image[plane * pixels + index / 3];
}

} // namespace

std::uint64_t stampedPictureNumber(
    const unsigned char* image, const PixelLayout& layout, std::uint32_t width, std::uint32_t height)
{
    const std::size_t pixels = std::size_t{width} * height;
    const std::size_t bytes = pixels * static_cast<std::size_t>(layout.channels * layout.bytesPerSample);
    std::uint64_t number = 0;
    for (std::size_t index = 0; index < std::min(bytes, kStampBytes); ++index)
        number |= std::uint64_t{packedByte(image, layout, pixels, index)} << (8 * index);
    return number;
}
