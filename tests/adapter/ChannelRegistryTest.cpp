// The channel registry over the default inventory (board 0 GigE Vision with one channel, board 1
// GenICam with four): ids and positions, handles, and the tear-down while a port acquires.
#include "adapter/ChannelRegistry.h"
#include "ChannelRig.h"
#include "acquisition/AcquisitionEngine.h"
#include "features/XAVException.h"
#include "framekit/AppletProcess.h"
#include "framekit/AppletWrapper.h"
#include "framekit/BoardWrapper.h"
#include "framekit/DmaPort.h"
#include "runtime/CameraStandInControl.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace adapter_test;
using test_support::failureText;

namespace {

// The registry is a single instance for the whole process, so each test has to destroy it or the
// next one would find it loaded. TearDown() runs before the members are destroyed, so the registry
// goes while the control and the applet variables still exist.
class ChannelRegistryTest : public ::testing::Test {
protected:
    // With free run off, the tests deliver the pictures themselves and can rely on exact counts.
    void SetUp() override { control_.setFreeRun(false); }
    void TearDown() override { ChannelRegistry::destroyInstance(); }

    // Whatever the load depends on, such as an inventory or an applet variable of the test's own,
    // must be set up before this call. The reference is valid until destroyInstance().
    static ChannelRegistry& loaded()
    {
        ChannelRegistry& registry = ChannelRegistry::instance();
        registry.load();
        return registry;
    }

    framekit_test::StandInControl control_;
    AppletVariable gigE_{0, runtimeFile(kSingleGray)};
    AppletVariable genICam_{1, runtimeFile(kDualProcessRgb)};
};

std::string frameCount(const DmaPort& port)
{
    char value[256] = {};
    port.getFeatures().lock()->readValue("FrameCountSinceLastStart", value);
    return value;
}

/// The first channel's port acquiring with one picture delivered and waited for; the test holds
/// the applet, so that the port outlives the registry's board container, and the engine only
/// weakly.
struct AcquiringChannel {
    explicit AcquiringChannel(ChannelRegistry& registry, framekit_test::StandInControl& control)
    {
        // A local strong reference: after the constructor the test no longer keeps the channel
        // alive, and so cannot keep its engine alive through it.
        const std::shared_ptr<VideoChannel> channel = registry.channelAt(0).lock();
        port = channel->getDmaPort().lock();
        applet = channel->getBoard().lock()->getApplet().lock();
        engine = channel->getAcquisitionEngine();
        // The buffers have to exist before the process starts to acquire into them.
        port->reallocateBuffers();
        channel->getAppletProcess().lock()->startAcquisition();
        EXPECT_EQ(control.deliver(port->getFkHandle(), 0, 1), 1);
        engine.lock()->waitForIntegration(); // the picture reached the channel's engine
    }

    std::shared_ptr<DmaPort> port;
    std::shared_ptr<AppletWrapper> applet;
    // Weak, so that expired() tells whether the tear-down really destroyed the engine.
    std::weak_ptr<AcquisitionEngine> engine;
};

} // namespace

TEST_F(ChannelRegistryTest, PositionsNameTheChannelsInCreationOrderUnderTheIdsFromOne)
{
    const ChannelRegistry& registry = loaded();
    const std::string dual = kGenICamName;
    const std::vector<std::string> names{std::string(kGigEName) + " process: 0 dma: 0", dual + " process: 0 dma: 0",
        dual + " process: 0 dma: 1", dual + " process: 1 dma: 0", dual + " process: 1 dma: 1"};
    for (std::int64_t position = 0; position < 5; ++position) {
        // Ids are one ahead of positions: position 0 has id 1 and position 4 has id 5.
        EXPECT_EQ(registry.idAt(position), static_cast<std::uint64_t>(position + 1));
        EXPECT_EQ(registry.channelAt(position).lock()->getName(), names[static_cast<std::size_t>(position)]);
    }
    // The first value is one past the last of the five positions. The negative ones must be
    // refused as well and not be converted to a large unsigned index.
    for (const std::int64_t outside : {std::int64_t{5}, std::int64_t{-1}, std::int64_t{INT32_MIN}}) {
        EXPECT_EQ(failureText<std::runtime_error>([&] { registry.idAt(outside); }), "index is not valid");
        EXPECT_EQ(failureText<std::runtime_error>([&] { registry.channelAt(outside); }), "index is not valid");
    }
}

TEST_F(ChannelRegistryTest, BeyondEightChannelsPositionsKeepCreationOrder)
{
    // Replaces the default inventory for this test. The fixture already names the four-channel
    // applet for board 1, and the two variables below name it for boards 0 and 2, which makes 3 *
    // 4 = 12 channels.
    const camera_standin_test::TestInventory inventory(
        R"({"boards": [{"type": 4610}, {"type": 4610}, {"type": 4610}]})");
    const AppletVariable first(0, runtimeFile(kDualProcessRgb));
    const AppletVariable third(2, runtimeFile(kDualProcessRgb));
    ChannelRegistry& registry = loaded();
    for (std::int64_t position = 0; position < 12; ++position) {
        const std::uint64_t id = registry.idAt(position);
        EXPECT_EQ(id, static_cast<std::uint64_t>(position + 1));
        EXPECT_EQ(registry.open(id).lock(), registry.channelAt(position).lock());
        // The port index starts again with each board: position 9 has id 10 and is port 9 % 4 = 1
        // of the third board.
        EXPECT_EQ(registry.channelAt(position).lock()->getDmaPort().lock()->getPortIndex(), position % 4);
    }
    EXPECT_EQ(failureText<std::runtime_error>([&] { registry.idAt(12); }), "index is not valid");
}

