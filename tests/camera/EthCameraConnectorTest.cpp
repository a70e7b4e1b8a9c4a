// The camera connector's state machine and the GigE Vision connector against the framekit5 and
// netcamkit stand-ins: which features each state offers, the traces of a refresh, the way from
// state 1 to 7 and back, ports of any camera indices, and what a failed detection or initialize
// and the connector's destruction leave behind.
#include "camera/EthCameraConnector.h"
#include "ConnectorRig.h"
#include "features/XAVException.h"
#include "support/FailureText.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace connector_test;
using test_support::failureText;

namespace {

// Camera indices 0 and 1 hold a camera each, camera index 2 none.
constexpr const char* kRig = R"({"boards": [{"type": 4354, "cameraPorts": [
    {"cameras": [{"name": "Left camera", "actionGroupCount": 16,
                  "parameters": {"DeviceUserID": {"type": "string", "value": "left"}}}]},
    {"cameras": [{"name": "Right camera", "actionGroupCount": 16}]},
    {"cameras": []}]}]})";

// The tests compare whole lists with what ConnectorRig::available returns, so the order here
// counts as much as the names: it has to be the order in which the host sees the features.
const std::vector<std::string> kConfiguratorFeatures{"CameraFeatureKey", "CameraStringValue", "CameraIntValue",
    "CameraFloatValue", "CameraBooleanValue", "CameraEnumerationValue", "CameraCommand"};
const std::vector<std::string> kActionFeatures{"EthActionCommand_DeviceKeyLocal", "EthActionCommand_GroupKeyLocal",
    "EthActionCommand_GroupMaskLocal", "EthActionCommand_Send", "EthActionCommand_DeviceKeyRemote",
    "EthActionCommand_GroupKeyRemote", "EthActionCommand_GroupMaskRemote", "EthActionCommand_GroupIndexRemote",
    "EthActionCommand_ApplyGroupRemote"};

// The left list is taken by value, so the sum is a changed copy and the shared constants stay as
// they are.
std::vector<std::string> operator+(std::vector<std::string> names, const std::vector<std::string>& more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// What each state offers of the connector's own ten features.
const std::vector<std::string> kUninitialized{"InitializeCameraConnector"};
// With no valid port there is nothing to count cameras on, so CameraCount and CameraIndex are
// missing here, while PortIndex stays available and lets the host choose a port again.
const std::vector<std::string> kNoPortSelected{"CloseCameraConnector", "Detect", "PortIndex", "PortCount"};
// Serves two states, NoCamera and NoCameraSelected: both offer the same features, so only getState
// tells them apart.
const std::vector<std::string> kNoCamera{
    "CloseCameraConnector", "Detect", "CameraCount", "CameraIndex", "PortIndex", "PortCount"};
// Nine of the connector's own features, then seven of the configurator and nine action features,
// 25 in all. The two added lists must stay defined above this one: globals of one source file are
// built in order of definition, and a list further down would still be unbuilt when it is read
// here.
const std::vector<std::string> kCameraConnected
    = std::vector<std::string>{"CloseCameraConnector", "Detect", "StartAcquisition", "StopAcquisition", "CameraCount",
          "CameraIndex", "CameraName", "PortIndex", "PortCount"}
    + kConfiguratorFeatures + kActionFeatures;

// Each test gets a new connector over three camera ports, two of them with a camera, in state
// Uninitialized. Nothing is initialized or detected until the test asks for it.
class EthCameraConnectorTest : public ::testing::Test {
protected:
    std::vector<std::string> journal() const { return lines(netcamkit_.journal()); }
    std::string writeFailure(const char* name, const std::string& value) const
    {
        // Only a failure that reaches the host as XAVException is wanted here. The tests of a
        // failing Detect or Initialize call failureText without that type.
        return failureText<XAVException>([&] { rig_.write(name, value); });
    }
    std::string executeFailure(const char* name) const
    {
        return failureText<XAVException>([&] { rig_.execute(name); });
    }
    // Brings the connector to state 7 on the given port and clears the journal last, so that a
    // test sees only the library calls it causes itself. The assertion inside ends this helper but
    // not the calling test, which would then run on with an uncleared journal.
    void reachCameraConnected(const char* portIndex = "0") const
    {
        rig_.execute("InitializeCameraConnector");
        rig_.execute("Detect");
        rig_.write("PortIndex", portIndex);
        ASSERT_EQ(rig_.state(), ConnectorState::CameraConnected);
        netcamkit_.clearJournal();
    }

    ConnectorRig rig_{kRig, appletWithCameraPorts("0 1 2")};
    NetcamkitControl netcamkit_;
};

} // namespace

