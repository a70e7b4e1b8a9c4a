#pragma once

#include "adapter/VideoChannel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class BoardContainer;

/// Every channel of the library, numbered with ids 1, 2, 3 ... in creation order, the host's
/// channel positions (creation order for every count of channels) and the handles the host has
/// opened; a handle is a channel's id. Owns the channels and the board container.
///
/// Process-wide: instance() makes it on demand, destroyInstance() tears it down with everything
/// under it. Threading: the channel table changes only in load and in the tear-down, and a handle
/// is a mark of its channel's entry, set and cleared atomically, so finding, opening and
/// releasing take no lock and host threads may do them at once on any channels; instance() may
/// be called by any number of threads, and the first makes the registry under a lock of its own.
/// But a registry that a thread obtained stays valid only while no destroyInstance runs, and load
/// and destroyInstance must not overlap any other use: the exports ensure both with their
/// process-wide lock, which they hold exclusively for both.
class ChannelRegistry {
public:
    /// Whether the registry exists.
    static bool exists();
    /// The registry; when none exists, framekit5's libraries are initialised (result not looked
    /// at) and a new, empty one is made.
    static ChannelRegistry& instance();
    /// When the registry exists: stops every DMA port that still acquires (a port whose stop
    /// fails hands no picture on any more), drops the channels with their engines,
    /// configurators and connectors, then the board container with the boards; then forgets the
    /// registry and frees framekit5's libraries once more. Nothing when none exists. No failure
    /// escapes.
    static void destroyInstance();

    ~ChannelRegistry();
    ChannelRegistry(const ChannelRegistry&) = delete;
    ChannelRegistry& operator=(const ChannelRegistry&) = delete;

    /// Makes the board container (kept also when the rest fails) and adds its channels in their
    /// order. The container's failures pass unchanged.
    void load();
    /// Whether load has made a board container; a registry whose load failed counts as loaded
    /// and is not loaded again before its tear-down.
    bool isLoaded() const;
    /// Registers `channel` under the next id and returns the id. Changes the channel table, so
    /// only as load does: while nothing else uses the registry.
    std::uint64_t add(std::shared_ptr<VideoChannel> channel);

    /// The channel at `position`; std::runtime_error "index is not valid" outside the table.
    std::weak_ptr<VideoChannel> channelAt(std::int64_t position) const;
    /// The id at `position`; std::runtime_error "index is not valid" outside the table.
    std::uint64_t idAt(std::int64_t position) const;

    /// Opens the handle `id`: XAVException "Handle already exists" when it is open, "Channel
    /// does not exits" when no channel has that id.
    std::weak_ptr<VideoChannel> open(std::uint64_t id);
    /// The channel of an open handle; XAVException "Invalid channelID" otherwise.
    std::weak_ptr<VideoChannel> find(std::uint64_t handle) const;
    /// Forgets an open handle; a handle that is not open is ignored.
    void release(std::uint64_t handle);
    /// The number of open handles.
    std::size_t openCount() const;

private:
    ChannelRegistry() = default;

    struct Entry {
        explicit Entry(std::shared_ptr<VideoChannel> added) : channel(std::move(added)) { }

        std::shared_ptr<VideoChannel> channel;
        // Whether the host holds the channel's handle: the opened handles are the entries
        // marked, so a channel is open at most once and only a registered channel can be.
        std::atomic<bool> open{false};
    };
    using ChannelTable = std::map<std::uint64_t, Entry>;

    /// The entry `position` steps from the first.
    ChannelTable::const_iterator entryAt(std::int64_t position) const;
    /// Stops every port of `channels` that still acquires, so that no picture reaches an engine
    /// that goes.
    static void stopAcquiringPorts(const ChannelTable& channels);

    // These three change only in load (add) and in the destructor (the class's threading); only
    // the entries' marks change meanwhile, atomically.
    std::shared_ptr<BoardContainer> boardContainer_;
    // The last id given; ids are never reused within one registry.
    std::uint64_t lastId_ = 0;
    // Ordered by id, which is creation order: walked for positions.
    ChannelTable channels_;
};
