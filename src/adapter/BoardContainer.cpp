/*
 * Turns the boards found at start-up into the channel list handed to the host. Control runs from
 * slot to board to applet to process to DMA port, and each port found is wired to an engine and a
 * configurator of its own, while the camera connector is shared by the board and the lock by the
 * process. Failures are caught at two levels, applet and board, and become placeholder entries, so
 * one bad slot does not hide the others. The adapter's own features are added in a last pass, once
 * the list is complete.
 */
#include "adapter/BoardContainer.h"

#include "acquisition/AcquisitionEngine.h"
#include "camera/CameraConnector.h"
#include "features/FeatureContainer.h"
#include "features/StringFeature.h"
#include "features/XAVException.h"
#include "framekit/AppletLoader.h"
#include "framekit/AppletProcess.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "framekit/DmaPort.h"
#include "framekit/FkConfigurator.h"
#include "framekit/FramekitBinding.h"

#include <cstdint>
#include <string>
#include <utility>

namespace {

// Slots are probed by index, 0 to 7; an index with no board is skipped, so gaps between boards do
// no harm.
constexpr std::int32_t kBoardSlots = 8;
constexpr std::uint64_t kInterfaceId = 1049384;

// The flags are the same for each adapter feature: the host may read it but not write it. Only
// name, description and text differ.
std::shared_ptr<StringFeature> makeAdapterFeature(const char* name, const char* description, std::string value)
{
    auto feature = std::make_shared<StringFeature>();
    feature->setName(name);
    feature->setDescription(description);
    feature->setReadable(true);
    feature->setWriteable(false);
    feature->setAvailable(true);
    feature->setValue(std::move(value));
    return feature;
}

} // namespace

BoardContainer::BoardContainer() { fk::Fk_InitLibraries(nullptr); }

// The boards must be gone before the libraries are freed. Left to the member's own destruction,
// they would go after this body, and so after Fk_FreeLibraries. The loop fixes the order, first to
// last, which clear() alone does not promise.
BoardContainer::~BoardContainer()
{
    for (std::shared_ptr<BoardWrapper>& board : boards_)
        board.reset();
    boards_.clear();
    fk::Fk_FreeLibraries();
}

// The order matters: the adapter features go only to channels already in the list, and come last
// in each one's features.
std::vector<std::shared_ptr<VideoChannel>> BoardContainer::getChannels()
{
    ChannelList channels;
    openBoards(channels);
    addAdapterFeatures(channels);
    return channels;
}

void BoardContainer::openBoards(ChannelList& channels)
{
    for (std::int32_t index = 0; index < kBoardSlots; ++index) {
        const std::int32_t type = fk::Fk_getBoardType(index);
        // A negative type means there is nothing to open here, which is no failure: no placeholder
        // is made.
        if (type < 0)
            continue;
        // Outside the handler: a board object that cannot be made ends the whole load.
        std::shared_ptr<BoardWrapper> board = BoardWrapper::create(index);
        try {
            openApplet(board, channels);
            // Reached after a failed applet too, since openApplet turns that failure into a
            // placeholder itself. The board then stays owned here and the placeholder's link to it
            // stays valid.
            boards_.push_back(board);
        } catch (const std::exception& failure) {
            // The board is dropped with this scope, so the placeholder's link expires.
            addPlaceholder(channels, "Invalid Board " + std::to_string(type), failure, board);
        }
    }
}

void BoardContainer::openApplet(const std::shared_ptr<BoardWrapper>& board, ChannelList& channels)
{
    try {
        // The loader serves the whole applet step and goes when it ends.
        const std::unique_ptr<AppletLoader> loader = AppletLoader::create(board);
        const std::shared_ptr<AppletWrapper> applet = loader->load();
        // Must come before createChannels, which fetches the applet back from the board.
        board->setApplet(applet);
        board->appletLoaded();
        // Collected apart from the result, so a failure half-way leaves no partial set: if the
        // second of two ports throws, the first one's channel is dropped and the board yields just
        // its placeholder.
        ChannelList created;
        createChannels(board, created);
        if (created.empty())
            throw XAVException("No dma channes were found");
        channels.insert(channels.end(), created.begin(), created.end());
    } catch (const std::exception& failure) {
        addPlaceholder(channels, board->getBoardName() + ": Invalid Applet ", failure, board);
    }
}

