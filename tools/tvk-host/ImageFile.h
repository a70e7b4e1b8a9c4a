#pragma once
// Image files of the images that the host receives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

/// How an image of a host pixel-format code lies in the host's buffer.
struct PixelLayout {
    int channels; // 1 gray, 3 RGB, 4 RGBA
    int bytesPerSample; // 1 or 2 (little-endian)
    bool planar; // three planes R, G, B instead of interleaved pixels
};

/// The layout of a host pixel-format code, or nothing for a code that has no image file form.
std::optional<PixelLayout> layoutOf(std::int32_t hostPixelFormat);

/// Writes an image to `stem` with the extension of its form: PNG for 8-bit samples (planar RGB
/// interleaved first), binary PGM or PPM with a maximum of 65535 for 16-bit ones, which PNG
/// writing here does not offer. Returns the path written; throws std::runtime_error.
std::filesystem::path writeImageFile(const std::filesystem::path& stem, const PixelLayout& layout, std::uint32_t width,
    std::uint32_t height, const unsigned char* pixels);
