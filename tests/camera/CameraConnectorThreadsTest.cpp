// Host threads on two channels of one applet drive its camera connector at once: an operation
// that is paused inside netcamkit (the stand-in's latch) holds off every other feature action of
// the connector, and an action that waited finds its feature hidden if the operation hid it.
#include "ConnectorRig.h"
#include "features/XAVException.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace connector_test;
using namespace std::chrono_literals;
using test_support::failureText;

namespace {

constexpr const char* kRig = R"({"boards": [{"type": 4354, "cameraPorts": [
    {"cameras": [{"name": "Left camera", "parameters": {"DeviceUserID": {"type": "string", "value": "left"}}}]}]}]})";

// A call that is held off cannot end within it however long it is, so it never fails a sound
// connector; it gives a call that a broken connector does not hold off time to end.
constexpr auto kHeldOff = 200ms;
constexpr auto kReady = 5s;

class CameraConnectorThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig_.execute("InitializeCameraConnector");
        rig_.execute("Detect");
        ASSERT_EQ(rig_.state(), ConnectorState::CameraConnected);
        rig_.write("CameraFeatureKey", "DeviceUserID");
        channel_.addFeatures(rig_.features());
    }

    /// The failure text of a host call on the other channel, made on a thread of its own. Returns
    /// once that thread is about to call, so that a wait that follows is spent in the call.
    std::future<std::string> onOtherChannel(std::function<void(FeatureContainer&)> call)
    {
        std::promise<void> started;
        std::future<void> running = started.get_future();
        auto result = std::async(std::launch::async, [this, call, started = std::move(started)]() mutable {
            started.set_value();
            return failureText<XAVException>([&] { call(channel_); });
        });
        running.wait();
        return result;
    }
    static void readValue(FeatureContainer& channel, const char* name)
    {
        char value[kHostTextBufferSize];
        channel.readValue(name, value);
    }
    bool journalHas(const std::string& function) const
    {
        const std::vector<std::string> journal = lines(netcamkit_.journal());
        return std::any_of(
            journal.begin(), journal.end(), [&](const std::string& line) { return line.starts_with(function + " "); });
    }

    const ConnectorRig rig_{kRig, appletWithCameraPorts("0")};
    const NetcamkitControl netcamkit_{};
    // A second channel of the applet, which lists the very same features.
    FeatureContainer channel_;
};

} // namespace

TEST_F(CameraConnectorThreadsTest, ADetectionPausedInTheLibraryHoldsOffTheCameraNameAndHasHiddenTheActionCommands)
{
    // The detection releases the camera, then pauses in the discovery; it will find no camera.
    ASSERT_EQ(netcamkit_.failNextCalls("Eth_getCameraByIndex", EthErrorNoCamera, 1), 0);
    ASSERT_EQ(netcamkit_.holdNextCall("Eth_discoverCameras"), 0);
    auto detection = std::async(std::launch::async, [this] { rig_.execute("Detect"); });
    ASSERT_EQ(netcamkit_.awaitHeldCall(5000), 0);

    // Hidden before the camera went: refused at once, no call with the released handle.
    auto keyWrite = onOtherChannel(
        [](FeatureContainer& channel) { channel.writeValue("EthActionCommand_DeviceKeyRemote", "5"); });
    ASSERT_EQ(keyWrite.wait_for(kReady), std::future_status::ready);
    EXPECT_EQ(keyWrite.get(), "Feature could not be written. (Feature is not available.)");

    auto nameRead = onOtherChannel([](FeatureContainer& channel) { readValue(channel, "CameraName"); });
    EXPECT_EQ(nameRead.wait_for(kHeldOff), std::future_status::timeout);
    netcamkit_.releaseHeldCall();
    detection.get();
    // It waited for the detection, which left no camera to name.
    EXPECT_EQ(nameRead.get(), "Feature could not be read. (Feature is not available.)");
    EXPECT_EQ(rig_.state(), ConnectorState::NoCamera);
    EXPECT_FALSE(journalHas("Eth_setValueFromBuffer"));
}

