#pragma once

#include "framekit/ImageGeometry.h"

#include <cstdint>
#include <functional>
#include <utility>

/// One image buffer of a DMA port's ring. Owned by its DmaPort and lent to everyone else as a
/// weak reference. The buffer moves between two owners: the DMA, which may fill it at any
/// time, and the consumer, from the picture event until `release`. Not thread-safe; the
/// hand-over between the two goes through the consumer's buffer lock.
class Buffer {
public:
    /// Gives a buffer back to the DMA.
    using ReleaseCallback = std::function<void(Buffer*)>;

    /// Image memory of `size` bytes. Throws std::bad_alloc when it cannot be had.
    explicit Buffer(std::uint64_t size);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    /// The time stamp of the picture that the buffer holds; 0 until the first picture.
    std::uint64_t timestamp() const { return timestamp_; }
    void setTimestamp(std::uint64_t timestamp) { timestamp_ = timestamp; }
    /// The geometry that the picture it holds was acquired with; all zero until the first
    /// picture. Set with the time stamp.
    const ImageGeometry& geometry() const { return geometry_; }
    void setGeometry(const ImageGeometry& geometry) { geometry_ = geometry; }
    /// The position in the port's ring; -1 until the port sets it.
    std::int64_t index() const { return index_; }
    void setIndex(std::int64_t index) { index_ = index; }
    void setReleaseCallback(ReleaseCallback callback) { releaseCallback_ = std::move(callback); }

    /// Gives the buffer back to the DMA through the release callback.
    void release();

private:
    void* data_;
    std::uint64_t size_;
    std::uint64_t timestamp_ = 0;
    ImageGeometry geometry_;
    std::int64_t index_ = -1;
    ReleaseCallback releaseCallback_;
};
