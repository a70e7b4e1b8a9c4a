#include "ImageFile.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

/// Planes R, G, B of one byte per sample, as interleaved RGB pixels.
std::vector<unsigned char> interleaved(const unsigned char* planes, std::size_t pixelCount)
{
    std::vector<unsigned char> pixels(pixelCount * 3);
    for (std::size_t plane = 0; plane < 3; ++plane)
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel)
            pixels[pixel * 3 + plane] = planes[plane * pixelCount + pixel];
    return pixels;
}

std::filesystem::path writePng(
    std::filesystem::path path, int channels, std::uint32_t width, std::uint32_t height, const unsigned char* pixels)
{
    path += ".png";
    // Speed over size: a grab writes its files while the pictures arrive. The test pattern and
    // camera images compress well with the left-neighbour filter alone.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;
    const int stride = static_cast<int>(width) * channels;
    if (stbi_write_png(
            path.string().c_str(), static_cast<int>(width), static_cast<int>(height), channels, pixels, stride)
        == 0)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

/// Binary PGM (gray) or PPM (RGB) of 16-bit samples, which those formats store big-endian.
std::filesystem::path writeNetpbm16(
    std::filesystem::path path, int channels, std::uint32_t width, std::uint32_t height, const unsigned char* pixels)
{
    path += channels == 1 ? ".pgm" : ".ppm";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << (channels == 1 ? "P5" : "P6") << '\n' << width << ' ' << height << "\n65535\n";
    std::vector<unsigned char> samples(std::size_t{width} * height * static_cast<std::size_t>(channels) * 2);
    for (std::size_t byte = 0; byte < samples.size(); byte += 2) {
        samples[byte] = pixels[byte + 1];
        samples[byte + 1] = pixels[byte];
    }
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

} // namespace

std::optional<PixelLayout> layoutOf(std::int32_t hostPixelFormat)
{
    switch (hostPixelFormat) {
    case 0:
        return PixelLayout{1, 1, false}; // gray, 8 bits
    case 9:
        return PixelLayout{1, 2, false}; // gray, 16 bits
    case 7:
        return PixelLayout{3, 1, false}; // RGB, 8 bits
    case 2:
        return PixelLayout{3, 1, true}; // RGB, 8 bits, planar
    case 1:
        return PixelLayout{4, 1, false}; // RGBA, 8 bits
    case 11:
        return PixelLayout{3, 2, false}; // RGB, 16 bits
    default:
        return std::nullopt;
    }
}

std::filesystem::path writeImageFile(const std::filesystem::path& stem, const PixelLayout& layout, std::uint32_t width,
    std::uint32_t height, const unsigned char* pixels)
{
    if (layout.bytesPerSample == 2)
        return writeNetpbm16(stem, layout.channels, width, height, pixels);
    if (layout.planar)
        return writePng(stem, layout.channels, width, height, interleaved(pixels, std::size_t{width} * height).data());
    return writePng(stem, layout.channels, width, height, pixels);
}
