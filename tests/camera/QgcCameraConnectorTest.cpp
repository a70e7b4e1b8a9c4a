// The GenICam connector against the framekit5 and quor_genicam stand-ins: the library on the
// applet's frame grabber, ports made at detection, and the failures that a detection survives.
#include "ConnectorRig.h"
#include "features/XAVException.h"
#include "support/FailureText.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace connector_test;
using test_support::failureText;

namespace {

// Three ports with one camera each, named after their library port, so that a test can tell which
// one a PortIndex really selects.
constexpr const char* kRig = R"({"boards": [{"type": 4610, "cameraPorts": [
    {"cameras": [{"name": "Port 0 camera"}]},
    {"cameras": [{"name": "Port 1 camera"}]},
    {"cameras": [{"name": "Port 2 camera"}]}]}]})";

/// The messages of the connector's level-4 lines.
std::vector<std::string> failureMessages(const std::string& log)
{
    // Keeps what follows the first '|': "...thread-id=7|qgc error code: -4140" yields "qgc error
    // code: -4140". The thread id differs between runs and is cut off with the prefix.
    std::vector<std::string> messages;
    for (const std::string& line : lines(log))
        if (line.find("[4] quor.Talvek.CameraConnector: thread-id=") != std::string::npos)
            messages.push_back(line.substr(line.find('|') + 1));
    return messages;
}

class QgcCameraConnectorTest : public ::testing::Test {
protected:
    std::vector<std::string> journal() const { return lines(genicam_.journal()); }

    // Declared before the rig, so logging is set up before the connector is built and is still
    // there while the connector is destroyed.
    const test_support::TraceLog log_;
    const ConnectorRig rig_{kRig, appletWithCameraPorts("0")};
    const QuorGenicamControl genicam_{};
};

} // namespace

TEST_F(QgcCameraConnectorTest, KnowsNoPortUntilItDetectsAndConnectsEveryPortsCameraAtOnce)
{
    rig_.execute("InitializeCameraConnector");
    EXPECT_EQ(journal(), (std::vector<std::string>{"Qgc_initLibrary board 0 = 0"}));
    EXPECT_EQ(rig_.state(), ConnectorState::NoPorts);
    EXPECT_EQ(rig_.available(), (std::vector<std::string>{"CloseCameraConnector", "Detect"}));

    // A second initialize is refused before it reaches the library.
    genicam_.clearJournal();
    // The refusal comes from the feature's availability, which the first initialize withdrew; the
    // empty journal below shows that the library was not called a second time.
    EXPECT_EQ(failureText<XAVException>([&] { rig_.execute("InitializeCameraConnector"); }),
        "Command could not be executed. (Feature is not available.)");
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(rig_.state(), ConnectorState::NoPorts);

    rig_.execute("Detect");
    EXPECT_EQ(rig_.state(), ConnectorState::CameraConnected);
    EXPECT_EQ(rig_.read("PortCount"), "3");
    EXPECT_EQ(rig_.read("CameraName"), "Port 0 camera");
    // Only the first call is pinned: discovery comes before the calls for the single ports, whose
    // order is left open here.
    EXPECT_EQ(journal().front(), "Qgc_discoverCameras board 0 = 0");
    // No ACTION commands on GenICam boards.
    EXPECT_EQ(rig_.features()->getFeatureCount(), 17u);

    genicam_.clearJournal();
    rig_.execute("CloseCameraConnector");
    EXPECT_EQ(rig_.state(), ConnectorState::Uninitialized);
    // Closing takes exactly one library call, although three cameras are connected: no call per
    // camera goes ahead of it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Qgc_freeLibrary board 0 = 0"}));
}

TEST_F(QgcCameraConnectorTest, ADiscoveryThatFailsIsLoggedAndTheDetectionSucceedsWithoutPorts)
{
    rig_.execute("InitializeCameraConnector");
    // Set after the initialize and for one call, so just the discovery inside the next Detect
    // fails.
    ASSERT_EQ(genicam_.failNextCalls("Qgc_discoverCameras", QgcErrorInventory, 1), 0);
    // Runs without a failure check on purpose: an exception leaving Detect would end the test
    // here.
    rig_.execute("Detect");
    EXPECT_EQ(failureMessages(log_.text()), (std::vector<std::string>{"qgc error code: -4140"}));
    EXPECT_EQ(rig_.state(), ConnectorState::NoPorts);
    // Detect stays available, so the host can try again without closing the connector first.
    EXPECT_EQ(rig_.available(), (std::vector<std::string>{"CloseCameraConnector", "Detect"}));
}

TEST_F(QgcCameraConnectorTest, APortThatFailsIsLoggedAndLeftOutAndEveryOtherPortCanBeSelected)
{
    // The fault hits the middle one of three ports, so that leaving it out would show as a gap in
    // the numbering.
    ASSERT_EQ(genicam_.setInfoFault(0, 1, QgcsimInfoWithoutName), 0);
    rig_.execute("InitializeCameraConnector");
    rig_.execute("Detect");
    // A failure of one port is logged with the library's port number in front, whereas the failed
    // discovery above is logged with the bare error text.
    EXPECT_EQ(failureMessages(log_.text()),
        (std::vector<std::string>{"Cannot detect cameras on port 1: Cam info is not defined"}));
    EXPECT_EQ(rig_.read("PortCount"), "2");

    // The ports are keyed without a gap: PortIndex 1 selects library port 2.
    rig_.write("PortIndex", "1");
    EXPECT_EQ(rig_.state(), ConnectorState::CameraConnected);
    EXPECT_EQ(rig_.read("CameraName"), "Port 2 camera");
    // Two ports are left, with the indexes 0 and 1. Index 2 is accepted by the write but selects
    // nothing, which shows in the state and not as an exception.
    rig_.write("PortIndex", "2");
    EXPECT_EQ(rig_.state(), ConnectorState::NoPortSelected);
}
