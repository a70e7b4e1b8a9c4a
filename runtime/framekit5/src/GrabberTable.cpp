#include "GrabberTable.h"

#include <thread>

namespace fk5 {

namespace {

// A handle is (serial << kSlotBits | slot) << kTokenShift: never null, distinct for every
// serial, and never an address that the caller could have made by mistake of a small number.
constexpr unsigned kSlotBits = 6;
constexpr unsigned kTokenShift = 4;
static_assert(GrabberTable::kSlots == std::size_t{1} << kSlotBits);

std::uintptr_t tokenOf(FkGrabber* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

std::size_t slotOf(std::uintptr_t token) { return (token >> kTokenShift) & (GrabberTable::kSlots - 1); }

} // namespace

std::optional<GrabberTable::Use> GrabberTable::find(FkGrabber* handle, std::uint32_t dmaIndex)
{
    const std::uintptr_t token = tokenOf(handle);
    if (token == 0)
        return std::nullopt;
    Slot& slot = slots_[slotOf(token)];
    std::atomic<std::uint32_t>& counter = slot.counters[dmaIndex % kCounters].uses;
    // Counted first, then the token read: beginRemove clears the token first, then reads the
    // counters, so either this sees the token gone or awaitUnused sees this use (both seq_cst).
    counter.fetch_add(1, std::memory_order_seq_cst);
    if (slot.token.load(std::memory_order_seq_cst) != token) {
        counter.fetch_sub(1, std::memory_order_release);
        return std::nullopt;
    }
    return Use(*slot.grabber, counter);
}

FkGrabber* GrabberTable::insert(std::unique_ptr<Grabber> grabber, std::uintptr_t serial)
{
    const auto index = static_cast<std::size_t>(grabber->board().index);
    Slot& slot = slots_[index];
    slot.grabber = std::move(grabber);
    const std::uintptr_t token = (serial << kSlotBits | index) << kTokenShift;
    slot.token.store(token, std::memory_order_seq_cst);
    return reinterpret_cast<FkGrabber*>(token);
}

std::size_t GrabberTable::beginRemove(FkGrabber* handle)
{
    const std::size_t index = slotOf(tokenOf(handle));
    slots_[index].token.store(0, std::memory_order_seq_cst);
    return index;
}

void GrabberTable::awaitUnused(std::size_t index) const
{
    for (const Counter& counter : slots_[index].counters)
        while (counter.uses.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
}

std::unique_ptr<Grabber> GrabberTable::finishRemove(std::size_t index) { return std::move(slots_[index].grabber); }

bool GrabberTable::holdsBoard(std::int32_t boardIndex) const
{
    return boardIndex >= 0 && static_cast<std::size_t>(boardIndex) < kSlots
        && slots_[static_cast<std::size_t>(boardIndex)].grabber != nullptr;
}

FkGrabber* GrabberTable::handleOf(std::int32_t boardIndex) const
{
    if (boardIndex < 0 || static_cast<std::size_t>(boardIndex) >= kSlots)
        return nullptr;
    return reinterpret_cast<FkGrabber*>(
        slots_[static_cast<std::size_t>(boardIndex)].token.load(std::memory_order_relaxed));
}

std::size_t GrabberTable::size() const
{
    std::size_t count = 0;
    for (const Slot& slot : slots_)
        count += slot.grabber != nullptr ? 1 : 0;
    return count;
}

void GrabberTable::abandonAll()
{
    for (Slot& slot : slots_) {
        slot.token.store(0, std::memory_order_seq_cst);
        static_cast<void>(slot.grabber.release());
    }
}

} // namespace fk5
