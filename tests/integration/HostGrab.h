#pragma once
// A host's grab loop over the exports.

#include "integration/AdapterHost.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace integration_test {

inline constexpr std::uint32_t kAcqPending = 0x1000;

struct GrabbedImage {
    tsXAV_ImageAttributes attributes;
    std::vector<unsigned char> pixels;
};

/// Waits for the next image (failing after a few seconds, not hanging), reads its attributes
/// and copies it into memory sized by them, as a host does; bytes per pixel of a gray format.
inline GrabbedImage grabImage(Adapter& adapter, std::uint64_t handle)
{
    ErrorText error;
    std::uint32_t acq = kAcqPending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (acq == kAcqPending) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no image within 10 s");
        if (adapter.WaitForIntegration(error.get(), handle, &acq) != 0)
            throw std::runtime_error("WaitForIntegration: " + error.str());
    }
    GrabbedImage image{};
    image.attributes.recordSize = sizeof image.attributes;
    if (adapter.GetImageAttributes(error.get(), handle, &image.attributes, &acq) != 0 || acq != 0)
        throw std::runtime_error("GetImageAttributes: " + error.str());
    image.pixels.assign(std::size_t{image.attributes.width} * image.attributes.height, 0);
    if (adapter.GetImage(error.get(), handle, image.pixels.data(), &acq) != 0 || acq != 0)
        throw std::runtime_error("GetImage: " + error.str());
    return image;
}

/// Opens `position` until the adapter goes; fails the test when it does not open.
inline std::uint64_t openChannel(Adapter& adapter, std::uint32_t position)
{
    ErrorText error;
    VideoChannelRecord record = hostRecord();
    EXPECT_EQ(adapter.GetVideoChannel(error.get(), position, &record), 0) << error.str();
    adapter.keep(record.handle);
    return record.handle;
}

/// Sets the geometry and allocates the buffers.
inline void setGeometry(Adapter& adapter, std::uint64_t handle, std::uint32_t width, std::uint32_t height)
{
    ErrorText error;
    tsXAV_CommonParams params{};
    params.width = width;
    params.height = height;
    ASSERT_EQ(adapter.SetupCommonParams(error.get(), handle, &params), 0) << error.str();
}

} // namespace integration_test
