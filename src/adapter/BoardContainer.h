#pragma once

#include "adapter/VideoChannel.h"
#include "logging/LogSite.h"

#include <memory>
#include <vector>

/// Finds the boards 0 to 7, loads the applet of each and makes a working channel of every DMA
/// port of every applet process; a board or applet that fails becomes one placeholder channel
/// that carries the failure's text. Every working channel lists the features of its process,
/// configurator, port, engine and camera connector, then "TvkAdapterInterfaceID" and
/// "TvkAdapterVersion".
///
/// Owns the boards, and through them the applets, processes and DMA ports that the channels
/// borrow; the channel registry owns the container and destroys it after the channels. Not
/// thread-safe: runs on the host thread that loads the registry.
class BoardContainer {
public:
    /// Initialises framekit5's libraries once more (result not looked at).
    BoardContainer();
    /// Releases the boards first to last, then frees framekit5's libraries.
    ~BoardContainer();
    BoardContainer(const BoardContainer&) = delete;
    BoardContainer& operator=(const BoardContainer&) = delete;

    /// "quor.Talvek.BoardContainer", fetched on first use.
    quor::tools::logging::Logger& getLogger() const { return logger_.get(); }

    /// Every channel, in creation order: boards by index, then processes, then DMA positions,
    /// one placeholder in place of each failed board or applet. Called once per container.
    /// A board object that cannot be created ends it with that failure.
    std::vector<std::shared_ptr<VideoChannel>> getChannels();

    /// The boards whose applet step ran to its end, in index order.
    const std::vector<std::shared_ptr<BoardWrapper>>& getBoards() const { return boards_; }

private:
    using ChannelList = std::vector<std::shared_ptr<VideoChannel>>;

    void openBoards(ChannelList& channels);
    void openApplet(const std::shared_ptr<BoardWrapper>& board, ChannelList& channels);
    void createChannels(const std::shared_ptr<BoardWrapper>& board, ChannelList& channels);
    static void addAdapterFeatures(const ChannelList& channels);
    void addPlaceholder(
        ChannelList& channels, std::string name, const std::exception& failure, std::weak_ptr<BoardWrapper> board);

    quor::tools::logging::CachedLogger logger_{"quor.Talvek.BoardContainer"};
    std::vector<std::shared_ptr<BoardWrapper>> boards_;
};
