/*
 * Computes how many bytes a picture takes and fills a buffer with a pattern that shows which
 * picture it holds. The size and the fill take the pixel width from the same function, so the
 * bytes written match the size computed; keep it so, because the fill checks no bounds of its own.
 */
#include "TestPattern.h"

#include <algorithm>

namespace fk5 {

std::uint64_t bytesPerPixel(std::int32_t format)
{
    switch (format) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return 1;
    }
}

std::optional<std::uint64_t> pictureBytes(const PictureGeometry& geometry)
{
    // Two 32-bit factors always fit 64 bits; the bytes per pixel may not.
    const std::uint64_t pixels = std::uint64_t{geometry.width} * geometry.height;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel(geometry.format), &bytes))
        return std::nullopt;
    return bytes;
}

void writeTestPattern(unsigned char* buffer, const PictureGeometry& geometry, std::int64_t picture)
{
    const std::uint64_t pixelBytes = bytesPerPixel(geometry.format);
    const auto shift = static_cast<std::uint64_t>(picture) * 2;
    std::uint64_t offset = 0;
    for (std::uint64_t row = 0; row < geometry.height; ++row)
        for (std::uint64_t column = 0; column < geometry.width; ++column) {
            // The cast keeps the low eight bits: column 3, row 2 of picture 5 gives 3 + 2 + 10 =
            // 15.
            const auto value = static_cast<unsigned char>(column + row + shift);
            for (std::uint64_t byte = 0; byte < pixelBytes; ++byte)
                buffer[offset++] = value;
        }
    // Written last, because it replaces the start of the pattern: picture 258 begins with the
    // bytes 2, 1, 0.
    const auto number = static_cast<std::uint64_t>(picture);
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(offset, 8); ++i)
        buffer[i] = static_cast<unsigned char>(number >> (8 * i));
}

} // namespace fk5
