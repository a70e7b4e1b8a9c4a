// The board container over the default inventory: a GigE Vision board and a GenICam board, each
// with an applet of the runtime tree or a failing one.
#include "adapter/BoardContainer.h"
#include "ChannelRig.h"
#include "acquisition/AcquisitionEngine.h"
#include "framekit/AppletProcess.h"
#include "framekit/BoardWrapper.h"
#include "framekit/DmaPort.h"
#include "platform/os.h"
#include "support/FailureText.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace adapter_test;
using test_support::failureText;

namespace {

// Keeps the order of the channels, so that comparing the result checks the order too.
std::vector<std::string> names(const std::vector<std::shared_ptr<VideoChannel>>& channels)
{
    std::vector<std::string> result;
    for (const std::shared_ptr<VideoChannel>& channel : channels)
        result.push_back(channel->getName());
    return result;
}

std::string read(const VideoChannel& channel, const std::string& feature)
{
    // Zeroed, so the text is terminated wherever the value ends within the array. The channel must
    // be a working one, because getFeatures() throws on a placeholder.
    char value[256] = {};
    channel.getFeatures().lock()->readValue(feature, value);
    return value;
}

} // namespace

TEST(BoardContainer, MakesAChannelOfEveryDmaPortInCreationOrderWithTheFeaturesInMergeOrder)
{
    // Both variables have to be set before the container is made, because it finds the applet of a
    // board through them.
    const AppletVariable gigE(0, runtimeFile(kSingleGray));
    const AppletVariable genICam(1, runtimeFile(kDualProcessRgb));
    BoardContainer container;
    const std::vector<std::shared_ptr<VideoChannel>> channels = container.getChannels();

    const std::string dual = kGenICamName;
    // The first board gives one channel, the second gives two processes with two DMA ports each: 1
    // + 2 * 2 = 5. The DMA number starts again at 0 in the second process.
    EXPECT_EQ(names(channels),
        (std::vector<std::string>{std::string(kGigEName) + " process: 0 dma: 0", dual + " process: 0 dma: 0",
            dual + " process: 0 dma: 1", dual + " process: 1 dma: 0", dual + " process: 1 dma: 1"}));
    ASSERT_EQ(channels.size(), 5u);
    ASSERT_EQ(container.getBoards().size(), 2u);
    EXPECT_EQ(featureNames(*channels[0]), channelFeatures(true));
    // Position 0 belongs to the GigE Vision board and was checked above. Positions 1 to 4 are
    // ports 0 to 3 of the GenICam board, whose channels have the other feature list.
    for (std::size_t position = 1; position < channels.size(); ++position) {
        SCOPED_TRACE(position);
        const VideoChannel& channel = *channels[position];
        EXPECT_TRUE(channel.isValid());
        EXPECT_EQ(featureNames(channel), channelFeatures(false));
        EXPECT_EQ(channel.getBoard().lock(), container.getBoards()[1]);
        // The ports of the GenICam applet, in process and DMA order.
        EXPECT_EQ(channel.getDmaPort().lock()->getPortIndex(), static_cast<std::int32_t>(position - 1));
        EXPECT_FALSE(channel.getAcquisitionEngine().expired());
        EXPECT_EQ(read(channel, "TvkAdapterInterfaceID"), "1049384");
        EXPECT_EQ(read(channel, "TvkAdapterVersion"), "3.0.0");
        EXPECT_EQ(failureText([&] { channel.getFeatures().lock()->writeValue("TvkAdapterVersion", "4.0.0"); }),
            "Feature could not be written. (Feature is not writeable.)");
    }

    // A process's channels share it and its lock; an applet's channels share its camera
    // connector's features; the adapter features are one pair for all.
    const auto feature = [&](std::size_t position, const char* name) {
        return channels[position]->getFeatures().lock()->getFeature(name);
    };
    // Positions 1 and 2 are the two DMA ports of process 0, and position 3 is the first port of
    // process 1.
    EXPECT_EQ(channels[1]->getAppletProcess().lock(), channels[2]->getAppletProcess().lock());
    EXPECT_NE(channels[2]->getAppletProcess().lock(), channels[3]->getAppletProcess().lock());
    // The lock is returned by reference, so equal addresses mean one and the same lock.
    EXPECT_EQ(&channels[1]->processLock(), &channels[2]->processLock());
    EXPECT_NE(&channels[2]->processLock(), &channels[3]->processLock());
    EXPECT_EQ(feature(1, "Detect"), feature(4, "Detect"));
    EXPECT_NE(feature(0, "Detect"), feature(1, "Detect"));
    EXPECT_NE(feature(1, "BufferCount"), feature(2, "BufferCount"));
    EXPECT_EQ(feature(0, "TvkAdapterVersion"), feature(4, "TvkAdapterVersion"));
}

