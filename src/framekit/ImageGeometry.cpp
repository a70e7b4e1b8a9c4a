#include "framekit/ImageGeometry.h"

#include "features/XAVException.h"
#include "framekit5/framekit5.h"

std::uint64_t bytesPerPixel(std::int32_t format)
{
    switch (format) {
    case FkFormatGray16:
        return 2;
    case FkFormatRgb24:
        return 3;
    case FkFormatGray8:
        return 1;
    case FkFormatRgba32:
        return 4;
    case FkFormatPacked40:
        return 5;
    case FkFormatRgb48:
        return 6;
    default:
        return 1;
    }
}

std::uint64_t imageBytes(const ImageGeometry& geometry)
{
    // Two 32-bit factors always fit 64 bits; the bytes per pixel may not.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t{geometry.width} * geometry.height, bytesPerPixel(geometry.format), &bytes))
        throw XAVException("The image does not fit in memory.");
    return bytes;
}
