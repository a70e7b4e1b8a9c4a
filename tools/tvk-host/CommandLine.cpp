/*
 * Turns the command line into an Invocation, or into an exit status when parsing stops early. Each
 * option is bound by reference to a field of one local Invocation, so parsing fills the fields
 * directly and an option left out keeps the default from the header. The subcommands are declared
 * first, then the arguments are parsed, and last the parsed subcommand is mapped to its Command
 * value.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

std::variant<Invocation, int> parseCommandLine(int argc, char** argv)
{
    Invocation invocation;
    CLI::App app{"Loads the acquisition adapter as a host does and drives it through its exports."};
    // Exactly one subcommand must be given, which is why they can share the channel and feature
    // fields without overwriting each other.
    app.require_subcommand(1);
    app.add_option("--adapter", invocation.adapterPath, "The adapter library (default: the one of this runtime tree)");

    const auto addChannel
        = [&](CLI::App* command) { command->add_option("CHANNEL", invocation.channel, "Channel index")->required(); };
    const auto addFeature
        = [&](CLI::App* command) { command->add_option("NAME", invocation.feature, "Feature name")->required(); };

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
    grab->add_option("--count", invocation.grab.count, "Number of images")->required()->check(CLI::PositiveNumber);
    grab->add_option("--out", invocation.grab.outputDirectory, "Directory for the image files")->required();
    grab->add_option("--strategy", invocation.grab.strategy, "AcquisitionStrategy to set first");
    grab->add_option("--transformation", invocation.grab.transformation, "Transformation to set first");
    CLI::Option* width
        = grab->add_option("--width", invocation.grab.width, "Image width to set")->check(CLI::PositiveNumber);
    CLI::Option* height
        = grab->add_option("--height", invocation.grab.height, "Image height to set")->check(CLI::PositiveNumber);
    // Each option requires the other, so "--width 320" alone is a parse error and the grab gets
    // both sizes or neither.
    width->needs(height);
    height->needs(width);
    grab->add_option("--timeout", invocation.grab.timeoutSeconds, "Seconds to wait for each image")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();

    CLI::App* camera
        = app.add_subcommand("camera", "Connect the channel's camera connector to a camera and show its parameters");
    addChannel(camera);
    camera->add_option("--port", invocation.camera.port, "Camera port index");
    camera->add_option("--camera", invocation.camera.camera, "Camera index on the port");

    try {
        // Help requests arrive as a ParseError too; exit() prints the help or the reason and
        // returns 0 for help, nonzero for an error.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    // A new subcommand needs a row here as well: without one it would parse, yet leave the command
    // at its default, Channels.
    const std::pair<CLI::App*, Command> commands[]
        = {{channels, Command::Channels}, {features, Command::Features}, {get, Command::Get}, {set, Command::Set},
            {exec, Command::Exec}, {grab, Command::Grab}, {camera, Command::Camera}};
    for (const auto& [subcommand, command] : commands)
        if (subcommand->parsed())
            invocation.command = command;
    return invocation;
}