TEST(BoardContainer, ABoardWhoseAppletFailsBecomesOnePlaceholderThatFailsWithItsText)
{
    // The temporary files live until the end of the test, because the cases below keep only their
    // paths.
    const framekit_test::TemporaryFile unknownKind("applet.txt", "framekit5 applet 1\n");
    const framekit_test::TemporaryFile withoutDma("no-dma.dsg", framekit_test::appletText(0, 64, 48, FkFormatGray8));
    struct Case {
        const char* what;
        // Without a value the variable is not set, which is the first case.
        std::optional<std::string> applet;
        std::string failure;
    };
    const Case cases[] = {
        {"no applet variable", std::nullopt, "QUOR_TALVEK_APPLET_0 is not a valid environment variable."},
        {"no loader accepts the file", unknownKind.path(), "Given path does not refer an kcf file!"},
        {"no DMA port", withoutDma.path(), "No dma channes were found"},
    };
    // Opened before the first container is made, as the failure is logged while the boards load.
    const test_support::TraceLog log("5");
    const AppletVariable genICam(1, runtimeFile(kDualProcessRgb));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Made anew in each pass, so only the first board changes; the second keeps its working
        // applet throughout.
        const AppletVariable gigE(0, test.applet);
        BoardContainer container;
        const std::vector<std::shared_ptr<VideoChannel>> channels = container.getChannels();
        // The failing board counts as one channel and the GenICam board as four, so the positions
        // of the latter stay 1 to 4 in each case.
        ASSERT_EQ(channels.size(), 5u) << "the later board's channels follow the placeholder";
        const VideoChannel& placeholder = *channels[0];
        EXPECT_FALSE(placeholder.isValid());
        EXPECT_EQ(placeholder.getName(), std::string(kGigEName) + ": Invalid Applet ");
        ASSERT_EQ(container.getBoards().size(), 2u) << "the board stays";
        EXPECT_EQ(placeholder.getBoard().lock(), container.getBoards()[0]);
        // Anything that needs the applet must throw on a placeholder, with the text of the failure
        // that stopped the board from loading. Name, validity and board stay readable, as checked
        // above.
        const std::vector<std::function<void()>> needingAWorkingChannel{[&] { placeholder.getDmaPort(); },
            [&] { placeholder.getAppletProcess(); }, [&] { placeholder.getAcquisitionEngine(); },
            [&] { placeholder.getFeatures(); }, [&] { placeholder.processLock(); }};
        for (const std::function<void()>& operation : needingAWorkingChannel)
            EXPECT_EQ(failureText<std::runtime_error>(operation), test.failure);
        EXPECT_TRUE(channels[1]->isValid());
        EXPECT_EQ(featureNames(*channels[1]), channelFeatures(false));
        // The thread id is that of the test, because the container loads the boards on the thread
        // that makes it. The log spans all three cases, but their failure texts differ, so the
        // line of an earlier case cannot satisfy a later one.
        EXPECT_NE(log.text().find("[5] quor.Talvek.BoardContainer: thread-id="
                      + std::to_string(quor::templates::platform::os::currentThreadId()) + "|" + test.failure + "\n"),
            std::string::npos);
    }
}