TEST_F(ChannelRegistryTest, AHandleIsOpenedOnceAndCanBeOpenedAgainAfterItsRelease)
{
    ChannelRegistry& registry = loaded();
    const std::shared_ptr<VideoChannel> first = registry.channelAt(0).lock();
    EXPECT_EQ(registry.open(1).lock(), first);
    // The ids run from 1 to 5. Opening 1 again fails because it is open, and opening 6 because
    // there is no such channel. Id 2 does exist, but find() knows only opened handles. None of
    // these failures changes the count of open handles.
    EXPECT_EQ(failureText<XAVException>([&] { registry.open(1); }), "Handle already exists");
    EXPECT_EQ(failureText<XAVException>([&] { registry.open(6); }), "Channel does not exits");
    EXPECT_EQ(failureText<XAVException>([&] { registry.find(2); }), "Invalid channelID");
    EXPECT_EQ(registry.find(1).lock(), first);
    EXPECT_EQ(registry.openCount(), 1u);

    registry.release(1);
    registry.release(2); // not open: ignored
    EXPECT_EQ(registry.openCount(), 0u);
    EXPECT_EQ(failureText<XAVException>([&] { registry.find(1); }), "Invalid channelID");
    EXPECT_EQ(registry.open(1).lock(), first) << "the same channel under the same id";
    EXPECT_EQ(registry.openCount(), 1u);
}

TEST_F(ChannelRegistryTest, WithNoBoardTheLoadedRegistryHasNoChannel)
{
    const camera_standin_test::TestInventory inventory(R"({"boards": []})");
    ChannelRegistry& registry = ChannelRegistry::instance();
    // instance() only makes the registry; load() is a step of its own. Being loaded does not
    // depend on having channels, as the empty inventory shows.
    EXPECT_FALSE(registry.isLoaded());
    registry.load();
    EXPECT_TRUE(registry.isLoaded());
    EXPECT_EQ(failureText<std::runtime_error>([&] { registry.channelAt(0); }), "index is not valid");
}

TEST_F(ChannelRegistryTest, TheTearDownStopsAnAcquiringPortBeforeItsEngineGoesAndTheNextLoadStartsAtIdOne)
{
    AcquiringChannel acquiring(loaded(), control_);
    // A handle is left open on purpose: the tear-down must cope with it, and the next registry
    // must start with none open.
    ASSERT_EQ(ChannelRegistry::instance().open(1).lock()->getName(), std::string(kGigEName) + " process: 0 dma: 0");

    ChannelRegistry::destroyInstance();
    EXPECT_FALSE(ChannelRegistry::exists());
    EXPECT_TRUE(acquiring.engine.expired());
    // The applet, held here, still holds the port: only the registry can have stopped it.
    EXPECT_FALSE(acquiring.port->isAcquiring());
    // A negative result means that the picture was not taken. The counter below shows in addition
    // that no callback stays registered for the port.
    EXPECT_LT(control_.deliver(acquiring.port->getFkHandle(), 0, 1), 0) << "no picture after the tear-down";
    EXPECT_EQ(control_.counter(Fk5simCounterRegisteredCallbacks, acquiring.port->getFkHandle(), 0), 0);
    // Keeps the old port alive during the next load. Otherwise a new port could get the same
    // address, and the comparison at the end would prove nothing.
    const std::shared_ptr<DmaPort> oldPort = std::move(acquiring.port);
    acquiring.applet.reset();

    ChannelRegistry& anew = loaded();
    EXPECT_EQ(anew.idAt(0), 1u);
    EXPECT_EQ(anew.idAt(4), 5u);
    EXPECT_EQ(anew.openCount(), 0u);
    EXPECT_NE(anew.channelAt(0).lock()->getDmaPort().lock(), oldPort) << "a new board tree";
}

TEST_F(ChannelRegistryTest, APortWhoseStopFailsInTheTearDownHandsNoPictureToItsGoneEngine)
{
    AcquiringChannel acquiring(loaded(), control_);
    EXPECT_EQ(frameCount(*acquiring.port), "1");
    // Injected only once the port acquires, so that it hits the stop made by the tear-down. It
    // covers a single call: the later stop, when the port itself goes, succeeds.
    ASSERT_EQ(control_.failNextCalls("Fk_stopAcquireEx", FkErrorInvalidHandle, 0, 1), 0);

    ChannelRegistry::destroyInstance();
    EXPECT_TRUE(acquiring.engine.expired());
    ASSERT_TRUE(acquiring.port->isAcquiring()) << "the stop failed";
    // The port still acquires, so the delivery itself works. The engine is gone, however, so the
    // port must not pass the picture on, and its frame count stays at 1.
    EXPECT_EQ(control_.deliver(acquiring.port->getFkHandle(), 0, 1), 1) << "the DMA still writes";
    EXPECT_EQ(frameCount(*acquiring.port), "1") << "and the port hands nothing on";

    // The last reference stops it now.
    acquiring.port.reset();
    // The applet holds the port as well, so the port is destroyed only when both references are
    // given up.
    acquiring.applet.reset();
    // No generator thread is left, which shows that the second attempt to stop worked.
    EXPECT_EQ(control_.counter(Fk5simCounterGeneratorThreads), 0);
}