TEST_F(EthCameraConnectorTest, EachStateOffersExactlyItsFeaturesAndValues)
{
    // One move of the connector and what must hold after it. The steps build on each other: each
    // starts in the state that the one before it left, so they can't be reordered or taken out
    // singly.
    struct Step {
        const char* what;
        std::function<void()> action;
        ConnectorState state;
        std::vector<std::string> available;
        std::vector<std::pair<const char*, std::string>> values;
    };
    // Port 0 has one camera, so CameraIndex 1 is the first index past its end and gives
    // NoCameraSelected, not NoCamera. Going back to 0 finds the camera again without another
    // Detect, and so does PortIndex 1 after the index -1.
    const std::vector<Step> steps{
        {"made", [] {}, ConnectorState::Uninitialized, kUninitialized, {}},
        // The new ports hold no connection yet.
        {"initialized", [&] { rig_.execute("InitializeCameraConnector"); }, ConnectorState::NoCamera, kNoCamera,
            {{"PortCount", "3"}, {"PortIndex", "0"}, {"CameraCount", "0"}, {"CameraIndex", "0"}}},
        {"detected", [&] { rig_.execute("Detect"); }, ConnectorState::CameraConnected, kCameraConnected,
            {{"CameraCount", "1"}, {"CameraName", "Left camera"}}},
        {"camera index past the cameras", [&] { rig_.write("CameraIndex", "1"); }, ConnectorState::NoCameraSelected,
            kNoCamera, {{"CameraIndex", "1"}}},
        {"camera index 0 again", [&] { rig_.write("CameraIndex", "0"); }, ConnectorState::CameraConnected,
            kCameraConnected, {{"CameraName", "Left camera"}}},
        {"a port without camera", [&] { rig_.write("PortIndex", "2"); }, ConnectorState::NoCamera, kNoCamera,
            {{"CameraCount", "0"}}},
        // Widened with its sign and compared unsigned: out of range.
        {"port index -1", [&] { rig_.write("PortIndex", "-1"); }, ConnectorState::NoPortSelected, kNoPortSelected,
            {{"PortIndex", "-1"}, {"PortCount", "3"}}},
        {"the other camera", [&] { rig_.write("PortIndex", "1"); }, ConnectorState::CameraConnected, kCameraConnected,
            {{"CameraName", "Right camera"}}},
        {"closed", [&] { rig_.execute("CloseCameraConnector"); }, ConnectorState::Uninitialized, kUninitialized, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(rig_.state(), step.state);
        EXPECT_EQ(rig_.available(), step.available);
        // Only values whose features the state offers can be listed in a step, since reading an
        // unavailable feature raises an exception.
        for (const auto& [name, value] : step.values)
            EXPECT_EQ(rig_.read(name), value) << name;
    }
    // Unavailable features refuse the host, the value features too.
    EXPECT_EQ(failureText<XAVException>([&] { rig_.read("PortCount"); }),
        "Feature could not be read. (Feature is not available.)");
    // The last step closed the connector, so Detect is unavailable again, as it was before the
    // first Initialize.
    EXPECT_EQ(executeFailure("Detect"), "Command could not be executed. (Feature is not available.)");
}

TEST(EthCameraConnectorTraces, ARefreshThatEndsInState7TracesTheCascadeOnTheWayDown)
{
    // Made before the rig, so the log is in place for everything the connector traces and is
    // destroyed after it.
    const test_support::TraceLog log{"4,quor.Talvek.CameraConnector=1"};
    const ConnectorRig rig{kRig, appletWithCameraPorts("0 1 2")};
    rig.execute("InitializeCameraConnector");
    rig.execute("Detect");
    // Initialize and Detect have traced lines of their own. The length at this point marks where
    // the text of the one refresh under test begins.
    const std::size_t before = log.text().size();

    // The index is 0 already. Writing the same value still runs a full refresh, which is what
    // makes this a refresh without a change of state.
    rig.write("CameraIndex", "0");

    // Each line as "<source and line>|<message>", the thread id left out.
    std::vector<std::string> traces;
    // A line that holds "source-file=camera/CameraConnector,source-line=244,thread-id=…" and later
    // "|Connector State (found ports): 3" becomes
    // "source-file=camera/CameraConnector,source-line=244|Connector State (found ports): 3". The
    // thread id differs from run to run and would spoil the comparison.
    for (const std::string& line : lines(log.text().substr(before))) {
        const std::size_t source = line.find("source-file=");
        const std::size_t thread = line.find(",thread-id=");
        const std::size_t message = line.find('|');
        ASSERT_NE(line.find("[1] quor.Talvek.CameraConnector: "), std::string::npos) << line;
        // The positions are used as substring bounds below; a missing part would make substr throw
        // instead of giving a readable failure.
        ASSERT_TRUE(source != std::string::npos && thread != std::string::npos && message != std::string::npos);
        traces.push_back(line.substr(source, thread - source) + line.substr(message));
    }
    // The source line numbers are part of the expected text, so the test fails when the connector
    // traces the same message under another number.
    const std::string site = "source-file=camera/CameraConnector,source-line=";
    std::vector<std::string> expected{
        site + "244|Connector State (found ports): 3", site + "259|Connector State (found cameras): 1"};
    // The two counts come first, then one line for each of seven states, nine lines in all. The
    // order is part of the check: the state reached, 7, comes first and Uninitialized, 1, last.
    for (const char* state : {"7", "4", "5", "2", "3", "0", "1"})
        expected.push_back(site + "165|Connector update state : " + state);
    EXPECT_EQ(traces, expected);
}

TEST_F(EthCameraConnectorTest, GoesFromState1To7ThroughItsFeaturesServesTheCameraAndClosesBackTo1)
{
    rig_.execute("InitializeCameraConnector");
    // The exact match also shows that initializing does not look for cameras: discovery waits for
    // Detect.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Eth_initBoard board 0 = 0"}));
    rig_.execute("Detect");
    rig_.write("PortIndex", "0");
    rig_.write("CameraIndex", "0");
    ASSERT_EQ(rig_.state(), ConnectorState::CameraConnected);
    EXPECT_EQ(rig_.read("CameraName"), "Left camera");
    EXPECT_EQ(rig_.available(), kCameraConnected);

    // The configurator reaches the selected camera.
    rig_.write("CameraFeatureKey", "DeviceUserID");
    // CameraFeatureKey chooses the camera parameter, and the value features then work on it.
    // "left" is the DeviceUserID that kRig gives to the camera of port 0, so the text has come
    // from the camera itself.
    EXPECT_EQ(rig_.read("CameraStringValue"), "left");

    rig_.write("EthActionCommand_DeviceKeyLocal", "17");
    rig_.write("EthActionCommand_GroupKeyLocal", "34");
    rig_.write("EthActionCommand_GroupMaskLocal", "51");
    rig_.execute("EthActionCommand_Send");
    const std::vector<NcksimActionCommand> sent = netcamkit_.actionCommands(0);
    // Stops the test when nothing was sent, because sent[0] on an empty list would be undefined.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].portIndex, 0u);
    EXPECT_EQ(sent[0].deviceKey, 17u);
    EXPECT_EQ(sent[0].groupKey, 34u);
    EXPECT_EQ(sent[0].groupMask, 51u);

    rig_.execute("StartAcquisition");
    rig_.execute("StopAcquisition");

    // From here on the journal holds the closing alone, so its last line and its count of
    // disconnects belong to CloseCameraConnector.
    netcamkit_.clearJournal();
    rig_.execute("CloseCameraConnector");
    EXPECT_EQ(rig_.state(), ConnectorState::Uninitialized);
    EXPECT_EQ(rig_.available(), kUninitialized);
    // Both cameras are disconnected and released before the board is freed.
    const std::vector<std::string> closing = journal();
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Eth_freeBoard board 0 = 0");
    // The prefix names board 0 and leaves the port open, so it matches cameras 0/0/0 and 0/1/0.
    // Port 2 has no camera and adds nothing, which makes two, although only the camera of port 0
    // was selected.
    EXPECT_EQ(std::count_if(closing.begin(), closing.end(),
                  [](const std::string& line) { return line.starts_with("Eth_disconnectCamera camera 0/"); }),
        2);
    // The journal shows the order of the calls; the counters show that nothing is left open after
    // them.
    EXPECT_EQ(netcamkit_.counter(NcksimCounterOpenCameraHandles), 0);
    EXPECT_EQ(netcamkit_.counter(NcksimCounterOpenBoards), 0);
}

TEST_F(EthCameraConnectorTest, ASecondInitializeIsRefusedWithoutALibraryCallAndKeepsTheState)
{
    rig_.execute("InitializeCameraConnector");
    // Drops the Eth_initBoard of the first initialize, so that an empty journal below proves that
    // the second one never got as far as netcamkit.
    netcamkit_.clearJournal();
    EXPECT_EQ(
        executeFailure("InitializeCameraConnector"), "Command could not be executed. (Feature is not available.)");
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(rig_.state(), ConnectorState::NoCamera);
}

TEST_F(EthCameraConnectorTest, StartAndStopReachTheSelectedCamera)
{
    // Port 1 is chosen because 0 is the starting value of both indices: a call that ignored the
    // selection would reach camera 0/0/0 and fail the test. The journal names a camera as board,
    // port and camera, here 0/1/0.
    reachCameraConnected("1");
    rig_.execute("StartAcquisition");
    rig_.execute("StopAcquisition");
    EXPECT_EQ(journal(),
        (std::vector<std::string>{"Eth_startAcquisition camera 0/1/0 = 0", "Eth_stopAcquisition camera 0/1/0 = 0"}));
}

TEST_F(EthCameraConnectorTest, TheActionCommandsCallNetcamkitWithTheSelectedPortAndCameraAndTheHostsValues)
{
    reachCameraConnected("1");
    // The largest 32-bit unsigned value: it would not survive a conversion through a signed 32-bit
    // number.
    rig_.write("EthActionCommand_DeviceKeyLocal", "4294967295");
    rig_.write("EthActionCommand_GroupKeyLocal", "2");
    rig_.write("EthActionCommand_GroupMaskLocal", "3");
    // Writing the Local values only stores them in the connector. The library hears of them when
    // Send is executed, with all three at once.
    EXPECT_TRUE(journal().empty());
    rig_.execute("EthActionCommand_Send");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Eth_sendActionCommand port 0/1 = 0"}));
    const std::vector<NcksimActionCommand> sent = netcamkit_.actionCommands(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].portIndex, 1u);
    EXPECT_EQ(sent[0].deviceKey, 4294967295u);
    EXPECT_EQ(sent[0].groupKey, 2u);
    EXPECT_EQ(sent[0].groupMask, 3u);

    // A write of either Remote key writes the camera's device key, from DeviceKeyRemote.
    netcamkit_.clearJournal();
    rig_.write("EthActionCommand_DeviceKeyRemote", "7");
    rig_.write("EthActionCommand_GroupKeyRemote", "9");
    rig_.write("EthActionCommand_GroupMaskRemote", "5");
    rig_.write("EthActionCommand_GroupIndexRemote", "12");
    // Four writes, two library calls: the mask and the group index are only kept for
    // ApplyGroupRemote.
    EXPECT_EQ(journal(),
        (std::vector<std::string>{"Eth_setValueFromBuffer camera 0/1/0 actionDeviceKey = 0",
            "Eth_setValueFromBuffer camera 0/1/0 actionDeviceKey = 0"}));
    std::uint32_t value = 0;
    ASSERT_EQ(netcamkit_.actionSetting(0, 1, 0, "actionDeviceKey", value), 0);
    EXPECT_EQ(value, 7u);

    netcamkit_.clearJournal();
    // The group index written above becomes the end of the parameter names: 12 gives
    // actionGroupKey12 and actionGroupMask12. The key goes first, then the mask.
    rig_.execute("EthActionCommand_ApplyGroupRemote");
    EXPECT_EQ(journal(),
        (std::vector<std::string>{"Eth_setValueFromBuffer camera 0/1/0 actionGroupKey12 = 0",
            "Eth_setValueFromBuffer camera 0/1/0 actionGroupMask12 = 0"}));
    // The assertion matters because value is used again: after a failed query it would still hold
    // the 7 read before, and the next line would compare that.
    ASSERT_EQ(netcamkit_.actionSetting(0, 1, 0, "actionGroupKey12", value), 0);
    EXPECT_EQ(value, 9u);
    ASSERT_EQ(netcamkit_.actionSetting(0, 1, 0, "actionGroupMask12", value), 0);
    EXPECT_EQ(value, 5u);

    // A failed key write leaves the mask unwritten; a failed command tells the status.
    netcamkit_.clearJournal();
    // Only the next call fails. The journal below ends with the key write, which shows that the
    // command stops at the first failure.
    ASSERT_EQ(netcamkit_.failNextCalls("Eth_setValueFromBuffer", EthErrorParameterNotAvailable, 1), 0);
    EXPECT_EQ(
        executeFailure("EthActionCommand_ApplyGroupRemote"), "Command could not be executed. (eth error code: -3100)");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Eth_setValueFromBuffer camera 0/1/0 actionGroupKey12 = -3100"}));
    ASSERT_EQ(netcamkit_.failNextCalls("Eth_sendActionCommand", EthErrorInvalidPort, 1), 0);
    EXPECT_EQ(executeFailure("EthActionCommand_Send"), "Command could not be executed. (eth error code: -3050)");
    // A failed remote write keeps the value written.
    ASSERT_EQ(netcamkit_.failNextCalls("Eth_setValueFromBuffer", EthErrorAccessDenied, 1), 0);
    EXPECT_EQ(
        writeFailure("EthActionCommand_DeviceKeyRemote", "8"), "Feature could not be written. (eth error code: -3130)");
    // The value is stored although the call to the camera failed, so the host reads back what it
    // wrote last and not what the camera holds.
    EXPECT_EQ(rig_.read("EthActionCommand_DeviceKeyRemote"), "8");
}

