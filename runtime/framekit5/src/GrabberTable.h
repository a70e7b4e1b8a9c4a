#pragma once

#include "Grabber.h"
#include "framekit5/framekit5.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace fk5 {

/// The open frame grabbers by handle, one slot per board index (a board is open through one
/// handle at a time). A handle is a token that names its slot and is never reused.
///
/// Looking a handle up takes no lock and writes no memory that a look-up for another DMA channel
/// writes: a Use counts itself on the slot's counter of the DMA channel that the call concerns,
/// and the removal of a grabber waits until every counter of its slot is zero before it hands
/// the grabber over. So a grabber found through a Use lives as long as the Use, and a freed
/// handle finds nothing.
///
/// Thread-safe as follows: find and anyOpen from any thread; insert, beginRemove, finishRemove
/// and the rest under the caller's registry mutex (one for the table); awaitUnused without it.
class GrabberTable {
public:
    /// The highest board index plus one.
    static constexpr std::size_t kSlots = 64;

    /// A grabber in use by one call: it stays alive until the Use goes. One call's, not shared.
    class Use {
    public:
        Use(Use&& other) noexcept : grabber_(other.grabber_), counter_(other.counter_) { other.counter_ = nullptr; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Use& operator=(Use&&) = delete;
        ~Use()
        {
            if (counter_ != nullptr)
                counter_->fetch_sub(1, std::memory_order_release);
        }

        Grabber& grabber() const { return *grabber_; }

    private:
        friend class GrabberTable;
        Use(Grabber& grabber, std::atomic<std::uint32_t>& counter) : grabber_(&grabber), counter_(&counter) {}

        Grabber* grabber_;
        std::atomic<std::uint32_t>* counter_;
    };

    /// The grabber of an open handle, in use for a call on DMA channel `dmaIndex` (any number
    /// for a call on none); none for null, unknown and freed handles.
    std::optional<Use> find(FkGrabber* handle, std::uint32_t dmaIndex = 0);
    /// Whether test(Grabber&) holds for a grabber open now, each in use while it is tested.
    template <typename Test> bool anyOpen(Test&& test)
    {
        for (const Slot& slot : slots_) {
            const std::optional<Use> open
                = find(reinterpret_cast<FkGrabber*>(slot.token.load(std::memory_order_relaxed)));
            if (open && test(open->grabber()))
                return true;
        }
        return false;
    }

    /// Opens the slot of `grabber`'s board, which must be free, under a handle made of `serial`
    /// (a number never used before).
    FkGrabber* insert(std::unique_ptr<Grabber> grabber, std::uintptr_t serial);
    /// The handle finds nothing from now on; its grabber stays in the table, and its slot taken,
    /// until finishRemove. Returns the slot.
    std::size_t beginRemove(FkGrabber* handle);
    /// Waits until no Use of the slot is left. Calls that wait while they hold one (a delivery
    /// request, a stop joining its callback thread) end once the grabber's channels are stopped,
    /// so the caller stops them first and lets no channel start again.
    void awaitUnused(std::size_t slot) const;
    /// Frees the slot and hands its grabber over.
    std::unique_ptr<Grabber> finishRemove(std::size_t slot);

    /// Whether a grabber of `boardIndex` is in the table, also while it is being removed.
    bool holdsBoard(std::int32_t boardIndex) const;
    /// The handle by which the grabber of `boardIndex` is open, or null.
    FkGrabber* handleOf(std::int32_t boardIndex) const;
    /// Calls visit(Grabber&) for every grabber in the table, also those being removed.
    template <typename Visit> void forEach(Visit&& visit)
    {
        for (Slot& slot : slots_)
            if (slot.grabber)
                visit(*slot.grabber);
    }
    /// The number of grabbers in the table.
    std::size_t size() const;

    /// Lets go of every grabber without destroying it, for a process whose other threads the
    /// system has ended already.
    void abandonAll();

private:
    // Counters per slot, one for each DMA channel (by its index, modulo), so that calls on
    // different channels count apart.
    static constexpr std::size_t kCounters = 16;
    struct alignas(64) Counter {
        std::atomic<std::uint32_t> uses{0};
    };
    struct Slot {
        alignas(64) std::atomic<std::uintptr_t> token{0}; // the open handle; 0 while none is
        std::unique_ptr<Grabber> grabber; // written before token is set and after the uses drained
        std::array<Counter, kCounters> counters;
    };

    std::array<Slot, kSlots> slots_;
};

} // namespace fk5