TEST_F(CameraConnectorThreadsTest, ACloseThatFreesTheBoardHoldsOffACommandAndAParameterReadThatThenFindThemHidden)
{
    ASSERT_EQ(netcamkit_.holdNextCall("Eth_disconnectCamera"), 0);
    auto closing = std::async(std::launch::async, [this] { rig_.execute("CloseCameraConnector"); });
    ASSERT_EQ(netcamkit_.awaitHeldCall(5000), 0);

    auto send = onOtherChannel([](FeatureContainer& channel) { channel.executeCommand("EthActionCommand_Send"); });
    auto parameterRead = onOtherChannel([](FeatureContainer& channel) { readValue(channel, "CameraStringValue"); });
    EXPECT_EQ(send.wait_for(kHeldOff), std::future_status::timeout);
    EXPECT_EQ(parameterRead.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    netcamkit_.releaseHeldCall();
    closing.get();

    EXPECT_EQ(send.get(), "Command could not be executed. (Feature is not available.)");
    EXPECT_EQ(parameterRead.get(), "Feature could not be read. (Feature is not available.)");
    EXPECT_EQ(rig_.state(), ConnectorState::Uninitialized);
    EXPECT_FALSE(journalHas("Eth_sendActionCommand"));
    EXPECT_FALSE(journalHas("Eth_getStringValue"));
}

// A host write of a selection lands on another channel while a refresh is paused inside
// netcamkit, reading the name of the camera that it selects: the refresh ends on the selection it
// began with, and the write's own refresh follows it.
TEST(CameraConnectorSelection, ASelectionWrittenDuringARefreshTakesEffectInARefreshOfItsOwn)
{
    const ConnectorRig rig{R"({"boards": [{"type": 4354, "cameraPorts": [
        {"cameras": [{"name": "Left camera"}]}, {"cameras": []}]}]})",
        appletWithCameraPorts("0 1")};
    const NetcamkitControl netcamkit;
    FeatureContainer channel;
    channel.addFeatures(rig.features());
    const auto valueOf = [&](const char* name) {
        char value[kHostTextBufferSize];
        channel.readValue(name, value);
        return std::string(value);
    };
    rig.execute("InitializeCameraConnector");
    rig.execute("Detect");
    ASSERT_EQ(rig.state(), ConnectorState::CameraConnected);

    const struct {
        const char* feature;
        const char* value;
        ConnectorState state;
    } writes[] = {
        {"CameraIndex", "1", ConnectorState::NoCameraSelected},
        {"PortIndex", "1", ConnectorState::NoCamera},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.feature);
        ASSERT_EQ(netcamkit.holdNextCall("Eth_getCameraInfo"), 0);
        auto refresh = std::async(
            std::launch::async, [&] { return failureText<XAVException>([&] { rig.write("CameraIndex", "0"); }); });
        ASSERT_EQ(netcamkit.awaitHeldCall(5000), 0);
        auto written = std::async(std::launch::async,
            [&] { return failureText<XAVException>([&] { channel.writeValue(write.feature, write.value); }); });
        // The value is stored at once; its refresh waits for the connector.
        const auto deadline = std::chrono::steady_clock::now() + kReady;
        while (valueOf(write.feature) != write.value && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const bool stored = valueOf(write.feature) == write.value;
        netcamkit.releaseHeldCall();
        ASSERT_TRUE(stored);

        EXPECT_EQ(refresh.get(), "(nothing raised)");
        EXPECT_EQ(written.get(), "(nothing raised)");
        EXPECT_EQ(rig.state(), write.state);
        // No camera selected: the ACTION commands hidden, and no call made with a missing camera.
        EXPECT_FALSE(rig.features()->getFeature("EthActionCommand_Send")->isAvailable());
        EXPECT_EQ(netcamkit.journal().find(" handle "), std::string::npos) << netcamkit.journal();
        rig.write(write.feature, "0");
        ASSERT_EQ(rig.state(), ConnectorState::CameraConnected);
    }
}
