#include "adapter/Exports.h"

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/BufferLoan.h"
#include "acquisition/Pending.h"
#include "adapter/ChannelRegistry.h"
#include "adapter/ExportLock.h"
#include "adapter/LibraryTearDown.h"
#include "adapter/LogWrap.h"
#include "features/FeatureContainer.h"
#include "features/HostTextBuffer.h"
#include "features/XAVException.h"
#include "framekit/AppletProcess.h"
#include "framekit/BoardWrapper.h"
#include "framekit/Buffer.h"
#include "framekit/DmaPort.h"
#include "logging/LogSite.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using quor::templates::platform::ExclusiveLockHold;
using quor::templates::platform::SharedLockHold;

using quor::tools::logging::Logger;

constexpr char kSource[] = "QuorTalvekAdapter";
// Both values go out through acqResult, but with different return codes: a pending call returns 0
// with 0x1000, a failed one returns 1 with 0x2000. Success returns 0 and leaves the 0 that
// checkAcqResult wrote.
constexpr std::uint32_t kAcqPending = 0x1000;
constexpr std::uint32_t kAcqFailed = 0x2000;

/// The exports' logger while the holder is set, else null: then nothing is logged.
Logger* exportLogger() REQUIRES_SHARED(exportLock())
{
    // A holder without a logger also gives null, so callers need only one test.
    LogWrap* holder = exportLogHolder();
    return holder != nullptr ? holder->getLogger() : nullptr;
}

/// The frame of every export: traces around the work, the errstr check first, and every failure
/// turned into the result, the error text and, for the image exports, `acqResult`.
template <typename Work>
std::int32_t framed(const char* name, char* errstr, std::uint32_t* acqResult, Work&& work) REQUIRES_SHARED(exportLock())
{
    if (Logger* logger = exportLogger())
        quor::tools::logging::logTrace(*logger, kSource, __LINE__, "Enter ", name);
    std::int32_t result = 0;
    try {
        // Thrown inside the try, so a null errstr takes the normal failure path: the text is
        // logged, the copy is skipped and the result is 1.
        if (errstr == nullptr)
            throw XAVException("errstr is an invalid pointer.");
        work();
    } catch (const Pending& pending) {
        // The result stays 0 and errstr is left untouched, so the host learns of a pending call
        // from acqResult alone.
        if (acqResult != nullptr)
            *acqResult = kAcqPending;
        if (Logger* logger = exportLogger())
            quor::tools::logging::logError(
                *logger, quor::tools::logging::kErrorLevel, name, " panding: ", pending.what());
    } catch (const std::exception& failure) {
        if (acqResult != nullptr)
            *acqResult = kAcqFailed;
        // The null check is needed because the missing errstr itself may be the failure that led
        // here.
        if (errstr != nullptr)
            copyToBuffer(errstr, failure.what());
        if (Logger* logger = exportLogger())
            quor::tools::logging::logError(
                *logger, quor::tools::logging::kErrorLevel, name, " exception: ", failure.what());
        result = 1;
    }
    if (Logger* logger = exportLogger())
        quor::tools::logging::logTrace(*logger, kSource, __LINE__, "Leave ", name, ": ", result);
    return result;
}

/// framed under the exports' lock held shared.
template <typename Work>
std::int32_t sharedFramed(const char* name, char* errstr, std::uint32_t* acqResult, Work&& work)
{
    const SharedLockHold shared(exportLock());
    return framed(name, errstr, acqResult, std::forward<Work>(work));
}

/// A link locked for the rest of the call; an expired one is a failure, not a null.
template <typename Object> std::shared_ptr<Object> lockLink(const std::weak_ptr<Object>& link, const char* what)
{
    // Locking once and testing the result leaves no gap in which the object could go. With "DMA
    // port" as `what`, the text reads "The channel's DMA port is no longer available".
    std::shared_ptr<Object> object = link.lock();
    if (!object)
        throw XAVException(std::string("The channel's ") + what + " is no longer available");
    return object;
}