TEST_F(EthCameraConnectorTest, OutsideState7TheActionCommandsAreHiddenAndKeepTheHostsValues)
{
    reachCameraConnected();
    rig_.write("EthActionCommand_GroupKeyLocal", "21");
    rig_.write("EthActionCommand_GroupIndexRemote", "3");
    // Port 2 has no camera, so this leaves state 7 while the board stays open and the ports stay
    // known.
    rig_.write("PortIndex", "2");
    for (const std::string& name : kActionFeatures)
        EXPECT_FALSE(rig_.features()->getFeature(name)->isAvailable()) << name;
    EXPECT_EQ(executeFailure("EthActionCommand_Send"), "Command could not be executed. (Feature is not available.)");
    EXPECT_EQ(writeFailure("EthActionCommand_DeviceKeyRemote", "1"),
        "Feature could not be written. (Feature is not available.)");
    // Neither the refused calls nor the move to a port without camera reach netcamkit.
    EXPECT_TRUE(journal().empty());

    // The values belong to the connector and not to the port or the state, so they are there again
    // once the features are available.
    rig_.write("PortIndex", "0");
    EXPECT_EQ(rig_.read("EthActionCommand_GroupKeyLocal"), "21");
    EXPECT_EQ(rig_.read("EthActionCommand_GroupIndexRemote"), "3");
}

