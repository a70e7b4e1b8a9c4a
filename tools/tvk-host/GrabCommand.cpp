#include "Commands.h"
#include "HostAdapter.h"
#include "ImageFile.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The most bytes a pixel of any frame-grabber format takes. The adapter copies as many bytes as
// the port's format holds, which the host's code does not always tell (planar RGB stands for 8
// and 16 bits), so the host's buffer is sized for the largest.
constexpr std::size_t kMaxBytesPerPixel = 6;

/// The file name of image `number` (from 1) in `directory`, without extension.
std::filesystem::path imageStem(const std::filesystem::path& directory, std::uint32_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "image-%04u", static_cast<unsigned>(number));
    return directory / name;
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

struct GrabCounts {
    std::uint32_t images = 0;
    std::uint64_t pending = 0;
};

/// Waits for the next image and copies it into `buffer`; false after `timeout` without one.
bool nextImage(const HostChannel& channel, Clock::duration timeout, tsXAV_ImageAttributes& attributes,
    std::vector<unsigned char>& buffer, GrabCounts& counts)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!channel.waitForIntegration() || !channel.imageAttributes(attributes)) {
            ++counts.pending;
            continue;
        }
        buffer.resize(std::size_t{attributes.width} * attributes.height * kMaxBytesPerPixel);
        if (channel.getImage(buffer.data()))
            return true;
        ++counts.pending;
    }
    return false;
}

} // namespace

int grabImages(HostAdapter& adapter, std::uint32_t channelIndex, const GrabOptions& options)
{
    const HostChannel channel = adapter.open(channelIndex);
    if (options.strategy)
        channel.writeValue("AcquisitionStrategy", *options.strategy);
    if (options.transformation)
        channel.writeValue("Transformation", *options.transformation);
    // Setting the geometry allocates the buffers, which acquisition needs.
    channel.setGeometry(options.width.value_or(channel.width()), options.height.value_or(channel.height()));
    std::filesystem::create_directories(options.outputDirectory);

    const auto timeout
        = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutSeconds));
    tsXAV_ImageAttributes attributes{};
    std::vector<unsigned char> buffer;
    GrabCounts counts;
    channel.startAcquisition();
    const Clock::time_point started = Clock::now();
    while (counts.images < options.count) {
        if (!nextImage(channel, timeout, attributes, buffer, counts))
            throw std::runtime_error("no image within " + seconds(options.timeoutSeconds));
        const std::optional<PixelLayout> layout = layoutOf(attributes.pixelFormat);
        if (!layout)
            throw std::runtime_error(
                "no image file form for the host pixel format " + std::to_string(attributes.pixelFormat));
        ++counts.images;
        const std::filesystem::path written = writeImageFile(imageStem(options.outputDirectory, counts.images), *layout,
            attributes.width, attributes.height, buffer.data());
        std::cerr << "\rimage " << counts.images << '/' << options.count << ": " << written.string() << std::flush;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Pictures that reached the port but not the host: dropped by the strategy or still waiting.
    const std::uint64_t delivered = std::stoull(channel.readValue("FrameCountSinceLastStart"));
    channel.stopAcquisition();

    const std::uint64_t lost = delivered > counts.images ? delivered - counts.images : 0;
    std::cerr << '\n';
    std::cout << counts.images << " images of " << attributes.width << " x " << attributes.height << " in "
              << options.outputDirectory.string() << '\n'
              << "frames per second: " << (seconds > 0 ? counts.images / seconds : 0.0)
              << " (writing the files included)\n"
              << "pending: " << counts.pending << ", lost: " << lost << '\n';
    return 0;
}
