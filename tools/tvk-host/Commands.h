#pragma once
// The subcommands of tvk-host. Each prints its result to standard output and returns the exit
// status; a failure of an export leaves it as AdapterError, another failure as
// std::runtime_error.

#include "CommandLine.h"

#include <cstdint>
#include <string>

class HostAdapter;

/// The exit status of a run that Ctrl-C ended, as a shell reports a process that SIGINT ended.
inline constexpr int kInterruptedStatus = 130;

/// Every channel: index, name, failed flag, board text, width x height. Throws when there is none:
/// the adapter then found no frame grabber at all.
int listChannels(HostAdapter& adapter);
/// The channel's features in the adapter's order: type, readable, writeable, value where
/// readable, enumeration entries, description.
int listFeatures(HostAdapter& adapter, std::uint32_t channel);
int getFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature);
int setFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature, const std::string& value);
int executeFeature(HostAdapter& adapter, std::uint32_t channel, const std::string& feature);
/// Grabs images into files with a progress line, then frames per second, pending and lost counts.
/// Ctrl-C ends it early with the summary of what it wrote and kInterruptedStatus.
int grabImages(HostAdapter& adapter, std::uint32_t channel, const GrabOptions& options);
/// Walks the camera connector to a connected camera and prints its name and a few parameters.
int showCamera(HostAdapter& adapter, std::uint32_t channel, const CameraOptions& options);
