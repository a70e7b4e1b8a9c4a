#pragma once
// The picture number that the simulated frame grabber stamps into each picture.

#include "ImageFile.h"

#include <cstdint>

/// The number in the first eight bytes of the picture as the frame grabber wrote it
/// (little-endian; fewer bytes in a smaller picture), read from an image of `layout` in the
/// host's buffer. The framekit5 stand-in counts its pictures so, lost ones included; a camera
/// image would give its first pixels instead.
std::uint64_t stampedPictureNumber(
    const unsigned char* image, const PixelLayout& layout, std::uint32_t width, std::uint32_t height);
