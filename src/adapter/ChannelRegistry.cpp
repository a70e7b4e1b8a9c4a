#include "adapter/ChannelRegistry.h"

#include "adapter/BoardContainer.h"
#include "features/XAVException.h"
#include "framekit/DmaPort.h"
#include "framekit/FramekitBinding.h"
#include "platform/Mutex.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

using quor::templates::platform::Mutex;
using quor::templates::platform::MutexLock;

namespace {

// The instance pointer, read without a lock by every export; its own lock makes the registry once
// when threads that find none ask at once. A plain pointer: a registry that the host never tore
// down is not destroyed at exit, when the libraries that its tear-down calls may be gone.
Mutex instanceMutex;
std::atomic<ChannelRegistry*> registryInstance{nullptr};

} // namespace

bool ChannelRegistry::exists() { return registryInstance.load(std::memory_order_acquire) != nullptr; }

ChannelRegistry& ChannelRegistry::instance()
{
    if (ChannelRegistry* registry = registryInstance.load(std::memory_order_acquire))
        return *registry;
    const MutexLock held(instanceMutex);
    if (ChannelRegistry* registry = registryInstance.load(std::memory_order_acquire))
        return *registry;
    fk::Fk_InitLibraries(nullptr);
    auto* made = new ChannelRegistry;
    registryInstance.store(made, std::memory_order_release);
    return *made;
}

void ChannelRegistry::destroyInstance()
{
    ChannelRegistry* registry = registryInstance.load(std::memory_order_acquire);
    if (registry == nullptr)
        return;
    // Destroyed first, then forgotten: nothing else uses the registry meanwhile (see the class).
    delete registry;
    registryInstance.store(nullptr, std::memory_order_release);
    fk::Fk_FreeLibraries();
}

ChannelRegistry::~ChannelRegistry()
{
    // From here on no picture reaches an engine: the channels, and with them the engines, go
    // next, the boards with their ports only after them.
    stopAcquiringPorts(channels_);
    channels_.clear();
    boardContainer_.reset();
}

void ChannelRegistry::stopAcquiringPorts(const ChannelTable& channels)
{
    for (const auto& entry : channels) {
        const VideoChannel& channel = *entry.second.channel;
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
    boardContainer_ = std::make_shared<BoardContainer>();
    for (std::shared_ptr<VideoChannel>& channel : boardContainer_->getChannels())
        add(std::move(channel));
}

bool ChannelRegistry::isLoaded() const { return boardContainer_ != nullptr; }

std::uint64_t ChannelRegistry::add(std::shared_ptr<VideoChannel> channel)
{
    const std::uint64_t id = ++lastId_;
    channels_.try_emplace(id, std::move(channel));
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
    return entryAt(position)->second.channel;
}

std::uint64_t ChannelRegistry::idAt(std::int64_t position) const { return entryAt(position)->first; }

std::weak_ptr<VideoChannel> ChannelRegistry::open(std::uint64_t id)
{
    const auto found = channels_.find(id);
    if (found == channels_.end())
        throw XAVException("Channel does not exits");
    if (found->second.open.exchange(true, std::memory_order_acq_rel))
        throw XAVException("Handle already exists");
    return found->second.channel;
}

std::weak_ptr<VideoChannel> ChannelRegistry::find(std::uint64_t handle) const
{
    const auto found = channels_.find(handle);
    if (found == channels_.end() || !found->second.open.load(std::memory_order_acquire))
        throw XAVException("Invalid channelID");
    return found->second.channel;
}

void ChannelRegistry::release(std::uint64_t handle)
{
    const auto found = channels_.find(handle);
    if (found != channels_.end())
        found->second.open.store(false, std::memory_order_release);
}

std::size_t ChannelRegistry::openCount() const
{
    std::size_t open = 0;
    for (const auto& entry : channels_)
        open += entry.second.open.load(std::memory_order_acquire) ? 1 : 0;
    return open;
}
