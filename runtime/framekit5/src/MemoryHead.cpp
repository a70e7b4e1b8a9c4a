/*
 * Keeps the state of a fixed row of buffer slots and hands them out in ring order. add makes a
 * slot Free, takeNextFree turns it to Filling, completeFill or cancelFill ends the filling, and
 * unblock makes a Blocked slot Free again. Only addresses are recorded here; the memory itself is
 * neither allocated, written nor freed. Picture lookups see Blocked slots alone.
 */
#include "MemoryHead.h"

#include "Failure.h"
#include "framekit5/framekit5.h"

#include <algorithm>
#include <string>

namespace fk5 {

namespace {

Failure outside(std::uint64_t index, std::size_t count)
{
    return Failure(FkErrorInvalidMemory,
                   "buffer index " + std::to_string(index) + " lies outside the memory head of " +
                       std::to_string(count) + " buffers");
}

} // namespace

void MemoryHead::add(void* address, std::uint64_t size, std::uint64_t index)
{
    if (address == nullptr || size == 0)
        throw Failure(FkErrorInvalidArgument, "a buffer has an address and a size");
    if (size != bufferSize_)
        throw Failure(FkErrorInvalidArgument,
            "a buffer of " + std::to_string(size) + " bytes in a memory head of " + std::to_string(slots_.size())
                + " buffers of " + std::to_string(bufferSize_) + " bytes");
    if (index >= slots_.size())
        throw outside(index, slots_.size());
    BufferSlot& slot = slots_[index];
    // A taken index is not overwritten; the old buffer has to go through remove first.
    if (slot.state != BufferState::Unregistered)
        throw Failure(FkErrorInvalidMemory, "buffer index " + std::to_string(index) + " is registered already");
    slot = BufferSlot{static_cast<unsigned char*>(address), size, BufferState::Free, 0, 0};
}

void MemoryHead::remove(std::uint64_t index)
{
    if (index >= slots_.size())
        throw outside(index, slots_.size());
    if (slots_[index].state == BufferState::Unregistered)
        throw Failure(FkErrorInvalidMemory, "no buffer is registered at index " + std::to_string(index));
    // The default slot is Unregistered, so this also drops the picture and time stamp it held.
    slots_[index] = BufferSlot{};
}

bool MemoryHead::hasRegisteredBuffer() const
{
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const BufferSlot& slot) { return slot.state != BufferState::Unregistered; });
}

std::size_t MemoryHead::blockedCount() const
{
    return static_cast<std::size_t>(std::count_if(
        slots_.begin(), slots_.end(), [](const BufferSlot& slot) { return slot.state == BufferState::Blocked; }));
}

std::optional<std::size_t> MemoryHead::takeNextFree()
{
    // Starts one past the last slot taken and ends on that slot itself, so a head with one buffer
    // can reuse it. With 4 slots and lastFilled_ 2 the order is 3, 0, 1, 2. The initial SIZE_MAX
    // plus 1 wraps to 0, so the first search begins at slot 0. With no slots the loop is skipped,
    // and with it the modulo by zero.
    for (std::size_t step = 1; step <= slots_.size(); ++step) {
        const std::size_t index = (lastFilled_ + step) % slots_.size();
        if (slots_[index].state == BufferState::Free) {
            slots_[index].state = BufferState::Filling;
            lastFilled_ = index;
            return index;
        }
    }
    return std::nullopt;
}

// The index must be one that takeNextFree returned; neither its range nor the slot's state is
// checked here or in cancelFill.
void MemoryHead::completeFill(std::size_t index, std::int64_t picture, std::uint64_t timestamp)
{
    BufferSlot& slot = slots_[index];
    slot.state = BufferState::Blocked;
    slot.picture = picture;
    slot.timestamp = timestamp;
}

// lastFilled_ stays where it is, so the next search begins after the cancelled slot.
void MemoryHead::cancelFill(std::size_t index) { slots_[index].state = BufferState::Free; }

void MemoryHead::unblock(std::uint64_t index)
{
    if (index >= slots_.size())
        throw outside(index, slots_.size());
    if (slots_[index].state != BufferState::Blocked)
        throw Failure(FkErrorInvalidMemory, "buffer " + std::to_string(index) + " is not blocked");
    // Picture and time stamp remain in the slot, but lookups test for Blocked and no longer find
    // them.
    slots_[index].state = BufferState::Free;
}

std::optional<std::size_t> MemoryHead::bufferOfPicture(std::int64_t picture) const
{
    for (std::size_t index = 0; index < slots_.size(); ++index)
        if (slots_[index].state == BufferState::Blocked && slots_[index].picture == picture)
            return index;
    return std::nullopt;
}

const BufferSlot& MemoryHead::blockedSlot(std::int64_t index) const
{
    // The range tests must come first, since the state test indexes the vector.
    if (index < 0 || static_cast<std::uint64_t>(index) >= slots_.size() ||
        slots_[static_cast<std::size_t>(index)].state != BufferState::Blocked)
        throw Failure(FkErrorPictureNotAvailable, "buffer " + std::to_string(index) + " holds no picture");
    return slots_[static_cast<std::size_t>(index)];
}

} // namespace fk5
