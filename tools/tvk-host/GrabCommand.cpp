#include "Commands.h"
#include "Console.h"
#include "HostAdapter.h"
#include "ImageFile.h"
#include "PictureNumber.h"
#include "ProgressLine.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The most bytes a pixel of any frame-grabber format takes. The adapter copies as many bytes as
// the port's format holds, which the host's code does not always tell (planar RGB stands for 8
// and 16 bits), so the host's buffer is sized for the largest.
constexpr std::size_t kMaxBytesPerPixel = 6;

// The transformation that splits RGB pixels into three planes.
constexpr char kPlanarSplit[] = "RGB8PackedToPlanar";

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

/// What the images taken so far add up to.
struct GrabTally {
    std::uint32_t images = 0;
    /// WaitForIntegration or an image call that found no image yet.
    std::uint64_t pending = 0;
    /// The pictures missing between the numbers of two images taken one after the other.
    std::uint64_t lost = 0;
    std::uint64_t lastNumber = 0;
    Clock::time_point firstTaken;
    Clock::time_point lastTaken;

    void add(std::uint64_t number, Clock::time_point taken)
    {
        if (images == 0)
            firstTaken = taken;
        else if (number > lastNumber + 1)
            lost += number - lastNumber - 1;
        ++images;
        lastNumber = number;
        lastTaken = taken;
    }

    /// Images a second over the intervals between the first image and the last, which the count
    /// fills; none for fewer than two images.
    std::optional<double> framesPerSecond() const
    {
        const double span = std::chrono::duration<double>(lastTaken - firstTaken).count();
        if (images < 2 || span <= 0)
            return std::nullopt;
        return (images - 1) / span;
    }
};

/// The file form of an image of `attributes`. Throws for a pixel format without one, and for a
/// planar split asked of a picture that is not RGB: the adapter splits any picture into three
/// planes, which would tile its one or four components across the image.
PixelLayout fileLayout(const tsXAV_ImageAttributes& attributes, bool planarSplitAsked, std::uint32_t channelIndex)
{
    const std::optional<PixelLayout> layout = layoutOf(attributes.pixelFormat);
    if (!layout)
        throw std::runtime_error(
            "no image file form for the host pixel format " + std::to_string(attributes.pixelFormat));
    if (planarSplitAsked && !layout->planar)
        throw std::runtime_error(std::string("--transformation ") + kPlanarSplit
            + " splits RGB pictures into three planes, and the pictures of channel " + std::to_string(channelIndex)
            + " have " + std::to_string(layout->channels) + (layout->channels == 1 ? " component" : " components")
            + " (host pixel format " + std::to_string(attributes.pixelFormat) + "); no image written");
    return *layout;
}

enum class Wait { Image, TimedOut, Interrupted };

/// Waits for the next image, at least once and until `timeout` has passed, and copies it into
/// `buffer`; the image's attributes and layout go to `attributes` and `layout`.
Wait nextImage(const HostChannel& channel, Clock::duration timeout, const console::InterruptCatcher& interrupt,
    bool planarSplitAsked, std::uint32_t channelIndex, tsXAV_ImageAttributes& attributes, PixelLayout& layout,
    std::vector<unsigned char>& buffer, GrabTally& tally)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        if (interrupt.interrupted())
            return Wait::Interrupted;
        if (!channel.waitForIntegration() || !channel.imageAttributes(attributes)) {
            ++tally.pending;
            continue;
        }
        layout = fileLayout(attributes, planarSplitAsked, channelIndex);
        buffer.resize(std::size_t{attributes.width} * attributes.height * kMaxBytesPerPixel);
        if (channel.getImage(buffer.data()))
            return Wait::Image;
        ++tally.pending;
    } while (Clock::now() < deadline);
    return Wait::TimedOut;
}

void printSummary(const GrabTally& tally, std::uint32_t width, std::uint32_t height,
    const std::filesystem::path& directory)
{
    std::cout << tally.images << " images of " << width << " x " << height << " in " << directory.string() << '\n';
    if (const std::optional<double> rate = tally.framesPerSecond())
        std::cout << "frames per second: " << *rate << " (writing the files included)\n";
    else
        std::cout << "frames per second: not measured (fewer than two images)\n";
    std::cout << "pending: " << tally.pending << ", lost: " << tally.lost << '\n';
}

} // namespace

int grabImages(HostAdapter& adapter, std::uint32_t channelIndex, const GrabOptions& options)
{
    // From here Ctrl-C ends the grab the orderly way: acquisition stopped, the summary printed,
    // the handles released by the caller.
    const console::InterruptCatcher interrupt;
    const HostChannel channel = adapter.open(channelIndex);
    if (options.strategy)
        channel.writeValue("AcquisitionStrategy", *options.strategy);
    if (options.transformation)
        channel.writeValue("Transformation", *options.transformation);
    // Setting the geometry allocates the buffers, which acquisition needs.
    const std::uint32_t width = options.width.value_or(channel.width());
    const std::uint32_t height = options.height.value_or(channel.height());
    channel.setGeometry(width, height);
    // One separator in every path printed, also where the user's directory has the other one.
    const std::filesystem::path directory = std::filesystem::path(options.outputDirectory).make_preferred();
    std::filesystem::create_directories(directory);

    const auto timeout
        = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutSeconds));
    const bool planarSplitAsked = options.transformation == kPlanarSplit;
    tsXAV_ImageAttributes attributes{};
    PixelLayout layout{};
    std::vector<unsigned char> buffer;
    GrabTally tally;
    ProgressLine progress(options.count);
    channel.startAcquisition();
    while (tally.images < options.count) {
        const Wait outcome = nextImage(
            channel, timeout, interrupt, planarSplitAsked, channelIndex, attributes, layout, buffer, tally);
        if (outcome == Wait::Interrupted)
            break;
        if (outcome == Wait::TimedOut)
            throw std::runtime_error("no image within " + seconds(options.timeoutSeconds));
        tally.add(stampedPictureNumber(buffer.data(), layout, attributes.width, attributes.height), Clock::now());
        const std::filesystem::path written = writeImageFile(
            imageStem(directory, tally.images), layout, attributes.width, attributes.height, buffer.data());
        progress.show(tally.images, written);
    }
    channel.stopAcquisition();
    progress.finish();
    printSummary(tally, width, height, directory);
    if (!interrupt.interrupted())
        return 0;
    std::cout.flush();
    std::cerr << "tvk-host: interrupted after " << tally.images << " of " << options.count << " images\n";
    return kInterruptedStatus;
}