// An unknown handle fails in find with "Invalid channelID". When no registry exists, instance()
// makes an empty one, which is why openChannel asks whether the registry is loaded and not merely
// whether it exists.
std::shared_ptr<VideoChannel> findChannel(std::uint64_t handle)
{
    return lockLink(ChannelRegistry::instance().find(handle), "channel");
}

// Runs first in the image exports, so that later code has only pending and failure left to report.
// A null pointer is still reported through errstr and the return code, as framed skips the write.
void checkAcqResult(std::uint32_t* acqResult)
{
    if (acqResult == nullptr)
        throw XAVException("acqResult is an invalid Pointer");
    *acqResult = 0;
}

// Goes through uintptr_t and widens to 64 bits, so a slot of the record has the same size whatever
// the pointer width.
template <typename Function> std::uint64_t address(Function* function)
{
    return reinterpret_cast<std::uintptr_t>(function);
}

// The host's own recordSize decides how much is written, so it must be set before the call.
void fillChannelRecord(VideoChannelRecord& record, const VideoChannel& channel)
{
    record.isFailed = channel.isValid() ? 0 : 1;
    record.setupCommonParams = address(&SetupCommonParams);
    record.getImageAttributes = address(&GetImageAttributes);
    record.getImage = address(&GetImage);
    record.startAcquisition = address(&StartAcquisition);
    record.stopAcquisition = address(&StopAcquisition);
    record.executeCommand = address(&ExecuteCommand);
    record.readValue = address(&ReadValue);
    record.writeValue = address(&WriteValue);
    // A record no larger than the limit does not have the five slots below; writing them would run
    // past the host's memory. A size equal to the limit counts as without them.
    if (record.recordSize > kRecordSizeWithoutFeatureSlots) {
        record.getFeatureName = address(&GetFeatureName);
        record.getFeatureType = address(&GetFeatureType);
        record.getValidEnum = address(&GetValidEnum);
        record.getFeatureAttr = address(&GetFeatureAttr);
        record.releaseVideoChannel = address(&ReleaseVideoChannel);
    }
    // A placeholder gets 0 by 0 here; asking it for a port would turn the opening of a failed
    // board's channel into an error.
    if (channel.isValid()) {
        record.width = lockLink(channel.getDmaPort(), "DMA port")->getWidth();
        record.height = lockLink(channel.getDmaPort(), "DMA port")->getHeight();
    } else {
        record.width = 0;
        record.height = 0;
    }
    copyToBuffer(record.channelName, channel.getName());
    // The board of an "Invalid Board " placeholder is gone: it has no text.
    const std::shared_ptr<BoardWrapper> board = channel.getBoard().lock();
    copyToBuffer(record.boardText, board ? board->getSystemInformationText() : std::string());
}

// The geometry comes from the port as it is now, but the time stamp from the lent buffer. Width
// and height are written to each of their duplicate fields.
void fillImageAttributes(
    tsXAV_ImageAttributes& attributes, const DmaPort& port, const AcquisitionEngine& engine, const Buffer& current)
{
    attributes.width = port.getWidth();
    attributes.height = port.getHeight();
    attributes.width2 = port.getWidth();
    const bool planar = engine.isPlanar();
    // The port's format alone is not enough: the host's format code also depends on whether the
    // engine delivers planes.
    attributes.pixelFormat = toHostPixelFormat(port.getFormat(), planar);
    attributes.width3 = port.getWidth();
    attributes.height2 = port.getHeight();
    // Offsets that cannot be read do not fail the call. Both become 0, even if only the second
    // read threw, so the pair never mixes a real value with a default.
    try {
        attributes.xOffset = port.getXOffset();
        attributes.yOffset = port.getYOffset();
    } catch (const std::exception&) {
        attributes.xOffset = 0;
        attributes.yOffset = 0;
    }
    attributes.xOffset2 = attributes.xOffset;
    attributes.yOffset2 = attributes.yOffset;
    // As with the channel record, the field is written only if the host's size says that it is
    // there.
    if (attributes.recordSize > kAttributesSizeWithoutTimestamp)
        attributes.timestamp = current.timestamp();
}