void BoardContainer::createChannels(const std::shared_ptr<BoardWrapper>& board, ChannelList& channels)
{
    const std::string boardName = board->getBoardName();
    const std::shared_ptr<AppletWrapper> applet = board->getApplet().lock();
    const std::shared_ptr<CameraConnector> connector = CameraConnector::create(board, applet);
    const std::vector<std::shared_ptr<AppletProcess>> processes = applet->getProcesses();
    for (std::size_t processPosition = 0; processPosition < processes.size(); ++processPosition) {
        const std::shared_ptr<AppletProcess>& process = processes[processPosition];
        const std::string prefix = boardName + " process: " + std::to_string(processPosition);
        // One lock per process, not per channel: two processes with two ports each give four
        // channels and two locks.
        const auto processLock = std::make_shared<AppletProcessLock>();
        for (std::uint32_t dmaPosition = 0; dmaPosition < process->getDmaPortCount(); ++dmaPosition) {
            // A port whose creation failed was left out: its position yields no channel.
            const std::shared_ptr<DmaPort> port = process->getDmaPortAt(static_cast<std::int32_t>(dmaPosition)).lock();
            if (!port)
                continue;
            auto engine = std::make_shared<AcquisitionEngine>();
            engine->setDmaPort(port);
            // Not owned by the port: the channel owns the engine, and the registry stops the
            // port before the channel goes.
            port->setObserver(engine.get());
            auto configurator = std::make_shared<FkConfigurator>();
            configurator->setDmaPort(port);

            auto channel = std::make_shared<XavVideoChannel>();
            channel->setDmaPort(port);
            channel->setAppletProcess(process);
            channel->setBoard(board);
            // The position counts skipped ports as well: with port 1 left out of three, the names
            // end in "dma: 0" and "dma: 2".
            channel->setName(prefix + " dma: " + std::to_string(dmaPosition));
            channel->setCameraConnector(connector);
            channel->setFkConfigurator(configurator);
            channel->setAcquisitionEngine(engine);
            channel->setProcessLock(processLock);

            const std::shared_ptr<FeatureContainer> features = channel->getFeatures().lock();
            features->addFeatures(process->getFeatures());
            features->addFeatures(configurator->getFeatures());
            features->addFeatures(port->getFeatures());
            features->addFeatures(engine->getFeatures());
            features->addFeatures(connector->getFeatures());
            channels.push_back(std::move(channel));
        }
    }
}

void BoardContainer::addAdapterFeatures(const ChannelList& channels)
{
    auto adapterFeatures = std::make_shared<FeatureContainer>();
    adapterFeatures->addFeature(makeAdapterFeature("TvkAdapterInterfaceID",
        "This feature returns the ID of the xav.hinterface file used when the adapter was build.",
        toDecimalString(kInterfaceId)));
    adapterFeatures->addFeature(makeAdapterFeature("TvkAdapterVersion", "The version of the adapter DLL.", "3.0.0"));
    for (const std::shared_ptr<VideoChannel>& channel : channels) {
        // Placeholders are passed over; they carry only a name, an error text and a board link.
        if (channel->isValid())
            channel->getFeatures().lock()->addFeatures(adapterFeatures);
    }
}

void BoardContainer::addPlaceholder(
    ChannelList& channels, std::string name, const std::exception& failure, std::weak_ptr<BoardWrapper> board)
{
    auto placeholder = std::make_shared<FailedVideoChannel>();
    placeholder->setName(std::move(name));
    placeholder->setErrorText(failure.what());
    placeholder->setBoard(std::move(board));
    channels.push_back(std::move(placeholder));
    quor::tools::logging::logError(getLogger(), quor::tools::logging::kErrorLevel, failure.what());
}
