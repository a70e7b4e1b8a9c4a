#include "Simulator.h"

#include "BoardTypes.h"
#include "InventoryLocation.h"
#include "framekit5/fk5sim.h"

#include <cstdio>
#include <cstring>

namespace fk5 {

namespace {

constexpr std::uint64_t kMostBuffers = 1 << 16;
constexpr std::uint32_t kBoardNameForm = 1;
constexpr std::uintptr_t kTokenStep = 0x10;

std::string asText(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// Copies an answer into the caller's buffer of *size bytes and sets *size to the bytes written.
std::int32_t writeAnswer(const std::string& bytes, void* buffer, std::uint32_t* size)
{
    if (bytes.size() > *size) {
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

void requireAnswerBuffer(const void* buffer, const std::uint32_t* size)
{
    if (buffer == nullptr || size == nullptr)
        throw Failure(FkErrorInvalidArgument, "the answer needs a buffer and its size");
}

void requireZero(std::int64_t reserved, const char* what)
{
    if (reserved != 0)
        throw Failure(FkErrorInvalidArgument, std::string(what) + " is 0");
}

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
    static Simulator simulator;
    return simulator;
}

Simulator::~Simulator()
{
#if defined(_WIN32)
    // A DLL's static objects go after the system has ended every other thread of the process,
    // perhaps inside the mutex or waiting on a channel's condition variable, whose destruction
    // would then not return: the boards are left to the ending process.
    for (auto& [token, grabber] : grabbers_) {
        for (auto& [id, channel] : grabber->dmaChannels())
            if (channel.state() == DmaChannel::State::Running)
                channel.beginStop().detach();
        static_cast<void>(grabber.release());
    }
#else
    std::unique_lock lock(shared_.mutex);
    std::map<DmaChannel*, std::thread> stopping;
    for (auto& [token, grabber] : grabbers_)
        for (auto& [id, channel] : grabber->dmaChannels())
            if (channel.state() == DmaChannel::State::Running)
                stopping.emplace(&channel, channel.beginStop());
    joinStopped(lock, stopping);
#endif
}

void Simulator::refuseOnCallbackThread(const char* what) const
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto& [token, grabber] : grabbers_)
        for (const auto& [id, channel] : grabber->dmaChannels())
            if (channel.isCallbackThread(caller))
                throw Failure(FkErrorCallbackThread,
                    std::string(what) + " waits for callback threads and is refused on one of them");
}

void Simulator::joinStopped(std::unique_lock<std::mutex>& lock, std::map<DmaChannel*, std::thread>& stopping)
{
    lock.unlock();
    for (auto& [channel, thread] : stopping)
        thread.join();
    lock.lock();
    for (auto& [channel, thread] : stopping)
        channel->finishStop();
    shared_.stateChanged.notify_all();
}

std::uintptr_t Simulator::nextToken() { return lastToken_ += kTokenStep; }

Grabber* Simulator::findGrabber(FkGrabber* handle)
{
    const auto found = grabbers_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found != grabbers_.end() ? found->second.get() : nullptr;
}

Grabber& Simulator::grabber(FkGrabber* handle)
{
    Grabber* found = findGrabber(handle);
    if (found == nullptr)
        throw Failure(FkErrorInvalidHandle, "the frame-grabber handle is not open");
    return *found;
}

MemoryHead& Simulator::channelHead(Grabber& grabber, std::uint32_t dmaIndex, FkMemHead* head)
{
    grabber.dmaChannel(dmaIndex);
    MemoryHead& memoryHead = grabber.memoryHead(head);
    if (memoryHead.boundDma && *memoryHead.boundDma != dmaIndex)
        throw Failure(
            FkErrorInvalidMemory, "the memory head belongs to DMA channel " + std::to_string(*memoryHead.boundDma));
    return memoryHead;
}

void Simulator::readInventory()
{
    const std::string path = inventory::inventoryPath();
    try {
        inventory_ = fk5::readInventory(path);
        inventoryFailureShown_.clear();
    } catch (const Failure& failure) {
        inventory_ = Inventory{path, Inventory{}.timestampFrequency, {}};
        if (failure.text != inventoryFailureShown_)
            std::fprintf(stderr, "framekit5: %s\n", failure.text.c_str());
        inventoryFailureShown_ = failure.text;
        throw;
    }
    shared_.timestampFrequency = inventory_->timestampFrequency;
}

const Inventory& Simulator::inventory()
{
    if (!inventory_) {
        try {
            readInventory();
        } catch (const Failure& failure) {
            nullError_ = LastError{failure.code, failure.text};
        }
    }
    return *inventory_;
}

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
    if (grabber == nullptr)
        return;
    std::lock_guard lock(shared_.mutex);
    if (const Grabber* open = findGrabber(grabber))
        checkBoardFailure(entry, open->board());
}

void Simulator::recordFailure(FkGrabber* grabber, const Failure& failure)
{
    std::lock_guard lock(shared_.mutex);
    Grabber* open = findGrabber(grabber);
    (open != nullptr ? open->lastError : nullError_) = LastError{failure.code, failure.text};
}

std::int32_t Simulator::initLibraries()
{
    std::lock_guard lock(shared_.mutex);
    if (grabbers_.empty())
        readInventory();
    return FkOk;
}

std::int32_t Simulator::boardType(std::int32_t boardIndex)
{
    std::lock_guard lock(shared_.mutex);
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
    std::lock_guard lock(shared_.mutex);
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
    std::lock_guard lock(shared_.mutex);
    const BoardEntry* board = inventory().board(boardIndex);
    if (board == nullptr)
        throw Failure(FkErrorBoardNotAvailable, "there is no board " + std::to_string(boardIndex));
    checkBoardFailure(entry, *board);
    for (const auto& [token, open] : grabbers_)
        if (open->board().index == boardIndex)
            throw Failure(FkErrorBoardNotAvailable, "board " + std::to_string(boardIndex) + " is open already");
    AppletFile applet = AppletFile::open(path, kind);
    const std::uintptr_t token = nextToken();
    grabbers_.emplace(token, std::make_unique<Grabber>(*board, std::move(applet), shared_));
    return reinterpret_cast<FkGrabber*>(token);
}

std::int32_t Simulator::freeGrabber(FkGrabber* handle)
{
    std::unique_lock lock(shared_.mutex);
    refuseOnCallbackThread("Fk_FreeGrabber");
    Grabber& closing = grabber(handle);
    if (closing.closing)
        throw Failure(FkErrorInvalidHandle, "the frame grabber is being freed");
    closing.closing = true;
    std::map<DmaChannel*, std::thread> stopping;
    for (auto& [id, channel] : closing.dmaChannels())
        if (channel.state() == DmaChannel::State::Running)
            stopping.emplace(&channel, channel.beginStop());
    joinStopped(lock, stopping);
    // A concurrent Fk_stopAcquireEx may still be joining a channel of this board.
    shared_.stateChanged.wait(lock, [&] {
        for (auto& [id, channel] : closing.dmaChannels())
            if (channel.state() != DmaChannel::State::Idle)
                return false;
        return true;
    });
    auto node = grabbers_.extract(reinterpret_cast<std::uintptr_t>(handle));
    lock.unlock();
    return FkOk; // the board (and a DLL applet's library) goes with `node`, outside the lock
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
    std::lock_guard lock(shared_.mutex);
    Grabber& open = grabber(handle);
    return open.addMemoryHead(nextToken(), bufferCount, bufferCount == 0 ? 0 : totalSize / bufferCount);
}

std::int32_t Simulator::freeMemoryHead(FkGrabber* handle, FkMemHead* head)
{
    std::lock_guard lock(shared_.mutex);
    grabber(handle).removeMemoryHead(head);
    return FkOk;
}

std::int32_t Simulator::addMemory(
    FkGrabber* handle, void* buffer, std::uint64_t size, std::uint64_t index, FkMemHead* head)
{
    std::lock_guard lock(shared_.mutex);
    MemoryHead& memoryHead = grabber(handle).memoryHead(head);
    if (memoryHead.inUse)
        throw Failure(FkErrorAcquisitionRunning, "a DMA channel acquires into the memory head");
    memoryHead.add(buffer, size, index);
    return static_cast<std::int32_t>(index);
}

std::int32_t Simulator::deleteMemory(FkGrabber* handle, FkMemHead* head, std::uint64_t index)
{
    std::lock_guard lock(shared_.mutex);
    MemoryHead& memoryHead = grabber(handle).memoryHead(head);
    if (memoryHead.inUse)
        throw Failure(FkErrorAcquisitionRunning, "a DMA channel acquires into the memory head");
    memoryHead.remove(index);
    return FkOk;
}

std::int32_t Simulator::parameterIdByName(FkGrabber* handle, const char* name)
{
    if (name == nullptr)
        throw Failure(FkErrorInvalidArgument, "the parameter's name is null");
    std::lock_guard lock(shared_.mutex);
    return grabber(handle).parameterIdByName(name);
}

std::int32_t Simulator::setParameter(
    FkGrabber* handle, std::int32_t id, const void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    std::lock_guard lock(shared_.mutex);
    grabber(handle).setParameter(id, value, index, type);
    return FkOk;
}

std::int32_t Simulator::getParameter(
    FkGrabber* handle, std::int32_t id, void* value, std::uint32_t index, std::optional<std::int32_t> type)
{
    std::lock_guard lock(shared_.mutex);
    grabber(handle).getParameter(id, value, index, type);
    return FkOk;
}

std::int32_t Simulator::getBufferParameter(
    FkGrabber* handle, std::int32_t id, void* value, std::uint32_t dmaIndex, FkMemHead* head, std::int64_t bufferIndex)
{
    if (id != FkParamImageTimestamp)
        return getParameter(handle, id, value, dmaIndex, std::nullopt);
    if (value == nullptr)
        throw Failure(FkErrorInvalidArgument, "the value's address is null");
    std::lock_guard lock(shared_.mutex);
    const std::uint64_t timestamp = channelHead(grabber(handle), dmaIndex, head).blockedSlot(bufferIndex).timestamp;
    std::memcpy(value, &timestamp, sizeof timestamp);
    return FkOk;
}

std::int32_t Simulator::parameterProperty(FkGrabber* handle, std::int32_t id, std::int32_t property,
    std::optional<std::uint32_t> index, void* buffer, std::uint32_t* size)
{
    requireAnswerBuffer(buffer, size);
    std::lock_guard lock(shared_.mutex);
    return writeAnswer(grabber(handle).property(id, property, index), buffer, size);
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
    std::lock_guard lock(shared_.mutex);
    switch (selector) {
    case FkInfoTimestampFrequency:
        return writeAnswer(asText(std::to_string(inventory().timestampFrequency)), buffer, size);
    case FkInfoBoardText: {
        const BoardEntry* board = inventory().board(argument);
        if (board == nullptr)
            throw Failure(FkErrorBoardNotAvailable, "there is no board " + std::to_string(argument));
        checkBoardFailure(EntryPoint::Fk_getSystemInformation, *board);
        return writeAnswer(asText(board->text), buffer, size);
    }
    case FkInfoAppletDllPath: {
        const std::string& path = grabber(handle).applet().dllPath;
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
    std::lock_guard lock(shared_.mutex);
    grabber(handle).dmaChannel(dmaIndex).setCallback(control != nullptr ? std::optional(*control) : std::nullopt);
    return FkOk;
}

std::int32_t Simulator::startAcquisition(
    FkGrabber* handle, std::uint32_t dmaIndex, std::int64_t pictureCount, std::int32_t mode, FkMemHead* head)
{
    if (pictureCount != FkInfinite)
        throw Failure(FkErrorInvalidArgument, "a DMA channel acquires until it is stopped (FkInfinite pictures)");
    if (mode != FkAcquireBlocking)
        throw Failure(FkErrorInvalidArgument, "the acquisition mode is FkAcquireBlocking");
    std::lock_guard lock(shared_.mutex);
    Grabber& open = grabber(handle);
    if (open.closing)
        throw Failure(FkErrorInvalidHandle, "the frame grabber is being freed");
    DmaChannel& channel = open.dmaChannel(dmaIndex);
    if (channel.state() != DmaChannel::State::Idle)
        throw Failure(FkErrorAcquisitionRunning, "DMA channel " + std::to_string(dmaIndex) + " acquires already");
    MemoryHead& memoryHead = open.memoryHead(head);
    if (memoryHead.inUse)
        throw Failure(FkErrorInvalidMemory, "another DMA channel acquires into the memory head");
    if (!memoryHead.hasRegisteredBuffer())
        throw Failure(FkErrorInvalidMemory, "the memory head has no buffer");
    channel.start(memoryHead);
    return FkOk;
}

std::int32_t Simulator::stopAcquisition(
    FkGrabber* handle, std::uint32_t dmaIndex, FkMemHead* head, std::int32_t reserved)
{
    requireZero(reserved, "the fourth argument");
    std::unique_lock lock(shared_.mutex);
    refuseOnCallbackThread("Fk_stopAcquireEx");
    DmaChannel& channel = grabber(handle).dmaChannel(dmaIndex);
    if (channel.state() == DmaChannel::State::Stopping) {
        // Another thread stops it: return once it has, so that no callback follows this call either.
        shared_.stateChanged.wait(lock, [&] {
            Grabber* open = findGrabber(handle);
            return open == nullptr || open->dmaChannel(dmaIndex).state() != DmaChannel::State::Stopping;
        });
        return FkOk;
    }
    if (channel.state() == DmaChannel::State::Idle)
        throw Failure(FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " does not acquire");
    if (!channel.writesInto(grabber(handle).memoryHead(head)))
        throw Failure(
            FkErrorInvalidMemory, "DMA channel " + std::to_string(dmaIndex) + " acquires into another memory head");
    std::map<DmaChannel*, std::thread> stopping;
    stopping.emplace(&channel, channel.beginStop());
    joinStopped(lock, stopping);
    return FkOk;
}

std::int64_t Simulator::bufferOfPicture(FkGrabber* handle, std::int32_t selector, std::int64_t picture,
    std::uint32_t dmaIndex, std::int32_t reserved, FkMemHead* head)
{
    if (selector != FkSelectBufferOfPicture)
        throw Failure(FkErrorInvalidArgument, "image selector " + std::to_string(selector) + " is unknown");
    requireZero(reserved, "the fifth argument");
    std::lock_guard lock(shared_.mutex);
    const auto index = channelHead(grabber(handle), dmaIndex, head).bufferOfPicture(picture);
    if (!index)
        throw Failure(FkErrorPictureNotAvailable, "picture " + std::to_string(picture) + " is in no blocked buffer");
    return static_cast<std::int64_t>(*index);
}

void* Simulator::imageOfPicture(FkGrabber* handle, std::int64_t picture, std::uint32_t dmaIndex, FkMemHead* head)
{
    std::lock_guard lock(shared_.mutex);
    const MemoryHead& memoryHead = channelHead(grabber(handle), dmaIndex, head);
    const auto index = memoryHead.bufferOfPicture(picture);
    if (!index)
        throw Failure(FkErrorPictureNotAvailable, "picture " + std::to_string(picture) + " is in no blocked buffer");
    return memoryHead.slot(*index).address;
}

std::int64_t Simulator::status(
    FkGrabber* handle, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head)
{
    requireZero(argument, "the status argument");
    std::lock_guard lock(shared_.mutex);
    Grabber& open = grabber(handle);
    const MemoryHead& memoryHead = channelHead(open, dmaIndex, head);
    switch (selector) {
    case FkStatusLostImages:
        return open.dmaChannel(dmaIndex).lostSinceStart();
    case FkStatusUnblockProbe:
        return static_cast<std::int64_t>(memoryHead.blockedCount());
    default:
        throw Failure(FkErrorInvalidArgument, "status " + std::to_string(selector) + " is unknown");
    }
}

std::int32_t Simulator::setStatus(
    FkGrabber* handle, std::int32_t selector, std::int64_t argument, std::uint32_t dmaIndex, FkMemHead* head)
{
    if (selector != FkCmdUnblock)
        throw Failure(FkErrorInvalidArgument, "status command " + std::to_string(selector) + " is unknown");
    std::lock_guard lock(shared_.mutex);
    Grabber& open = grabber(handle);
    MemoryHead& memoryHead = channelHead(open, dmaIndex, head);
    if (argument < 1)
        throw Failure(FkErrorInvalidMemory, "FkCmdUnblock takes the buffer index + 1");
    memoryHead.unblock(static_cast<std::uint64_t>(argument - 1));
    open.dmaChannel(dmaIndex).countUnblock();
    return FkOk;
}

std::int32_t Simulator::lastErrorNumber(FkGrabber* handle)
{
    std::lock_guard lock(shared_.mutex);
    return (handle != nullptr ? grabber(handle).lastError : nullError_).code;
}

const char* Simulator::lastErrorDescription(FkGrabber* handle)
{
    std::lock_guard lock(shared_.mutex);
    std::string& description = descriptions_[std::this_thread::get_id()];
    description = (handle != nullptr ? grabber(handle).lastError : nullError_).text;
    return description.c_str();
}

std::int32_t Simulator::deliverPictures(FkGrabber* handle, std::uint32_t dmaIndex, std::int32_t count)
{
    if (count < 0)
        throw Failure(FkErrorInvalidArgument, "the number of pictures is not negative");
    std::unique_lock lock(shared_.mutex);
    refuseOnCallbackThread("fk5sim_deliverPictures");
    if (count == 0)
        return 0;
    DmaChannel& channel = grabber(handle).dmaChannel(dmaIndex);
    if (channel.state() != DmaChannel::State::Running)
        throw Failure(FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " does not acquire");
    const std::shared_ptr<DeliveryRequest> request = channel.requestDelivery(count);
    shared_.stateChanged.wait(lock, [&] { return request->finished; });
    if (request->aborted)
        throw Failure(FkErrorAcquisitionNotRunning, "DMA channel " + std::to_string(dmaIndex) + " stopped meanwhile");
    if (request->oversized)
        throw Failure(FkErrorInvalidMemory, "a picture did not fit its buffer and was not written");
    return request->landed;
}

void Simulator::setFreeRun(bool enabled)
{
    std::lock_guard lock(shared_.mutex);
    shared_.freeRun = enabled;
    for (auto& [token, grabber] : grabbers_)
        for (auto& [id, channel] : grabber->dmaChannels())
            channel.wake();
}

std::int64_t Simulator::counter(std::int32_t counter, FkGrabber* handle, std::uint32_t dmaIndex)
{
    std::lock_guard lock(shared_.mutex);
    const auto countChannels = [&](auto&& test) {
        if (handle != nullptr)
            return static_cast<std::int64_t>(test(grabber(handle).dmaChannel(dmaIndex)));
        std::int64_t sum = 0;
        for (auto& [token, grabber] : grabbers_)
            for (auto& [id, channel] : grabber->dmaChannels())
                sum += test(channel) ? 1 : 0;
        return sum;
    };
    const auto channelCounter = [&](std::int64_t ChannelCounters::*field) {
        return handle != nullptr ? grabber(handle).dmaChannel(dmaIndex).counters().*field : shared_.totals.*field;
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
    case Fk5simCounterOpenGrabbers:
        return static_cast<std::int64_t>(grabbers_.size());
    default:
        throw Failure(FkErrorInvalidArgument, "counter " + std::to_string(counter) + " is unknown");
    }
}

std::int32_t Simulator::boardIndexOf(FkGrabber* handle)
{
    std::lock_guard lock(shared_.mutex);
    return grabber(handle).board().index;
}

FkGrabber* Simulator::openGrabberOf(std::int32_t boardIndex)
{
    std::lock_guard lock(shared_.mutex);
    for (const auto& [token, grabber] : grabbers_)
        if (grabber->board().index == boardIndex)
            return reinterpret_cast<FkGrabber*>(token);
    return nullptr;
}

} // namespace fk5
