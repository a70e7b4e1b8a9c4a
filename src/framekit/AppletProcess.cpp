#include "framekit/AppletProcess.h"

#include "features/XAVException.h"
#include "framekit/DmaPort.h"
#include "framekit/FramekitBinding.h"
#include "framekit/InvalidApplet.h"
#include "platform/SharedLibrary.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {
constexpr std::int32_t kAppletInfoEntryMissing = -2001;
// No frame grabber has more than a few dozen DMA channels. An applet DLL that answers more is
// broken, and its answer would build a port for each channel (100000 took seconds and a
// gigabyte, the largest answer never ended).
constexpr std::int32_t kMostDmaChannelsOfAnAppletDll = 64;
} // namespace

AppletProcess::AppletProcess() : features_(std::make_shared<FeatureContainer>()) { }

std::shared_ptr<AppletProcess> AppletProcess::create(std::uint32_t processIndex, FkGrabber* fkHandle)
{
    std::shared_ptr<AppletProcess> process(new AppletProcess);
    process->setIndex(processIndex);
    process->setFrameGrabber(fkHandle);
    return process;
}

AppletProcess::~AppletProcess()
{
    // The ports go before the feature container, while the frame grabber is still open.
    dmaPorts_.clear();
}

void AppletProcess::createDmaPorts()
{
    const std::uint32_t count = getDmaPortCount();
    for (std::uint32_t position = 0; position < count; ++position) {
        // A port that cannot be set up is left out; the others still work.
        try {
            dmaPorts_.push_back(createDmaPort(getDmaId(position)));
        } catch (const std::bad_alloc&) {
            throw; // no reason to leave one port out: the next would fail alike
        } catch (...) {
        }
    }
}

std::shared_ptr<DmaPort> AppletProcess::createDmaPort(std::uint32_t dmaId) { return DmaPort::create(dmaId, fkHandle_); }

std::uint32_t AppletProcess::getDmaPortCount() const
{
    std::int32_t count = 0;
    std::int32_t result = fk::Fk_getParameterWithType(fkHandle_, FkParamDmaCount, &count, processIndex_, FkTypeInt32);
    if (result == FkErrorParameterNotAvailable) {
        if (processIndex_ != 0)
            return 0;
        result = getDmaCountFromAppletDll(count);
    }
    // A negative count would be taken as billions of positions.
    if (result != 0 || count < 0)
        throw std::runtime_error("Cannot get the number of dma ports");
    return static_cast<std::uint32_t>(count);
}

std::int32_t AppletProcess::getDmaCountFromAppletDll(std::int32_t& count) const
{
    const std::shared_ptr<SharedLibrary> library = openAppletDll();
    if (library == nullptr)
        throw XAVException("Applet dll can not be loaded.");
    const auto info = reinterpret_cast<FkAppletInfoFunction>(getLibrarySymbol(library->handle(), "Info"));
    if (info == nullptr)
        return kAppletInfoEntryMissing;
    const std::int32_t answer = info(FkAppletInfoDmaCount, 0, 0, 0, 0);
    if (answer < 0)
        return answer;
    refuseImpossibleDmaCount(library->path(), answer);
    count = answer;
    return 0;
}

void AppletProcess::refuseImpossibleDmaCount(const std::string& dllPath, std::int32_t count) const
{
    const std::string answer = "The applet dll " + dllPath + " reports " + std::to_string(count) + " dma channels";
    if (count > kMostDmaChannelsOfAnAppletDll)
        throw InvalidApplet(answer + "; a board has at most " + std::to_string(kMostDmaChannelsOfAnAppletDll) + ".");
    // An applet that does not offer the DMA id leaves each position as its id. One that offers it
    // knows every channel of the process: a position it refuses is no channel of this process,
    // and taking it as an id would count another process's channels here.
    for (std::int32_t position = 0; position < count; ++position) {
        std::int32_t id = position;
        const std::int32_t result = fk::Fk_getParameter(fkHandle_, FkParamDmaId, &id, processIndex_);
        if (result != 0 && result != FkErrorParameterNotAvailable)
            throw InvalidApplet(answer + ", but process " + std::to_string(processIndex_)
                + " has no dma channel at position " + std::to_string(position) + ".");
    }
}

std::shared_ptr<SharedLibrary> AppletProcess::openAppletDll() const
{
    char path[256] = {};
    std::uint32_t length = sizeof path;
    // Without a path (an applet that is no DLL) there is nothing to load.
    if (fk::Fk_getSystemInformation(fkHandle_, FkInfoAppletDllPath, 0, 0, path, &length) != 0)
        return nullptr;
    path[sizeof path - 1] = '\0';
    std::shared_ptr<SharedLibrary> library = makeSharedLibrary(path);
    return library->isLoaded() ? library : nullptr;
}

std::uint32_t AppletProcess::getDmaId(std::uint32_t position) const
{
    auto value = static_cast<std::int32_t>(position);
    if (fk::Fk_getParameter(fkHandle_, FkParamDmaId, &value, processIndex_) != 0 && value < 0)
        throw std::runtime_error("Cannot get dma id");
    return static_cast<std::uint32_t>(value);
}

std::weak_ptr<DmaPort> AppletProcess::getDmaPortAt(std::int32_t position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= dmaPorts_.size())
        return {};
    return dmaPorts_[static_cast<std::size_t>(position)];
}

std::int32_t AppletProcess::getCameraPortCount() const
{
    std::int32_t count = 0;
    if (fk::Fk_getParameterWithType(fkHandle_, FkParamCameraPortCount, &count, processIndex_, FkTypeInt32) != 0)
        throw std::runtime_error("Cannot get the number of cam ports");
    return count;
}

std::int32_t AppletProcess::getCameraIndex(std::uint32_t position) const
{
    auto value = static_cast<std::int32_t>(position);
    if (fk::Fk_getParameter(fkHandle_, FkParamCameraIndex, &value, processIndex_) != 0)
        throw std::runtime_error("Cannot get cam index");
    return value;
}

void AppletProcess::startAcquisition()
{
    if (dmaPorts_.empty())
        throw std::runtime_error("No dma created!");
    for (const std::shared_ptr<DmaPort>& port : dmaPorts_)
        port->startAcquisition();
}

void AppletProcess::stopAcquisition()
{
    // Every port that acquires is stopped, also behind an idle one (after a start or a stop that
    // failed part-way); only a process where none acquires is "not running". A port whose stop
    // fails ends this stop with its failure; the ports behind it are left to the next stop.
    bool stopped = false;
    for (const std::shared_ptr<DmaPort>& port : dmaPorts_) {
        if (port->isAcquiring()) {
            port->stopAcquisition();
            stopped = true;
        }
    }
    if (!stopped && !dmaPorts_.empty())
        dmaPorts_.front()->stopAcquisition();
}

void AppletProcess::reallocateBuffers()
{
    for (const std::shared_ptr<DmaPort>& port : dmaPorts_)
        port->reallocateBuffers();
}