/// Whether the channels and the log holder are made, so that opening a channel needs the exports'
/// lock only shared.
bool isBuilt() REQUIRES_SHARED(exportLock())
{
    // The order matters: instance() would create a registry, so exists() has to be asked first.
    return exportLogHolder() != nullptr && ChannelRegistry::exists() && ChannelRegistry::instance().isLoaded();
}

/// GetVideoChannel once the log holder exists.
std::int32_t openChannel(char* errstr, std::uint32_t index, VideoChannelRecord* record) REQUIRES_SHARED(exportLock())
{
    // Uses framed and not sharedFramed because the caller already holds the exports' lock, shared
    // or exclusive.
    return framed("GetVideoChannel", errstr, nullptr, [&] {
        if (record == nullptr)
            throw std::runtime_error("Video channel pointer is invalid");
        ChannelRegistry& registry = ChannelRegistry::instance();
        // A registry that an export with a stale handle left empty is loaded here too; one whose
        // load failed keeps its placeholders until the tear-down.
        if (!registry.isLoaded())
            registry.load();
        // The detour through a signed 32-bit value makes large numbers negative: 4294967295
        // becomes -1, which the registry refuses with "index is not valid".
        const std::int64_t position = static_cast<std::int32_t>(index);
        const std::shared_ptr<VideoChannel> channel = lockLink(registry.channelAt(position), "channel");
        // Ids start at 1 and follow creation order, so position 0 yields handle 1.
        const std::uint64_t id = registry.idAt(position);
        // Written before the open: for a channel that is already open, the call fails with "Handle
        // already exists", yet the record holds the handle. The remaining fields are then left as
        // they were.
        record->handle = id;
        registry.open(id);
        fillChannelRecord(*record, *channel);
    });
}

} // namespace

