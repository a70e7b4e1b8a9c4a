#pragma once

#include <cstdint>

/// Bytes per pixel of a frame-grabber pixel format; 1 for a format it does not know.
std::uint64_t bytesPerPixel(std::int32_t format);

/// What a DMA channel's pictures are made of: width and height in pixels and the frame
/// grabber's pixel format. A plain value.
struct ImageGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t format = 0;

    bool operator==(const ImageGeometry&) const = default;
};

/// Bytes of one image of `geometry`; XAVException when they exceed 64 bits.
std::uint64_t imageBytes(const ImageGeometry& geometry);