// A camera on each of netcamkit's camera ports 0, 1 and 2.
constexpr const char* kThreeCameras = R"({"boards": [{"type": 4354, "cameraPorts": [
    {"cameras": [{"name": "Left camera"}]}, {"cameras": [{"name": "Right camera"}]},
    {"cameras": [{"name": "Far camera"}]}]}]})";
// Indexed by netcamkit's camera port, so the names must stay in the order of kThreeCameras.
const std::vector<std::string> kThreeCameraNames{"Left camera", "Right camera", "Far camera"};

// How an applet numbers its camera ports, and which camera index the host should then find under
// each PortIndex. The two lists can differ in order and in length.
struct CameraPortLayout {
    const char* name;
    const char* cameraPorts; // the applet's camera indices, in the order of its camera ports
    std::vector<std::uint32_t> cameraIndexOfPort; // under PortIndex 0, 1, …
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of CameraPortLayout. Without it a failure would show the parameter as raw bytes.
void PrintTo(const CameraPortLayout& layout, std::ostream* stream) { *stream << layout.cameraPorts; }

class EthCameraConnectorLayouts : public testing::TestWithParam<CameraPortLayout> { };

// PortIndex counts the ports in the order of their camera indices, whatever those are, and the
// library calls go to the camera index of the selected port.
TEST_P(EthCameraConnectorLayouts, EveryPortIsReachableWhateverTheCameraIndicesOfTheCameraPorts)
{
    const CameraPortLayout& layout = GetParam();
    const ConnectorRig rig{kThreeCameras, appletWithCameraPorts(layout.cameraPorts)};
    const NetcamkitControl netcamkit;
    rig.execute("InitializeCameraConnector");
    EXPECT_EQ(rig.state(), ConnectorState::NoCamera);
    rig.execute("Detect");
    // Counts different camera indices and not the applet's entries: "2 0 0" has three entries but
    // gives a PortCount of 2.
    EXPECT_EQ(rig.read("PortCount"), std::to_string(layout.cameraIndexOfPort.size()));
    for (std::size_t portIndex = 0; portIndex < layout.cameraIndexOfPort.size(); ++portIndex) {
        // With "2 0 0" the expected list is {0, 2}: PortIndex 1 stands for camera index 2, so its
        // name is "Far camera" and its calls go to camera 0/2/0 and port 0/2.
        const std::string cameraIndex = std::to_string(layout.cameraIndexOfPort[portIndex]);
        SCOPED_TRACE("PortIndex " + std::to_string(portIndex));
        rig.write("PortIndex", std::to_string(portIndex));
        ASSERT_EQ(rig.state(), ConnectorState::CameraConnected);
        EXPECT_EQ(rig.read("CameraName"), kThreeCameraNames[layout.cameraIndexOfPort[portIndex]]);
        // Cleared on each pass and after the port is chosen, since choosing a port with a camera
        // makes library calls of its own.
        netcamkit.clearJournal();
        rig.execute("StartAcquisition");
        rig.execute("StopAcquisition");
        rig.execute("EthActionCommand_Send");
        const std::string camera = "camera 0/" + cameraIndex + "/0";
        EXPECT_EQ(lines(netcamkit.journal()),
            (std::vector<std::string>{"Eth_startAcquisition " + camera + " = 0",
                "Eth_stopAcquisition " + camera + " = 0", "Eth_sendActionCommand port 0/" + cameraIndex + " = 0"}));
    }
    // The first index past the end: 1 for the layout with one port, 2 for the others.
    rig.write("PortIndex", std::to_string(layout.cameraIndexOfPort.size()));
    EXPECT_EQ(rig.state(), ConnectorState::NoPortSelected);
}

// Two camera ports with one camera index reach one netcamkit port: the later one serves it.
INSTANTIATE_TEST_SUITE_P(Layouts, EthCameraConnectorLayouts,
    testing::Values(CameraPortLayout{"ZeroAndTwo", "0 2", {0, 2}}, CameraPortLayout{"OneAlone", "1", {1}},
        CameraPortLayout{"TwoThenZeroTwice", "2 0 0", {0, 2}}),
    [](const testing::TestParamInfo<CameraPortLayout>& info) { return std::string(info.param.name); });

TEST(EthCameraConnectorDetection, AWalkThatFailsAtAPortLeavesThePortsAfterItWithTheirCameras)
{
    const ConnectorRig rig{kThreeCameras, appletWithCameraPorts("0 1 2")};
    const NetcamkitControl netcamkit;
    rig.execute("InitializeCameraConnector");
    rig.execute("Detect");
    rig.write("PortIndex", "1");
    // The walk below needs a selected camera on a port behind the one that fails; port 1 is that
    // port.
    ASSERT_EQ(rig.state(), ConnectorState::CameraConnected);
    netcamkit.clearJournal();

    // The count of port 0 fails: its camera is gone, the walk ends there, and the refresh names
    // the camera that port 1 still holds.
    ASSERT_EQ(netcamkit.failNextCalls("Eth_getCameraCount", EthErrorNotDiscovered, 1), 0);
    EXPECT_EQ(failureText([&] { rig.execute("Detect"); }),
        "Eth_getCameraCount failed: no camera discovery has run on the board");
    // Detect first gives back the camera of port 0, then runs the discovery and asks for the
    // count. The error description goes into the exception's text. Eth_getCameraInfo comes last,
    // so the refresh runs even though the command ends with an exception.
    EXPECT_EQ(lines(netcamkit.journal()),
        (std::vector<std::string>{"Eth_disconnectCamera camera 0/0/0 = 0", "Eth_releaseCamera handle 0 = 0",
            "Eth_discoverCameras board 0 = 0", "Eth_getCameraCount port 0/0 = -3040",
            "Eth_getErrorDescription status -3040 = 0", "Eth_getCameraInfo camera 0/1/0 = 0"}));
    EXPECT_EQ(rig.state(), ConnectorState::CameraConnected);
    EXPECT_EQ(rig.read("CameraName"), "Right camera");
    // Port 2 was not reached by the failed walk and still has its camera from the first Detect.
    // Port 0 had already given its camera back, so it now shows NoCamera.
    rig.write("PortIndex", "2");
    EXPECT_EQ(rig.state(), ConnectorState::CameraConnected);
    rig.write("PortIndex", "0");
    EXPECT_EQ(rig.state(), ConnectorState::NoCamera);
}

TEST(EthCameraConnectorTearDown, ADestroyedConnectorReleasesItsCamerasBeforeItFreesTheBoard)
{
    // Declared outside the inner block because the journal and the counters are read after the rig
    // is gone.
    const NetcamkitControl netcamkit;
    {
        const ConnectorRig rig{kThreeCameras, appletWithCameraPorts("0 1 2")};
        rig.execute("InitializeCameraConnector");
        rig.execute("Detect");
        // Makes sure that there is something to release: without three open handles here, the zero
        // counts below would prove nothing.
        ASSERT_EQ(netcamkit.counter(NcksimCounterOpenCameraHandles), 3);
        netcamkit.clearJournal();
    }
    const std::vector<std::string> journal = lines(netcamkit.journal());
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "Eth_freeBoard board 0 = 0");
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenBoards), 0);
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenCameraHandles), 0);
    // None left connected for the board to disconnect, none released after it.
    EXPECT_EQ(netcamkit.counter(NcksimCounterCamerasConnectedAtFree), 0);
    EXPECT_EQ(netcamkit.counter(NcksimCounterStrayReleases), 0);
}