extern "C" {

std::int32_t GetVideoChannel(char* errstr, std::uint32_t index, VideoChannelRecord* record)
{
    // Building the channels and the log holder needs the lock exclusively; opening one does not.
    {
        const SharedLockHold shared(exportLock());
        if (isBuilt())
            return openChannel(errstr, index, record);
    }
    const ExclusiveLockHold exclusive(exportLock());
    if (exportLogHolder() == nullptr)
        exportLogHolder() = new LogWrap;
    return openChannel(errstr, index, record);
}

// Width and height must be accepted, or the call fails before any reallocation; a refused offset
// is only logged.
std::int32_t SetupCommonParams(char* errstr, std::uint64_t handle, tsXAV_CommonParams* params)
{
    return sharedFramed("SetupCommonParams", errstr, nullptr, [&] {
        if (params == nullptr)
            throw XAVException("tsXAV_CommonParams is an invalid pointer");
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        const std::shared_ptr<DmaPort> port = lockLink(channel->getDmaPort(), "DMA port");
        const std::shared_ptr<AppletProcess> process = lockLink(channel->getAppletProcess(), "applet process");
        // Covers the whole sequence from the first setter to the reallocation, so no start through
        // another channel of the process can fall between them.
        const ProcessLockHold held(channel->processLock());
        port->setWidth(params->width);
        port->setHeight(params->height);
        // The offsets are tried in order, so a refused x offset means that the y offset is not set
        // either.
        try {
            port->setXOffset(params->xOffset);
            port->setYOffset(params->yOffset);
        } catch (const std::exception& failure) {
            if (Logger* logger = exportLogger())
                quor::tools::logging::logError(
                    *logger, quor::tools::logging::kFailureLevel, "Cannot set image offset: ", failure.what());
        }
        // Comes last because the buffers have to match the geometry just set. It runs even when
        // the offsets were refused.
        process->reallocateBuffers();
    });
}

std::int32_t ReleaseVideoChannel(char* errstr, std::uint64_t handle)
{
    const std::int32_t result = sharedFramed("ReleaseVideoChannel", errstr, nullptr, [&] {
        ChannelRegistry& registry = ChannelRegistry::instance();
        // Called only for its exception: release ignores an unknown handle, so without this line
        // releasing a handle twice would report success.
        registry.find(handle);
        registry.release(handle);
    });
    // Must stay outside the frame: the tear-down takes the exports' lock exclusively, and this
    // thread would wait for its own shared hold. It is reached after a failed release too.
    releaseLibraryIfIdle();
    return result;
}

std::int32_t GetImage(char* errstr, std::uint64_t handle, void* destination, std::uint32_t* acqResult)
{
    return sharedFramed("GetImage", errstr, acqResult, [&] {
        checkAcqResult(acqResult);
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        // The engine refuses a picture of another geometry than the present one, which the host
        // allocates for.
        lockLink(channel->getAcquisitionEngine(), "acquisition engine")->getImage(destination);
    });
}

std::int32_t WaitForIntegration(char* errstr, std::uint64_t handle, std::uint32_t* acqResult)
{
    return sharedFramed("WaitForIntegration", errstr, acqResult, [&] {
        checkAcqResult(acqResult);
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        const std::shared_ptr<DmaPort> port = lockLink(channel->getDmaPort(), "DMA port");
        // Checked before waiting, so a call made while the port is stopped fails at once with
        // 0x2000.
        if (!port->isAcquiring())
            throw XAVException("Acquisition is not running");
        lockLink(channel->getAcquisitionEngine(), "acquisition engine")->waitForIntegration();
    });
}

std::int32_t GetImageAttributes(
    char* errstr, std::uint64_t handle, tsXAV_ImageAttributes* attributes, std::uint32_t* acqResult)
{
    return sharedFramed("GetImageAttributes", errstr, acqResult, [&] {
        checkAcqResult(acqResult);
        // Follows the acqResult check, so that a null record is reported there as 0x2000 as well.
        if (attributes == nullptr)
            throw XAVException("tsXAV_ImageAttributes pointer is not valid");
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        const std::shared_ptr<DmaPort> port = lockLink(channel->getDmaPort(), "DMA port");
        const std::shared_ptr<AcquisitionEngine> engine
            = lockLink(channel->getAcquisitionEngine(), "acquisition engine");
        // A current image shows that the engine has its ring; an empty free queue only says that
        // the DMA has every buffer (always so with one buffer), which is no failure. Lent while
        // the attributes are read, so that its time stamp is not that of a newer picture.
        const BufferLoan current = engine->currentBuffer();
        fillImageAttributes(*attributes, *port, *engine, *current.buffer());
    });
}

// Acts on the process, not on the one port: a start through any of its channels starts them all.
std::int32_t StartAcquisition(char* errstr, std::uint64_t handle)
{
    return sharedFramed("StartAcquisition", errstr, nullptr, [&] {
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        const std::shared_ptr<AppletProcess> process = lockLink(channel->getAppletProcess(), "applet process");
        // Declared after the channel, so it is destroyed first and the lock is released while the
        // channel is still held.
        const ProcessLockHold held(channel->processLock());
        process->startAcquisition();
    });
}

// Needs the exports' lock only shared, and the image exports take no process lock, so a stop can
// go ahead while another host thread sits in WaitForIntegration.
std::int32_t StopAcquisition(char* errstr, std::uint64_t handle)
{
    return sharedFramed("StopAcquisition", errstr, nullptr, [&] {
        const std::shared_ptr<VideoChannel> channel = findChannel(handle);
        const std::shared_ptr<AppletProcess> process = lockLink(channel->getAppletProcess(), "applet process");
        const ProcessLockHold held(channel->processLock());
        process->stopAcquisition();
    });
}

} // extern "C"

