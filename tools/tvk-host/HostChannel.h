#pragma once
// A channel that the host opened, reached through its record's function table.

#include "adapter/Exports.h"
#include "adapter/HostRecords.h"

#include <cstdint>
#include <optional>
#include <string>

/// The host's view of one open channel: its record and the exports behind the record's slots.
/// A failed call throws AdapterError with the adapter's text. Copies share the handle; the
/// HostAdapter that opened it releases it. Bound to one thread.
class HostChannel {
public:
    using GetVideoChannelFunction = decltype(&::GetVideoChannel);
    using WaitForIntegrationFunction = decltype(&::WaitForIntegration);

    /// `record` as GetVideoChannel filled it.
    HostChannel(const VideoChannelRecord& record, WaitForIntegrationFunction waitForIntegration);

    std::uint64_t handle() const { return record_.handle; }
    std::string name() const;
    std::string boardText() const;
    bool isFailed() const { return record_.isFailed != 0; }
    std::uint32_t width() const { return record_.width; }
    std::uint32_t height() const { return record_.height; }

    std::string readValue(const std::string& feature) const;
    void writeValue(const std::string& feature, const std::string& value) const;
    void execute(const std::string& feature) const;
    /// The name of the feature at `position`, or nothing past the last one.
    std::optional<std::string> featureName(std::uint32_t position) const;
    /// The feature's type code (1 enumeration ... 6 string, -1 not set).
    std::int32_t featureType(const std::string& feature) const;
    /// GetFeatureAttr: 1 description, 2 readable, 3 writeable ("True"/"False").
    std::string featureAttribute(const std::string& feature, std::uint32_t attribute) const;
    /// The enumeration entry at `index`, or nothing past the last one.
    std::optional<std::string> enumerationEntry(const std::string& feature, std::int32_t index) const;

    /// Sets the geometry (offsets 0), which also allocates the buffers.
    void setGeometry(std::uint32_t width, std::uint32_t height) const;
    void startAcquisition() const;
    void stopAcquisition() const;
    /// The image calls: true when done, false when the adapter had no image yet (pending).
    bool waitForIntegration() const;
    bool imageAttributes(tsXAV_ImageAttributes& attributes) const;
    /// Copies the current image into `destination`, which must hold what its attributes
    /// describe, and gives the image back to the adapter.
    bool getImage(void* destination) const;

    /// ReleaseVideoChannel; throws AdapterError.
    void release() const;

private:
    VideoChannelRecord record_;
    WaitForIntegrationFunction waitForIntegration_;
};
