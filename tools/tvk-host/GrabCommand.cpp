#include "Commands.h"
#include "Console.h"
#include "HostAdapter.h"
#include "ImageFile.h"
#include "PictureNumber.h"
#include "ProgressLine.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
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

/// The file form of an image of `attributes`. Throws for a pixel format without one.
PixelLayout fileLayout(const tsXAV_ImageAttributes& attributes)
{
    const std::optional<PixelLayout> layout = layoutOf(attributes.pixelFormat);
    if (!layout)
        throw std::runtime_error(
            "no image file form for the host pixel format " + std::to_string(attributes.pixelFormat));
    return *layout;
}

/// The frame-grabber formats by their codes, as a user reads them.
std::string describeFramekitFormat(const std::string& code)
{
    static const std::map<std::string, const char*> names{
        {"1", "16-bit gray"}, {"2", "8-bit RGB"}, {"3", "8-bit gray"}, {"4", "8-bit RGBA"}, {"6", "16-bit RGB"}};
    const auto name = names.find(code);
    if (name == names.end())
        return "of format " + code;
    return std::string(name->second) + " (format " + code + ")";
}

/// Throws unless the channel's pictures are 8-bit RGB. The adapter splits any picture into three
/// planes of a third of its bytes each: gray or RGBA pictures would come out tiled across the
/// image, 16-bit ones with their samples' bytes torn apart, and the host's code of a planar
/// picture does not tell 8 from 16 bits, so the frame grabber's own format is asked.
void requireEightBitRgb(const HostChannel& channel, std::uint32_t channelIndex)
{
    channel.writeValue("FkFeatureKey", "FK_FORMAT");
    const std::string format = channel.readValue("FkIntValue");
    if (format != "2")
        throw std::runtime_error(std::string("--transformation ") + kPlanarSplit
            + " splits 8-bit RGB pictures (format 2) into three planes, and the pictures of channel "
            + std::to_string(channelIndex) + " are " + describeFramekitFormat(format) + "; no image written");
}

enum class Wait { Image, TimedOut, Interrupted };

/// Waits for the next image, at least once and until `timeout` has passed, and copies it into
/// `buffer`; the image's attributes and layout go to `attributes` and `layout`.
Wait nextImage(const HostChannel& channel, Clock::duration timeout, const console::InterruptCatcher& interrupt,
    tsXAV_ImageAttributes& attributes, PixelLayout& layout, std::vector<unsigned char>& buffer, GrabTally& tally)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        if (interrupt.interrupted())
            return Wait::Interrupted;
        if (!channel.waitForIntegration() || !channel.imageAttributes(attributes)) {
            ++tally.pending;
            continue;
        }
        layout = fileLayout(attributes);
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
    if (options.transformation == kPlanarSplit)
        requireEightBitRgb(channel, channelIndex);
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
    tsXAV_ImageAttributes attributes{};
    PixelLayout layout{};
    std::vector<unsigned char> buffer;
    GrabTally tally;
    ProgressLine progress(options.count);
    channel.startAcquisition();
    while (tally.images < options.count) {
        const Wait outcome = nextImage(channel, timeout, interrupt, attributes, layout, buffer, tally);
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
