#include "Simulator.h"

#include "BoardTypes.h"
#include "InventoryLocation.h"
#include "framekit5/fk5sim.h"

#include <cstdio>
#include <cstring>

namespace fk5 {

namespace {

constexpr std::uint64_t kMostBuffers = 1 << 16;

// Runs work(memoryHead) on a memory head of `grabber` that no DMA channel acquires into, under the
// grabber's mutex and that of the channel the head is bound to, if any.
template <typename Work>
void onIdleHead(Grabber& grabber, FkMemHead* head, Work&& work)
{
    std::lock_guard lock(grabber.mutex());
    MemoryHead& memoryHead = grabber.memoryHead(head);
    std::unique_lock<std::mutex> boundLock;
    if (DmaChannel* bound = grabber.boundChannel(memoryHead))
        boundLock = std::unique_lock(bound->mutex());
    if (memoryHead.inUse)
        throw Failure(FkErrorAcquisitionRunning, "a DMA channel acquires into the memory head");
    work(memoryHead);
}
constexpr std::uint32_t kBoardNameForm = 1;
// Memory heads take their tokens from the grabbers' series (GrabberTable), in the form of a
// grabber's handle whose serial no grabber has, so that no handle of one kind is one of the other.
constexpr unsigned kMemoryHeadTokenShift = 10;

// Appends the terminating null to the bytes of the answer, so a text of 5 characters becomes an
// answer of 6 bytes. Reading size() + 1 bytes is valid because c_str() guarantees a null at
// position size().
std::string asText(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// Copies an answer into the caller's buffer of *size bytes and sets *size to the bytes written.
std::int32_t writeAnswer(const std::string& bytes, void* buffer, std::uint32_t* size)
{
    // A buffer that is too small is left untouched, but *size is raised to the size needed, so the
    // caller can allocate that much and ask again. An exact fit is accepted.
    if (bytes.size() > *size) {
        // Kept before *size is overwritten, because the message below reports the old capacity.
        const std::uint32_t capacity = *size;
        *size = static_cast<std::uint32_t>(bytes.size());
        throw Failure(FkErrorBufferTooSmall,
            "the answer needs " + std::to_string(bytes.size()) + " bytes and the buffer holds "
                + std::to_string(capacity));
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<std::uint32_t>(bytes.size());
    return FkOk;
}

// Must run before writeAnswer, which dereferences both pointers without a check of its own.
void requireAnswerBuffer(const void* buffer, const std::uint32_t* size)
{
    if (buffer == nullptr || size == nullptr)
        throw Failure(FkErrorInvalidArgument, "the answer needs a buffer and its size");
}

// For arguments that accept no value but 0; `what` begins the error text, as in "the third
// argument is 0".
void requireZero(std::int64_t reserved, const char* what)
{
    if (reserved != 0)
        throw Failure(FkErrorInvalidArgument, std::string(what) + " is 0");
}

// Accepts just one form of record: version and reserved 0, a callback set, an infinite time-out
// and default flags. It needs no lock, since it reads nothing but the caller's record.
void checkCallbackRecord(const FkApcControl& control)
{
    requireZero(control.version, "the callback record's version");
    requireZero(control.reserved, "the callback record's reserved field");
    if (control.callback == nullptr)
        throw Failure(FkErrorInvalidArgument, "the callback record names a callback");
    if (control.timeout != FkApcTimeoutInfinite)
        throw Failure(FkErrorInvalidArgument,
            "the callback record's time-out is FkApcTimeoutInfinite, not " + std::to_string(control.timeout));
    if (control.flags != FkApcFlagsDefault)
        throw Failure(FkErrorInvalidArgument,
            "the callback record's flags are FkApcFlagsDefault, not " + std::to_string(control.flags));
}

} // namespace

Simulator& Simulator::instance()
{
    // Built by the first call, which C++ makes thread-safe, and destroyed during static
    // destruction, when the destructor deals with channels that still run.
    static Simulator simulator;
    return simulator;
}

Simulator::~Simulator()
{
#if defined(_WIN32)
    // A DLL's static objects go after the system has ended every other thread of the process,
    // perhaps inside a mutex or waiting on a channel's condition variable, whose destruction
    // would then not return: the boards are left to the ending process.
    grabbers_.forEach([](Grabber& grabber) {
        for (auto& [id, channel] : grabber.dmaChannels())
            if (channel.state() == DmaChannel::State::Running)
                channel.beginStop().detach();
    });
    grabbers_.abandonAll();
#else
    std::vector<Grabber*> open;
    {
        std::lock_guard lock(registryMutex_);
        grabbers_.forEach([&](Grabber& grabber) { open.push_back(&grabber); });
    }
    for (Grabber* grabber : open) {
        Stopping stopping = beginStopping(*grabber);
        joinStopped(*grabber, stopping);
    }
#endif
}

void Simulator::refuseOnCallbackThread(const char* what)
{
    const std::thread::id caller = std::this_thread::get_id();
    const bool onCallbackThread = grabbers_.anyOpen([&](Grabber& grabber) {
        for (const auto& [id, channel] : grabber.dmaChannels())
            if (channel.runsOn(caller))
                return true;
        return false;
    });
    if (onCallbackThread)
        throw Failure(FkErrorCallbackThread,
            std::string(what) + " waits for callback threads and is refused on one of them");
}

Simulator::Stopping Simulator::beginStopping(Grabber& grabber)
{
    Stopping stopping;
    for (auto& [id, channel] : grabber.dmaChannels()) {
        std::lock_guard lock(channel.mutex());
        if (channel.state() == DmaChannel::State::Running)
            stopping.emplace_back(&channel, channel.beginStop());
    }
    return stopping;
}

void Simulator::joinStopped(Grabber& grabber, Stopping& stopping)
{
    for (auto& [channel, thread] : stopping)
        thread.join();
    std::lock_guard grabberLock(grabber.mutex());
    for (auto& [channel, thread] : stopping) {
        std::lock_guard lock(channel->mutex());
        channel->finishStop();
        channel->changed().notify_all();
    }
}

GrabberTable::Use Simulator::use(FkGrabber* handle, std::uint32_t dmaIndex)
{
    std::optional<GrabberTable::Use> found = grabbers_.find(handle, dmaIndex);
    if (!found)
        throw Failure(FkErrorInvalidHandle, "the frame-grabber handle is not open");
    return std::move(*found);
}

template <typename Work>
auto Simulator::onChannelHead(Grabber& grabber, std::uint32_t dmaIndex, FkMemHead* head, Work&& work)
{
    DmaChannel& channel = grabber.dmaChannel(dmaIndex);
    {
        // The picture path: the channel's own head, under the channel's mutex alone.
        std::lock_guard lock(channel.mutex());
        if (MemoryHead* bound = channel.boundHead(head))
            return work(channel, *bound);
    }
    std::lock_guard grabberLock(grabber.mutex());
    std::lock_guard lock(channel.mutex());
    MemoryHead& memoryHead = grabber.memoryHead(head);
    if (memoryHead.boundDma && *memoryHead.boundDma != dmaIndex)
        throw Failure(
            FkErrorInvalidMemory, "the memory head belongs to DMA channel " + std::to_string(*memoryHead.boundDma));
    return work(channel, memoryHead);
}

void Simulator::readInventory()
{
    const std::string path = inventory::inventoryPath();
    try {
        inventory_ = fk5::readInventory(path);
        inventoryFailureShown_.clear();
    } catch (const Failure& failure) {
        inventory_ = Inventory{path, Inventory{}.timestampFrequency, {}};
        boardsFail_.store(false, std::memory_order_release);
        if (failure.text != inventoryFailureShown_)
            std::fprintf(stderr, "framekit5: %s\n", failure.text.c_str());
        inventoryFailureShown_ = failure.text;
        throw;
    }
    bool fail = false;
    for (const auto& [index, board] : inventory_->boards)
        fail = fail || !board.failures.empty();
    boardsFail_.store(fail, std::memory_order_release);
}

const Inventory& Simulator::inventory()
{
    if (!inventory_) {
        try {
            readInventory();
        } catch (const Failure& failure) {
            std::lock_guard lock(errorsMutex_);
            nullError_ = LastError{failure.code, failure.text};
        }
    }
    return *inventory_;
}

ChannelCounters Simulator::totals()
{
    ChannelCounters sum = retiredTotals_;
    grabbers_.forEach([&](Grabber& grabber) {
        for (auto& [id, channel] : grabber.dmaChannels()) {
            std::lock_guard lock(channel.mutex());
            sum += channel.counters();
        }
    });
    return sum;
}

// A failure listed in the inventory applies to every call of that entry point for the board;
// nothing here counts it down or clears it.
void Simulator::checkBoardFailure(EntryPoint entry, const BoardEntry& board) const
{
    const auto found = board.failures.find(entry);
    if (found != board.failures.end())
        throw Failure(found->second,
            std::string(entryPointName(entry)) + " fails for board " + std::to_string(board.index)
                + " as the inventory says");
}

void Simulator::checkArmedFailures(EntryPoint entry, FkGrabber* grabber)
{
    if (const auto code = faults_.take(entry))
        throw Failure(*code, std::string(entryPointName(entry)) + " fails as fk5sim_failNextCalls armed it");
    if (grabber == nullptr || !boardsFail_.load(std::memory_order_acquire))
        return;
    // The board's failures are fixed while it is open.
    if (const std::optional<GrabberTable::Use> open = grabbers_.find(grabber))
        checkBoardFailure(entry, open->grabber().board());
}

void Simulator::recordFailure(FkGrabber* grabber, const Failure& failure)
{
    if (const std::optional<GrabberTable::Use> open = grabbers_.find(grabber)) {
        std::lock_guard lock(open->grabber().mutex());
        open->grabber().lastError = LastError{failure.code, failure.text};
        return;
    }
    std::lock_guard lock(errorsMutex_);
    nullError_ = LastError{failure.code, failure.text};
}

std::int32_t Simulator::initLibraries()
{
    std::lock_guard lock(registryMutex_);
    if (grabbers_.size() == 0)
        readInventory();
    ++libraryInits_;
    return FkOk;
}

void Simulator::freeLibraries()
{
    std::lock_guard lock(registryMutex_);
    if (libraryFrees_ == libraryInits_)
        throw Failure(FkErrorInvalidArgument, "Fk_FreeLibraries without an Fk_InitLibraries that it ends");
    ++libraryFrees_;
}

std::int32_t Simulator::boardType(std::int32_t boardIndex)
{
    std::lock_guard lock(registryMutex_);
    const BoardEntry* board = inventory().board(boardIndex);
    if (board == nullptr)
        throw Failure(FkErrorBoardNotAvailable, "there is no board " + std::to_string(boardIndex));
    checkBoardFailure(EntryPoint::Fk_getBoardType, *board);
    return board->type;
}

const char* Simulator::boardNameByType(std::int32_t boardType, std::uint32_t form)
{
    if (form != kBoardNameForm)
        throw Failure(FkErrorInvalidArgument, "board names come in form " + std::to_string(kBoardNameForm));
    std::lock_guard lock(registryMutex_);
    const std::string* named = inventory().nameOfType(boardType);
    const char* builtIn = builtInBoardName(boardType);
    if (named == nullptr && builtIn == nullptr)
        throw Failure(FkErrorInvalidArgument, "board type " + std::to_string(boardType) + " is unknown");
    return boardNames_.insert(named != nullptr ? *named : std::string(builtIn)).first->c_str();
}

FkGrabber* Simulator::open(
    EntryPoint entry, const char* path, std::int32_t boardIndex, std::int32_t reserved, AppletKind kind)
{
    if (path == nullptr)
        throw Failure(FkErrorInvalidArgument, "the file's path is null");
    requireZero(reserved, "the third argument");
    std::lock_guard lock(registryMutex_);
    const BoardEntry* board = inventory().board(boardIndex);
    if (board == nullptr)
        throw Failure(FkErrorBoardNotAvailable, "there is no board " + std::to_string(boardIndex));
    checkBoardFailure(entry, *board);
    if (grabbers_.holdsBoard(boardIndex))
        throw Failure(FkErrorBoardNotAvailable, "board " + std::to_string(boardIndex) + " is open already");
    AppletFile applet = AppletFile::open(path, kind);
    return grabbers_.insert(
        std::make_unique<Grabber>(*board, std::move(applet), inventory_->timestampFrequency, shared_), nextSerial());
}

std::int32_t Simulator::freeGrabber(FkGrabber* handle)
{
    refuseOnCallbackThread("Fk_FreeGrabber");
    {
        const GrabberTable::Use open = use(handle);
        Grabber& closing = open.grabber();
        {
            std::lock_guard lock(closing.mutex());
            if (closing.closing)
                throw Failure(FkErrorInvalidHandle, "the frame grabber is being freed");
            closing.closing = true;
        }
        Stopping stopping = beginStopping(closing);
        joinStopped(closing, stopping);
        // A concurrent Fk_stopAcquireEx may still be joining a channel of this board.
        for (auto& entry : closing.dmaChannels()) {
            DmaChannel& channel = entry.second;
            std::unique_lock lock(channel.mutex());
            channel.changed().wait(lock, [&] { return channel.state() == DmaChannel::State::Idle; });
        }
    }
    std::size_t slot = 0;
    {
        std::lock_guard lock(registryMutex_);
        slot = grabbers_.beginRemove(handle);
    }
    grabbers_.awaitUnused(slot);
    std::unique_ptr<Grabber> freed;
    {
        std::lock_guard lock(registryMutex_);
        freed = grabbers_.finishRemove(slot);
        for (auto& [id, channel] : freed->dmaChannels()) {
            std::lock_guard channelLock(channel.mutex());
            retiredTotals_ += channel.counters();
        }
    }
    return FkOk; // the board (and a DLL applet's library) goes with `freed`, outside the lock
}

FkMemHead* Simulator::allocateMemoryHead(FkGrabber* handle, std::uint64_t totalSize, std::uint64_t bufferCount)
{
    if (bufferCount > kMostBuffers)
        throw Failure(
            FkErrorInvalidArgument, "a memory head holds at most " + std::to_string(kMostBuffers) + " buffers");
    if (bufferCount == 0 ? totalSize != 0 : totalSize % bufferCount != 0)
        throw Failure(FkErrorInvalidArgument,
            "the total size of " + std::to_string(totalSize) + " bytes is no multiple of the buffer count "
                + std::to_string(bufferCount));
    const GrabberTable::Use open = use(handle);
    std::lock_guard lock(open.grabber().mutex());
    FkMemHead* head = open.grabber().addMemoryHead(
        nextSerial() << kMemoryHeadTokenShift, bufferCount, bufferCount == 0 ? 0 : totalSize / bufferCount);
    openMemoryHeads_.fetch_add(1, std::memory_order_relaxed);
    return head;
}

std::int32_t Simulator::freeMemoryHead(FkGrabber* handle, FkMemHead* head)
{
    const GrabberTable::Use open = use(handle);
    std::lock_guard lock(open.grabber().mutex());
    open.grabber().removeMemoryHead(head);
    openMemoryHeads_.fetch_sub(1, std::memory_order_relaxed);
    return FkOk;
}

std::int32_t Simulator::addMemory(
    FkGrabber* handle, void* buffer, std::uint64_t size, std::uint64_t index, FkMemHead* head)
{
    const GrabberTable::Use open = use(handle);
    onIdleHead(open.grabber(), head, [&](MemoryHead& memoryHead) { memoryHead.add(buffer, size, index); });
    registeredBuffers_.fetch_add(1, std::memory_order_relaxed);
    return static_cast<std::int32_t>(index);
}

std::int32_t Simulator::deleteMemory(FkGrabber* handle, FkMemHead* head, std::uint64_t index)
{
    const GrabberTable::Use open = use(handle);
    onIdleHead(open.grabber(), head, [&](MemoryHead& memoryHead) { memoryHead.remove(index); });
    registeredBuffers_.fetch_sub(1, std::memory_order_relaxed);
    return FkOk;
}

std::int32_t Simulator::parameterIdByName(FkGrabber* handle, const char* name)
{
    if (name == nullptr)
        throw Failure(FkErrorInvalidArgument, "the parameter's name is null");
    return use(handle).grabber().parameterIdByName(name);
}

std::int32_t Simulator::setParameter(
    FkGrabber* handle, std::int32_t id, const void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    use(handle, index).grabber().setParameter(id, value, index, type);
    return FkOk;
}

std::int32_t Simulator::getParameter(
    FkGrabber* handle, std::int32_t id, void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    use(handle, index).grabber().getParameter(id, value, index, type);
    return FkOk;
}

std::int32_t Simulator::getBufferParameter(
    FkGrabber* handle, std::int32_t id, void* value, std::uint32_t dmaIndex, FkMemHead* head, std::int64_t bufferIndex)
{
    if (id != FkParamImageTimestamp)
        return getParameter(handle, id, value, dmaIndex, std::nullopt);
    if (value == nullptr)
        throw Failure(FkErrorInvalidArgument, "the value's address is null");
    const GrabberTable::Use open = use(handle, dmaIndex);
    const std::uint64_t timestamp = onChannelHead(open.grabber(), dmaIndex, head,
        [&](DmaChannel&, MemoryHead& memoryHead) { return memoryHead.blockedSlot(bufferIndex).timestamp; });
    std::memcpy(value, &timestamp, sizeof timestamp);
    return FkOk;
}

std::int32_t Simulator::parameterProperty(FkGrabber* handle, std::int32_t id, std::int32_t property,
    std::optional<std::uint32_t> index, void* buffer, std::uint32_t* size)
{
    requireAnswerBuffer(buffer, size);
    return writeAnswer(use(handle, index.value_or(0)).grabber().property(id, property, index), buffer, size);
}

std::int32_t Simulator::systemInformation(FkGrabber* handle, std::int32_t selector, std::int32_t reserved,
    std::int32_t argument, void* buffer, std::uint32_t* size)
{
    requireAnswerBuffer(buffer, size);
    requireZero(reserved, "the third argument");
    if ((selector == FkInfoTimestampFrequency || selector == FkInfoBoardText) && handle != nullptr)
        throw Failure(FkErrorInvalidArgument, "system information " + std::to_string(selector) + " takes no handle");
    if (selector != FkInfoBoardText)
        requireZero(argument, "the argument");
    switch (selector) {
    case FkInfoTimestampFrequency: {
        std::lock_guard lock(registryMutex_);
        return writeAnswer(asText(std::to_string(inventory().timestampFrequency)), buffer, size);
    }
    case FkInfoBoardText: {
        std::lock_guard lock(registryMutex_);
        const BoardEntry* board = inventory().board(argument);
        if (board == nullptr)
            throw Failure(FkErrorBoardNotAvailable, "there is no board " + std::to_string(argument));
        checkBoardFailure(EntryPoint::Fk_getSystemInformation, *board);
        return writeAnswer(asText(board->text), buffer, size);
    }
    case FkInfoAppletDllPath: {
        const GrabberTable::Use open = use(handle);
        const std::string& path = open.grabber().applet().dllPath;
        if (path.empty())
            throw Failure(FkErrorParameterNotAvailable, "the board was not opened with a DLL applet");
        return writeAnswer(asText(path), buffer, size);
    }
    default:
        throw Failure(FkErrorInvalidArgument, "system information " + std::to_string(selector) + " is unknown");
    }
}

std::int32_t Simulator::registerCallback(
    FkGrabber* handle, std::uint32_t dmaIndex, const FkApcControl* control, std::int32_t reserved)
{
    requireZero(reserved, "the fourth argument");
    if (control != nullptr)
        checkCallbackRecord(*control);
    const GrabberTable::Use open = use(handle, dmaIndex);
    DmaChannel& channel = open.grabber().dmaChannel(dmaIndex);
    std::lock_guard lock(channel.mutex());
    channel.setCallback(control != nullptr ? std::optional(*control) : std::nullopt);
    return FkOk;
}

std::int32_t Simulator::startAcquisition(
    FkGrabber* handle, std::uint32_t dmaIndex, std::int64_t pictureCount, std::int32_t mode, FkMemHead* head)
{
    if (pictureCount != FkInfinite)
        throw Failure(FkErrorInvalidArgument, "a DMA channel acquires until it is stopped (FkInfinite pictures)");
    if (mode != FkAcquireBlocking)
        throw Failure(FkErrorInvalidArgument, "the acquisition mode is FkAcquireBlocking");
    const GrabberTable::Use use = this->use(handle, dmaIndex);
    Grabber& open = use.grabber();
    std::lock_guard grabberLock(open.mutex());
    if (open.closing)
        throw Failure(FkErrorInvalidHandle, "the frame grabber is being freed");
    DmaChannel& channel = open.dmaChannel(dmaIndex);
    std::lock_guard lock(channel.mutex());
    if (channel.state() != DmaChannel::State::Idle)
        throw Failure(FkErrorAcquisitionRunning, "DMA channel " + std::to_string(dmaIndex) + " acquires already");
    MemoryHead& memoryHead = open.memoryHead(head);
    if (memoryHead.inUse)
        throw Failure(FkErrorInvalidMemory, "another DMA channel acquires into the memory head");
    if (!memoryHead.hasRegisteredBuffer())
        throw Failure(FkErrorInvalidMemory, "the memory head has no buffer");
    if (DmaChannel* previous = open.boundChannel(memoryHead); previous != nullptr && previous != &channel) {
        std::lock_guard previousLock(previous->mutex());
        if (previous->boundHead(head) != nullptr)
            previous->forgetBoundHead();
    }
    channel.start(memoryHead, head);
    return FkOk;
}

std::int32_t Simulator::stopAcquisition(
    FkGrabber* handle, std::uint32_t dmaIndex, FkMemHead* head, std::int32_t reserved)
{
    requireZero(reserved, "the fourth argument");
    refuseOnCallbackThread("Fk_stopAcquireEx");
    const GrabberTable::Use use = this->use(handle, dmaIndex);
    Grabber& open = use.grabber();
    DmaChannel& channel = open.dmaChannel(dmaIndex);
    Stopping stopping;
    {
        std::unique_lock grabberLock(open.mutex());
        std::unique_lock lock(channel.mutex());
        if (channel.state() == DmaChannel::State::Stopping) {
            // Another thread stops it: return once it has, so that no callback follows this call either.
            grabberLock.unlock();
            channel.changed().wait(lock, [&] { return channel.state() != DmaChannel::State::Stopping; });
            return FkOk;
        }
        if (channel.state() == DmaChannel::State::Idle)
            throw Failure(
                FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " does not acquire");
        if (!channel.writesInto(open.memoryHead(head)))
            throw Failure(FkErrorInvalidMemory,
                "DMA channel " + std::to_string(dmaIndex) + " acquires into another memory head");
        stopping.emplace_back(&channel, channel.beginStop());
    }
    joinStopped(open, stopping);
    return FkOk;
}

std::int64_t Simulator::bufferOfPicture(FkGrabber* handle, std::int32_t selector, std::int64_t picture,
    std::uint32_t dmaIndex, std::int32_t reserved, FkMemHead* head)
{
    if (selector != FkSelectBufferOfPicture)
        throw Failure(FkErrorInvalidArgument, "image selector " + std::to_string(selector) + " is unknown");
    requireZero(reserved, "the fifth argument");
    const GrabberTable::Use open = use(handle, dmaIndex);
    return onChannelHead(open.grabber(), dmaIndex, head, [&](DmaChannel&, MemoryHead& memoryHead) {
        const auto index = memoryHead.bufferOfPicture(picture);
        if (!index)
            throw Failure(
                FkErrorPictureNotAvailable, "picture " + std::to_string(picture) + " is in no blocked buffer");
        return static_cast<std::int64_t>(*index);
    });
}

void* Simulator::imageOfPicture(FkGrabber* handle, std::int64_t picture, std::uint32_t dmaIndex, FkMemHead* head)
{
    const GrabberTable::Use open = use(handle, dmaIndex);
    return onChannelHead(open.grabber(), dmaIndex, head, [&](DmaChannel&, MemoryHead& memoryHead) -> void* {
        const auto index = memoryHead.bufferOfPicture(picture);
        if (!index)
            throw Failure(
                FkErrorPictureNotAvailable, "picture " + std::to_string(picture) + " is in no blocked buffer");
        return memoryHead.slot(*index).address;
    });
}

std::int64_t Simulator::status(
    FkGrabber* handle, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head)
{
    requireZero(argument, "the status argument");
    const GrabberTable::Use open = use(handle, dmaIndex);
    return onChannelHead(open.grabber(), dmaIndex, head, [&](DmaChannel& channel, MemoryHead& memoryHead) {
        switch (selector) {
        case FkStatusLostImages:
            return channel.lostSinceStart();
        case FkStatusUnblockProbe:
            return static_cast<std::int64_t>(memoryHead.blockedCount());
        default:
            throw Failure(FkErrorInvalidArgument, "status " + std::to_string(selector) + " is unknown");
        }
    });
}

std::int32_t Simulator::setStatus(
    FkGrabber* handle, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head)
{
    if (selector != FkCmdUnblock)
        throw Failure(FkErrorInvalidArgument, "status command " + std::to_string(selector) + " is unknown");
    const GrabberTable::Use open = use(handle, dmaIndex);
    return onChannelHead(open.grabber(), dmaIndex, head, [&](DmaChannel& channel, MemoryHead& memoryHead) {
        if (argument < 1)
            throw Failure(FkErrorInvalidMemory, "FkCmdUnblock takes the buffer index + 1");
        memoryHead.unblock(static_cast<std::uint64_t>(argument - 1));
        channel.countUnblock();
        return FkOk;
    });
}

std::int32_t Simulator::lastErrorNumber(FkGrabber* handle)
{
    if (handle == nullptr) {
        std::lock_guard lock(errorsMutex_);
        return nullError_.code;
    }
    const GrabberTable::Use open = use(handle);
    std::lock_guard lock(open.grabber().mutex());
    return open.grabber().lastError.code;
}

const char* Simulator::lastErrorDescription(FkGrabber* handle)
{
    std::string text;
    if (handle != nullptr) {
        const GrabberTable::Use open = use(handle);
        std::lock_guard lock(open.grabber().mutex());
        text = open.grabber().lastError.text;
    }
    std::lock_guard lock(errorsMutex_);
    std::string& description = descriptions_[std::this_thread::get_id()];
    description = handle != nullptr ? std::move(text) : nullError_.text;
    return description.c_str();
}

std::int32_t Simulator::deliverPictures(FkGrabber* handle, std::uint32_t dmaIndex, std::int32_t count)
{
    if (count < 0)
        throw Failure(FkErrorInvalidArgument, "the number of pictures is not negative");
    refuseOnCallbackThread("fk5sim_deliverPictures");
    if (count == 0)
        return 0;
    const GrabberTable::Use open = use(handle, dmaIndex);
    DmaChannel& channel = open.grabber().dmaChannel(dmaIndex);
    std::unique_lock lock(channel.mutex());
    if (channel.state() != DmaChannel::State::Running)
        throw Failure(FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " does not acquire");
    const std::shared_ptr<DeliveryRequest> request = channel.requestDelivery(count);
    channel.changed().wait(lock, [&] { return request->finished; });
    if (request->aborted)
        throw Failure(FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " stopped meanwhile");
    if (request->oversized)
        throw Failure(FkErrorInvalidMemory, "a picture did not fit its buffer and was not written");
    return request->landed;
}

void Simulator::setFreeRun(bool enabled)
{
    shared_.freeRun.store(enabled, std::memory_order_relaxed);
    std::lock_guard lock(registryMutex_);
    grabbers_.forEach([](Grabber& grabber) {
        for (auto& [id, channel] : grabber.dmaChannels()) {
            // Under the channel's mutex, so that a callback thread between its look at free-run
            // and its wait does not miss the change.
            std::lock_guard channelLock(channel.mutex());
            channel.wake();
        }
    });
}

std::int64_t Simulator::counter(std::int32_t counter, FkGrabber* handle, std::uint32_t dmaIndex)
{
    const auto ofChannel = [&](auto&& read) {
        const GrabberTable::Use open = use(handle, dmaIndex);
        DmaChannel& channel = open.grabber().dmaChannel(dmaIndex);
        std::lock_guard lock(channel.mutex());
        return static_cast<std::int64_t>(read(channel));
    };
    const auto countChannels = [&](auto&& test) {
        if (handle != nullptr)
            return ofChannel([&](const DmaChannel& channel) { return test(channel) ? 1 : 0; });
        std::lock_guard lock(registryMutex_);
        std::int64_t sum = 0;
        grabbers_.forEach([&](Grabber& grabber) {
            for (auto& [id, channel] : grabber.dmaChannels()) {
                std::lock_guard channelLock(channel.mutex());
                sum += test(channel) ? 1 : 0;
            }
        });
        return sum;
    };
    const auto channelCounter = [&](std::int64_t ChannelCounters::*field) {
        if (handle != nullptr)
            return ofChannel([&](const DmaChannel& channel) { return channel.counters().*field; });
        std::lock_guard lock(registryMutex_);
        return totals().*field;
    };
    switch (counter) {
    case Fk5simCounterUnblocks:
        return channelCounter(&ChannelCounters::unblocks);
    case Fk5simCounterLostPictures:
        return channelCounter(&ChannelCounters::lostPictures);
    case Fk5simCounterDeliveredPictures:
        return channelCounter(&ChannelCounters::deliveredPictures);
    case Fk5simCounterCallbacks:
        return channelCounter(&ChannelCounters::callbacks);
    case Fk5simCounterOversizedPictures:
        return channelCounter(&ChannelCounters::oversizedPictures);
    case Fk5simCounterRegisteredCallbacks:
        return countChannels([](const DmaChannel& channel) { return channel.callback().has_value(); });
    case Fk5simCounterGeneratorThreads:
        return countChannels([](const DmaChannel& channel) { return channel.threadAlive(); });
    case Fk5simCounterOpenGrabbers: {
        std::lock_guard lock(registryMutex_);
        return static_cast<std::int64_t>(grabbers_.size());
    }
    case Fk5simCounterOpenMemoryHeads:
        return openMemoryHeads_.load(std::memory_order_relaxed);
    case Fk5simCounterRegisteredBuffers:
        return registeredBuffers_.load(std::memory_order_relaxed);
    case Fk5simCounterLibraryInits: {
        std::lock_guard lock(registryMutex_);
        return libraryInits_;
    }
    case Fk5simCounterLibraryFrees: {
        std::lock_guard lock(registryMutex_);
        return libraryFrees_;
    }
    default:
        throw Failure(FkErrorInvalidArgument, "counter " + std::to_string(counter) + " is unknown");
    }
}

std::int32_t Simulator::boardIndexOf(FkGrabber* handle) { return use(handle).grabber().board().index; }

FkGrabber* Simulator::openGrabberOf(std::int32_t boardIndex)
{
    std::lock_guard lock(registryMutex_);
    return grabbers_.handleOf(boardIndex);
}

} // namespace fk5
