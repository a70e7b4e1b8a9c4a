#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdlib>
#include <limits>

namespace {

// Every failure of the command line exits so, whatever CLI11's own code for it.
constexpr int kUsageStatus = 2;

// The longest wait for one image that the tool offers: far below what the clock's duration can
// hold, and longer than any trigger a user waits for at a terminal.
constexpr double kLongestTimeoutSeconds = 24 * 60 * 60;

/// Decimal whole numbers from `minimum` to `maximum`. CLI11 checks the text before it converts
/// it, so a negative text for an unsigned option gets the bound too instead of wrapping around.
CLI::Validator wholeNumber(std::uint64_t minimum, std::uint64_t maximum)
{
    const std::string range = std::to_string(minimum) + " to " + std::to_string(maximum);
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            const bool negative = !text.empty() && text[0] == '-';
            const char* digits = text.data() + (negative ? 1 : 0);
            const char* end = text.data() + text.size();
            std::uint64_t value = 0;
            const auto [stop, error] = std::from_chars(digits, end, value);
            if (digits == end || stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
                return "must be a whole number from " + range + ", not " + text;
            // from_chars leaves the value untouched when the digits exceed 64 bits.
            const bool beyond64Bits = error == std::errc::result_out_of_range;
            if ((negative && (value != 0 || beyond64Bits)) || (!beyond64Bits && value < minimum))
                return "must be at least " + std::to_string(minimum) + ", not " + text;
            if (beyond64Bits || value > maximum)
                return "must be at most " + std::to_string(maximum) + ", not " + text;
            return {};
        },
        range);
}

/// Seconds that a wait can last: more than 0 and at most a day; not "nan" or "inf".
CLI::Validator waitSeconds()
{
    const std::string range = "more than 0 and at most " + std::to_string(static_cast<int>(kLongestTimeoutSeconds));
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(value > 0 && value <= kLongestTimeoutSeconds))
                return "must be " + range + " seconds, not " + text;
            return {};
        },
        range);
}

} // namespace

std::variant<Invocation, int> parseCommandLine(int argc, char** argv)
{
    Invocation invocation;
    CLI::App app{"Loads the acquisition adapter as a host does and drives it through its exports."};
    app.require_subcommand(1);
    app.add_option("--adapter", invocation.adapterPath, "The adapter library (default: the one of this runtime tree)");

    const auto addChannel
        = [&](CLI::App* command) { command->add_option("CHANNEL", invocation.channel, "Channel index")->required(); };
    const auto addFeature
        = [&](CLI::App* command) { command->add_option("NAME", invocation.feature, "Feature name")->required(); };
    constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();

    CLI::App* channels = app.add_subcommand("channels", "List the channels: name, failed flag, board text, size");
    CLI::App* features = app.add_subcommand("features", "List a channel's features in the adapter's order");
    addChannel(features);
    CLI::App* get = app.add_subcommand("get", "Read a feature");
    addChannel(get);
    addFeature(get);
    CLI::App* set = app.add_subcommand("set", "Write a feature");
    addChannel(set);
    addFeature(set);
    set->add_option("VALUE", invocation.value, "The value as text")->required();
    CLI::App* exec = app.add_subcommand("exec", "Execute a command feature");
    addChannel(exec);
    addFeature(exec);

    CLI::App* grab = app.add_subcommand("grab", "Grab images into files");
    addChannel(grab);
    grab->add_option("--count", invocation.grab.count, "Number of images")->required()->check(wholeNumber(1, kMost32));
    grab->add_option("--out", invocation.grab.outputDirectory, "Directory for the image files")->required();
    grab->add_option("--strategy", invocation.grab.strategy, "AcquisitionStrategy to set first");
    grab->add_option("--transformation", invocation.grab.transformation, "Transformation to set first");
    CLI::Option* width
        = grab->add_option("--width", invocation.grab.width, "Image width to set")->check(wholeNumber(1, kMost32));
    CLI::Option* height
        = grab->add_option("--height", invocation.grab.height, "Image height to set")->check(wholeNumber(1, kMost32));
    width->needs(height);
    height->needs(width);
    grab->add_option("--timeout", invocation.grab.timeoutSeconds, "Seconds to wait for each image")
        ->check(waitSeconds())
        ->capture_default_str();

    CLI::App* camera
        = app.add_subcommand("camera", "Connect the channel's camera connector to a camera and show its parameters");
    addChannel(camera);
    camera->add_option("--port", invocation.camera.port, "Camera port index")
        ->check(wholeNumber(0, std::numeric_limits<std::int32_t>::max()))
        ->capture_default_str();
    camera->add_option("--camera", invocation.camera.camera, "Camera index on the port")
        ->check(wholeNumber(0, std::numeric_limits<std::uint64_t>::max()))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help asked for is a success; every other parse error a usage error.
        return app.exit(error) == 0 ? 0 : kUsageStatus;
    }
    const std::pair<CLI::App*, Command> commands[]
        = {{channels, Command::Channels}, {features, Command::Features}, {get, Command::Get}, {set, Command::Set},
            {exec, Command::Exec}, {grab, Command::Grab}, {camera, Command::Camera}};
    for (const auto& [subcommand, command] : commands)
        if (subcommand->parsed())
            invocation.command = command;
    return invocation;
}
