#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fk5 {

/// One buffer slot of a memory head. A buffer moves Free -> Filling (the callback thread writes
/// it without the lock) -> Blocked (the caller owns it) -> Free (FkCmdUnblock).
enum class BufferState { Unregistered, Free, Filling, Blocked };

struct BufferSlot {
    unsigned char* address = nullptr; // the caller's memory; never freed here
    std::uint64_t size = 0;           // bytes the caller registered; nothing is written beyond
    BufferState state = BufferState::Unregistered;
    std::int64_t picture = 0;    // Blocked: the picture it holds
    std::uint64_t timestamp = 0; // Blocked: that picture's time stamp
};

/// The buffers a caller registered for a DMA channel. Not thread-safe: its grabber's mutex
/// guards it, and once a DMA channel has started into it (boundDma), that channel's mutex guards
/// the states of its buffers; every other change then holds both. While a DMA channel acquires
/// into it, registration is refused.
class MemoryHead {
public:
    /// A head of `bufferCount` buffers of `bufferSize` bytes each.
    MemoryHead(std::uint64_t bufferCount, std::uint64_t bufferSize) : slots_(bufferCount), bufferSize_(bufferSize) { }

    /// Registers the caller's buffer at `index`; throws a Failure when the index is outside the
    /// head or taken, the buffer is null or empty, or its size is not the head's buffer size.
    void add(void* address, std::uint64_t size, std::uint64_t index);
    /// Forgets the buffer at `index`; throws a Failure when none is registered there.
    void remove(std::uint64_t index);

    bool hasRegisteredBuffer() const;
    std::size_t blockedCount() const;

    /// Marks the next free buffer after the last one filled (in ring order) as Filling and
    /// returns its index; none when every registered buffer is taken.
    std::optional<std::size_t> takeNextFree();
    /// A Filling buffer now holds `picture`: Blocked.
    void completeFill(std::size_t index, std::int64_t picture, std::uint64_t timestamp);
    /// A Filling buffer was not written after all: Free again.
    void cancelFill(std::size_t index);
    /// Gives a Blocked buffer back; throws a Failure when `index` is outside the head or its
    /// buffer is not blocked.
    void unblock(std::uint64_t index);

    /// The index of the Blocked buffer that holds `picture`, if any.
    std::optional<std::size_t> bufferOfPicture(std::int64_t picture) const;
    /// The Blocked buffer at `index`; throws a Failure (FkErrorPictureNotAvailable) otherwise.
    const BufferSlot& blockedSlot(std::int64_t index) const;
    const BufferSlot& slot(std::size_t index) const { return slots_[index]; }

    /// The DMA channel that last started into this head; pictures and buffers are its.
    std::optional<std::uint32_t> boundDma;
    /// A DMA channel acquires into this head now.
    bool inUse = false;

private:
    std::vector<BufferSlot> slots_;
    std::uint64_t bufferSize_;
    std::size_t lastFilled_ = SIZE_MAX;
};

} // namespace fk5
