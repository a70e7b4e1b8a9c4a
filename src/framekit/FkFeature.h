#pragma once

#include "features/AdapterFeature.h"
#include "framekit5/framekit5.h"

#include <cstddef>
#include <cstdint>
#include <limits>

/// The base of the features bound directly to one framekit5 parameter of one DMA channel: the
/// parameter id, the frame-grabber handle and the DMA index, set by the creator while it
/// configures the feature. The handle is borrowed: the board that owns it outlives the feature's
/// use. framekit5 failures of the kinds raise std::runtime_error with framekit5's description.
///
/// Not thread-safe beyond AdapterFeature's rules.
class FkFeature : public AdapterFeature {
public:
    /// The id is all ones (-1) until set.
    std::uint32_t getParameterId() const { return parameterId_; }
    void setParameterId(std::uint32_t id) { parameterId_ = id; }
    /// Null until set.
    FkGrabber* getFkHandle() const { return fkHandle_; }
    void setFkHandle(FkGrabber* handle) { fkHandle_ = handle; }
    /// -1 until set.
    std::int32_t getDmaIndex() const { return dmaIndex_; }
    void setDmaIndex(std::int32_t index) { dmaIndex_ = index; }

protected:
    /// Reads `property` of the parameter at the DMA index into `buffer` of `capacity` bytes and
    /// returns the number of bytes framekit5 wrote, at most `capacity`.
    std::size_t readProperty(std::int32_t property, char* buffer, std::uint32_t capacity) const;
    /// As readProperty for a text: the last byte of `buffer` (`capacity` > 0) is then zero,
    /// whatever framekit5 wrote.
    void readPropertyText(std::int32_t property, char* buffer, std::uint32_t capacity) const;
    /// Raises when `result`, a framekit5 status of this feature's handle, is not 0.
    void checkFramekitResult(std::int32_t result) const;

private:
    std::uint32_t parameterId_ = std::numeric_limits<std::uint32_t>::max();
    FkGrabber* fkHandle_ = nullptr;
    std::int32_t dmaIndex_ = -1;
};
