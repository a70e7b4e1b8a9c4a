#pragma once

#include "AppletDescription.h"
#include "DmaChannel.h"
#include "EntryPoint.h"
#include "Failure.h"
#include "CallLatch.h"
#include "FaultInjector.h"
#include "Grabber.h"
#include "Inventory.h"
#include "framekit5/framekit5.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace fk5 {

/// The simulated frame-grabber library of this process: the inventory, the open boards with
/// their DMA channels and memory heads, the last errors, the armed failures and the counters.
/// Each operation serves one entry point or control function; a failure is thrown as a Failure,
/// which the exported function turns into its result and the handle's last error.
///
/// Thread-safe: every operation takes AcquisitionShared::mutex, and gives it up before it joins
/// a callback thread or waits for one. Handles are tokens that are never dereferenced nor
/// reused, so unknown and freed handles are refused.
class Simulator {
public:
    static Simulator& instance();
    /// Stops every DMA channel that still acquires, so that no callback thread outlives it (on
    /// Windows, where the system has ended those threads already, it leaves the boards alone).
    ~Simulator();

    /// Throws the failure armed for this call of `entry`, or the inventory's failure of the
    /// board that `grabber` has open.
    void checkArmedFailures(EntryPoint entry, FkGrabber* grabber);
    /// Keeps a failure as the last error of `grabber`, or of null when it is no open handle.
    void recordFailure(FkGrabber* grabber, const Failure& failure);

    std::int32_t initLibraries();
    std::int32_t boardType(std::int32_t boardIndex);
    const char* boardNameByType(std::int32_t boardType, std::uint32_t form);
    FkGrabber* open(
        EntryPoint entry, const char* path, std::int32_t boardIndex, std::int32_t reserved, AppletKind kind);
    std::int32_t freeGrabber(FkGrabber* grabber);

    FkMemHead* allocateMemoryHead(FkGrabber* grabber, std::uint64_t totalSize, std::uint64_t bufferCount);
    std::int32_t freeMemoryHead(FkGrabber* grabber, FkMemHead* head);
    std::int32_t addMemory(FkGrabber* grabber, void* buffer, std::uint64_t size, std::uint64_t index, FkMemHead* head);
    std::int32_t deleteMemory(FkGrabber* grabber, FkMemHead* head, std::uint64_t index);

    std::int32_t parameterIdByName(FkGrabber* grabber, const char* name);
    std::int32_t setParameter(
        FkGrabber* grabber, std::int32_t id, const void* value, std::uint32_t index, std::optional<std::int32_t> type);
    std::int32_t getParameter(
        FkGrabber* grabber, std::int32_t id, void* value, std::uint32_t index, std::optional<std::int32_t> type);
    std::int32_t getBufferParameter(FkGrabber* grabber, std::int32_t id, void* value, std::uint32_t dmaIndex,
        FkMemHead* head, std::int64_t bufferIndex);
    std::int32_t parameterProperty(FkGrabber* grabber, std::int32_t id, std::int32_t property,
        std::optional<std::uint32_t> index, void* buffer, std::uint32_t* size);
    std::int32_t systemInformation(FkGrabber* grabber, std::int32_t selector, std::int32_t reserved,
        std::int32_t argument, void* buffer, std::uint32_t* size);

    std::int32_t registerCallback(
        FkGrabber* grabber, std::uint32_t dmaIndex, const FkApcControl* control, std::int32_t reserved);
    std::int32_t startAcquisition(
        FkGrabber* grabber, std::uint32_t dmaIndex, std::int64_t pictureCount, std::int32_t mode, FkMemHead* head);
    std::int32_t stopAcquisition(FkGrabber* grabber, std::uint32_t dmaIndex, FkMemHead* head, std::int32_t reserved);
    std::int64_t bufferOfPicture(FkGrabber* grabber, std::int32_t selector, std::int64_t picture,
        std::uint32_t dmaIndex, std::int32_t reserved, FkMemHead* head);
    void* imageOfPicture(FkGrabber* grabber, std::int64_t picture, std::uint32_t dmaIndex, FkMemHead* head);
    std::int64_t status(
        FkGrabber* grabber, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head);
    std::int32_t setStatus(
        FkGrabber* grabber, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head);

    std::int32_t lastErrorNumber(FkGrabber* grabber);
    /// Valid until the calling thread asks again.
    const char* lastErrorDescription(FkGrabber* grabber);

    std::int32_t deliverPictures(FkGrabber* grabber, std::uint32_t dmaIndex, std::int32_t count);
    void armFailure(EntryPoint entry, std::int32_t code, std::int32_t passing, std::int32_t count)
    {
        faults_.arm(entry, code, passing, count);
    }
    /// The latch of fk5sim_holdNextCall; every entry point passes it before its work.
    simlatch::CallLatch& latch() { return latch_; }
    void setFreeRun(bool enabled);
    std::int64_t counter(std::int32_t counter, FkGrabber* grabber, std::uint32_t dmaIndex);
    std::int32_t boardIndexOf(FkGrabber* grabber);
    FkGrabber* openGrabberOf(std::int32_t boardIndex);

private:
    Simulator() = default;

    const Inventory& inventory();
    void readInventory();
    void checkBoardFailure(EntryPoint entry, const BoardEntry& board) const;
    Grabber& grabber(FkGrabber* handle);
    Grabber* findGrabber(FkGrabber* handle);
    /// The memory head of a DMA channel: a head of the board, and the channel's own once a
    /// channel has started into it.
    MemoryHead& channelHead(Grabber& grabber, std::uint32_t dmaIndex, FkMemHead* head);
    std::uintptr_t nextToken();
    /// Throws when the caller is a callback thread, for operations that wait for them.
    void refuseOnCallbackThread(const char* what) const;
    /// Joins the given threads without the lock and lets their channels finish stopping.
    void joinStopped(std::unique_lock<std::mutex>& lock, std::map<DmaChannel*, std::thread>& stopping);

    AcquisitionShared shared_;
    FaultInjector faults_;
    simlatch::CallLatch latch_;
    // Guarded by shared_.mutex:
    std::optional<Inventory> inventory_;
    // The failure of the last read when it failed: a read again that fails the same way (the
    // adapter initialises the library twice for one set of channels) does not repeat its text.
    std::string inventoryFailureShown_;
    std::map<std::uintptr_t, std::unique_ptr<Grabber>> grabbers_;
    std::uintptr_t lastToken_ = 0x10000;
    LastError nullError_;
    std::set<std::string> boardNames_; // texts handed out by boardNameByType; never shrinks
    std::map<std::thread::id, std::string> descriptions_; // the last description each thread was given
};

} // namespace fk5
