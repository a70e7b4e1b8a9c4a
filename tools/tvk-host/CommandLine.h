#pragma once
// What the command line asks tvk-host to do.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

enum class Command { Channels, Features, Get, Set, Exec, Grab, Camera };

struct GrabOptions {
    std::uint32_t count = 1;
    std::filesystem::path outputDirectory;
    std::optional<std::string> strategy;
    std::optional<std::string> transformation;
    /// Both or neither: the geometry to set; without them the channel's present size.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    /// How long to wait for each image before giving up: more than 0, at most a day.
    double timeoutSeconds = 10;
};

struct CameraOptions {
    std::int32_t port = 0;
    std::uint64_t camera = 0;
};

struct Invocation {
    Command command = Command::Channels;
    /// Empty: the runtime tree's adapter.
    std::string adapterPath;
    std::uint32_t channel = 0;
    std::string feature;
    std::string value;
    GrabOptions grab;
    CameraOptions camera;
};

/// The invocation, or the exit status when the command line asked for help (0) or was wrong (2;
/// the reason has been printed).
std::variant<Invocation, int> parseCommandLine(int argc, char** argv);
