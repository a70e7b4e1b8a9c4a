#pragma once
// The adapter library as a host loads it.

#include "HostChannel.h"
#include "platform/SharedLibrary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The adapter's path in the runtime tree that holds this program: beside it on Windows, in the
/// tree's lib/ elsewhere.
std::string defaultAdapterPath();

/// The adapter loaded by path and kept loaded. It reaches the adapter through the two exports
/// that a channel's record has no slot for (GetVideoChannel, WaitForIntegration) and through each
/// record's function table, nothing else. Owns the handles it opened: releasing the last one
/// tears the adapter's channels down. Bound to one thread.
class HostAdapter {
public:
    /// Throws std::runtime_error when the library does not load or lacks one of the two exports.
    explicit HostAdapter(const std::string& path);
    /// Releases the handles still open, printing a failure to standard error.
    ~HostAdapter();
    HostAdapter(const HostAdapter&) = delete;
    HostAdapter& operator=(const HostAdapter&) = delete;

    /// Opens the channel at `index` until releaseChannels; throws AdapterError.
    HostChannel open(std::uint32_t index);
    /// Opens the channel at `index`, or returns null when the adapter has no channel there.
    std::unique_ptr<HostChannel> openIfPresent(std::uint32_t index);
    /// Releases every open handle in the order opened; throws the first failure after trying all.
    void releaseChannels();

private:
    std::unique_ptr<SharedLibrary> library_;
    HostChannel::GetVideoChannelFunction getVideoChannel_ = nullptr;
    HostChannel::WaitForIntegrationFunction waitForIntegration_ = nullptr;
    /// The handles opened and not yet released, each with its record's release slot.
    std::vector<HostChannel> opened_;
};
