#include "adapter/ChannelRegistry.h"

#include "adapter/BoardContainer.h"
#include "features/XAVException.h"
#include "framekit/DmaPort.h"
#include "framekit/FramekitBinding.h"

#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

using quor::templates::platform::Mutex;
using quor::templates::platform::MutexLock;

namespace {

// The instance pointer and its own lock: exports that find no registry may make it at once.
// A plain pointer: a registry that the host never tore down is not destroyed at exit, when the
// libraries that its tear-down calls may be gone.
Mutex instanceMutex;
ChannelRegistry* registryInstance GUARDED_BY(instanceMutex) = nullptr;

} // namespace

bool ChannelRegistry::exists()
{
    const MutexLock held(instanceMutex);
    return registryInstance != nullptr;
}

ChannelRegistry& ChannelRegistry::instance()
{
    const MutexLock held(instanceMutex);
    if (!registryInstance) {
        fk::Fk_InitLibraries(nullptr);
        registryInstance = new ChannelRegistry;
    }
    return *registryInstance;
}

void ChannelRegistry::destroyInstance()
{
    std::unique_ptr<ChannelRegistry> registry;
    {
        const MutexLock held(instanceMutex);
        registry.reset(std::exchange(registryInstance, nullptr));
    }
    if (!registry)
        return;
    registry.reset();
    fk::Fk_FreeLibraries();
}

ChannelRegistry::~ChannelRegistry()
{
    // From here on no picture reaches an engine: the channels, and with them the engines, go
    // next, the boards with their ports only after them.
    stopAcquiringPorts(channels_);
    channels_.clear();
    boardContainer_.reset();
    openedHandles_.clear();
}

void ChannelRegistry::stopAcquiringPorts(const ChannelTable& channels)
{
    for (const auto& entry : channels) {
        const VideoChannel& channel = *entry.second;
        if (!channel.isValid())
            continue;
        const std::shared_ptr<DmaPort> port = channel.getDmaPort().lock();
        if (!port || !port->isAcquiring())
            continue;
        try {
            port->stopAcquisition();
        } catch (const std::exception&) {
            // The port's own destructor logs a stop that keeps failing.
        }
        // The DMA may still feed the port; its engine is about to go.
        if (port->isAcquiring())
            port->detachObserver();
    }
}

void ChannelRegistry::load()
{
    auto container = std::make_shared<BoardContainer>();
    {
        const MutexLock held(tableMutex_);
        boardContainer_ = container;
    }
    for (std::shared_ptr<VideoChannel>& channel : container->getChannels())
        add(std::move(channel));
}

bool ChannelRegistry::isLoaded() const
{
    const MutexLock held(tableMutex_);
    return boardContainer_ != nullptr;
}

std::uint64_t ChannelRegistry::add(std::shared_ptr<VideoChannel> channel)
{
    const MutexLock held(tableMutex_);
    const std::uint64_t id = ++lastId_;
    channels_.emplace(id, std::move(channel));
    return id;
}

ChannelRegistry::ChannelTable::const_iterator ChannelRegistry::entryAt(std::int64_t position) const
{
    if (position < 0 || static_cast<std::uint64_t>(position) >= channels_.size())
        throw std::runtime_error("index is not valid");
    return std::next(channels_.begin(), static_cast<std::ptrdiff_t>(position));
}

std::weak_ptr<VideoChannel> ChannelRegistry::channelAt(std::int64_t position) const
{
    const MutexLock held(tableMutex_);
    return entryAt(position)->second;
}

std::uint64_t ChannelRegistry::idAt(std::int64_t position) const
{
    const MutexLock held(tableMutex_);
    return entryAt(position)->first;
}

std::weak_ptr<VideoChannel> ChannelRegistry::open(std::uint64_t id)
{
    const MutexLock held(tableMutex_);
    if (openedHandles_.contains(id))
        throw XAVException("Handle already exists");
    const auto found = channels_.find(id);
    if (found == channels_.end())
        throw XAVException("Channel does not exits");
    std::weak_ptr<VideoChannel> channel = found->second;
    openedHandles_.emplace(id, channel);
    return channel;
}

std::weak_ptr<VideoChannel> ChannelRegistry::find(std::uint64_t handle) const
{
    const MutexLock held(tableMutex_);
    const auto found = openedHandles_.find(handle);
    if (found == openedHandles_.end())
        throw XAVException("Invalid channelID");
    return found->second;
}

void ChannelRegistry::release(std::uint64_t handle)
{
    const MutexLock held(tableMutex_);
    openedHandles_.erase(handle);
}

std::size_t ChannelRegistry::openCount() const
{
    const MutexLock held(tableMutex_);
    return openedHandles_.size();
}