TEST(EthCameraConnectorInitialize, AnInitializeThatFailsAfterTheBoardOpenedFreesItSoThatTheNextOneTriesAgain)
{
    const ConnectorRig rig{kRig, appletWithCameraPorts("0 1")};
    const NetcamkitControl netcamkit;
    framekit_test::StandInControl framekit;
    // Set only after the rig stands, because building the applet reads parameters through the same
    // function and would use up the one failure.
    ASSERT_EQ(framekit.failNextCalls("Fk_getParameterWithType", FkErrorParameterNotAvailable, 0, 1), 0);

    EXPECT_EQ(failureText([&] { rig.execute("InitializeCameraConnector"); }), "Cannot get the number of cam ports");
    // The board had been opened before the port count failed. Left open, it would stay with a
    // connector that reports Uninitialized.
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenBoards), 0);
    EXPECT_EQ(rig.state(), ConnectorState::Uninitialized);
    EXPECT_EQ(rig.available(), kUninitialized);

    // The next initialize opens the board again.
    netcamkit.clearJournal();
    rig.execute("InitializeCameraConnector");
    EXPECT_EQ(rig.state(), ConnectorState::NoCamera);
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenBoards), 1);
    const std::vector<std::string> again = lines(netcamkit.journal());
    ASSERT_FALSE(again.empty());
    // Starting with Eth_initBoard shows that the second attempt does the whole work again and
    // doesn't build on leftovers of the first.
    EXPECT_EQ(again.front(), "Eth_initBoard board 0 = 0");
}