namespace {

/// The work of a feature export on the channel's features, under the applet-process lock.
template <typename Work> void onFeatures(std::uint64_t handle, Work&& work)
{
    // Both lookups come before the process lock, so a bad handle fails without waiting for a
    // set-up in progress. The work then runs wholly under the lock, including any copy into the
    // host's buffer.
    const std::shared_ptr<VideoChannel> channel = findChannel(handle);
    const std::shared_ptr<FeatureContainer> features = lockLink(channel->getFeatures(), "feature container");
    const ProcessLockHold held(channel->processLock());
    work(*features);
}

} // namespace

extern "C" {

// The name is tested before the handle is looked up, so a call with both wrong reports the name;
// the other feature exports keep this order.
std::int32_t ExecuteCommand(char* errstr, std::uint64_t handle, const char* name)
{
    return sharedFramed("ExecuteCommand", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid ptr");
        onFeatures(handle, [&](const FeatureContainer& features) { features.executeCommand(name); });
    });
}

std::int32_t ReadValue(char* errstr, std::uint64_t handle, const char* name, char* value)
{
    return sharedFramed("ReadValue", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid ptr");
        onFeatures(handle, [&](const FeatureContainer& features) { features.readValue(name, value); });
    });
}

// A write through one channel waits for a set-up or start through another channel of the same
// process, since both take the same lock.
std::int32_t WriteValue(char* errstr, std::uint64_t handle, const char* name, const char* value)
{
    return sharedFramed("WriteValue", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid ptr");
        if (value == nullptr)
            throw XAVException("Value ptr is invalid");
        onFeatures(handle, [&](const FeatureContainer& features) { features.writeValue(name, value); });
    });
}

// The only feature export that goes by position; the name it yields is the key that the others
// take.
std::int32_t GetFeatureName(char* errstr, std::uint64_t handle, std::uint32_t position, char* name)
{
    return sharedFramed("GetFeatureName", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid ptr");
        onFeatures(
            handle, [&](const FeatureContainer& features) { copyToBuffer(name, features.getFeatureName(position)); });
    });
}

std::int32_t GetFeatureType(char* errstr, std::uint64_t handle, const char* name, std::int32_t* type)
{
    return sharedFramed("GetFeatureType", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid pointer");
        if (type == nullptr)
            throw XAVException("Feature type is an invalid pointer");
        // The lookup comes before the assignment, so a failing one leaves the host's value
        // unchanged.
        onFeatures(handle, [&](const FeatureContainer& features) {
            *type = static_cast<std::int32_t>(features.getFeatureType(name));
        });
    });
}

// The attribute's number is cast to the enumeration as it stands, and the answer is text whichever
// attribute is asked for.
std::int32_t GetFeatureAttr(char* errstr, std::uint64_t handle, const char* name, std::uint32_t attribute, char* result)
{
    return sharedFramed("GetFeatureAttr", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid pointer");
        if (result == nullptr)
            throw XAVException("Invalid result pointer");
        onFeatures(handle, [&](const FeatureContainer& features) {
            copyToBuffer(result, features.getFeatureAttr(name, static_cast<FeatureAttribute>(attribute)));
        });
    });
}

std::int32_t GetValidEnum(char* errstr, std::uint64_t handle, const char* name, std::int32_t index, char* value)
{
    return sharedFramed("GetValidEnum", errstr, nullptr, [&] {
        if (name == nullptr)
            throw XAVException("Feature name is an invalid pointer");
        if (value == nullptr)
            throw XAVException("Value pointer is invalid");
        // The text is fetched in full before the copy starts, so a name or index that the
        // container refuses leaves the host's buffer untouched.
        onFeatures(
            handle, [&](const FeatureContainer& features) { copyToBuffer(value, features.getValidEnum(name, index)); });
    });
}

} // extern "C"
