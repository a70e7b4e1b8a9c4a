// GenICam cameras and camera ports against the quor_genicam stand-in: the check of the info
// record, at detection and at every later name, and how quor_genicam's failures read.
#include "camera/QgcCamPort.h"
#include "CameraStandIns.h"
#include "camera/QgcCamera.h"
#include "features/XAVException.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace camera_test;
using test_support::failureText;

namespace {

// Port 0: a camera; port 1: a camera that refuses; port 2: none.
constexpr const char* kRig = R"({"boards": [{"type": 4610, "cameraPorts": [
    {"cameras": [{"name": "Line camera", "serialNumber": "QG-1"}]},
    {"cameras": [{"name": "Refusing", "refusesConnection": true}]},
    {"cameras": []}]}]})";

// Gives each test its own rig and board, so a fault set in one test does not carry into the next.
class QgcCamPortTest : public ::testing::Test {
protected:
    // Returns a new port on each call; state such as a connected camera lives in that object, so a
    // test that looks at it afterwards keeps the pointer.
    std::shared_ptr<QgcCamPort> port(std::uint32_t index) { return QgcCamPort::create(index, board_.handle()); }

    // Stays in front of board_: members are built in this order and destroyed in reverse, so the
    // rig exists before the board and outlives it.
    TestInventory inventory_{kRig};
    GenICamBoard board_;
};

TEST_F(QgcCamPortTest, DetectionFetchesChecksAndConnectsThePortsCamera)
{
    const auto line = port(0);
    line->detect();
    EXPECT_EQ(board_.journal(),
        (std::vector<std::string>{"Qgc_getCameraByPort port 0/0 = 0", "Qgc_getCameraInfo camera 0/0 = 0",
            "Qgc_connectCamera camera 0/0 = 0"}));
    ASSERT_TRUE(line->isConnected());
    // Both getStrategy() and connectedCamera() hand out weak pointers, hence the two locks; the
    // camera is held by a shared pointer while the test uses it.
    const auto camera = CamPort::connectedCamera(line->getStrategy().lock()).lock();
    EXPECT_EQ(camera->getName(), "Line camera");
    // Acquisition runs on the frame grabber: the camera is not asked.
    board_.control.clearJournal();
    line->startAcquisition();
    line->stopAcquisition();
    EXPECT_TRUE(board_.journal().empty());
}

TEST_F(QgcCamPortTest, ACameraWhoseInfoRecordOrOneOfItsPointersIsMissingIsNotConnected)
{
    for (const std::int32_t fault : {QgcsimInfoWithoutName, QgcsimInfoWithoutSerial, QgcsimInfoMissing}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(board_.control.setInfoFault(0, 0, fault), 0);
        // The journal accumulates. Without clearing it, the second round would count four calls
        // instead of its own two.
        board_.control.clearJournal();
        const auto line = port(0);
        EXPECT_EQ(failureText<XAVException>([&] { line->detect(); }), "Cam info is not defined");
        EXPECT_FALSE(line->isConnected());
        const std::vector<std::string> journal = board_.journal();
        // The two calls are the fetch by port and the info request; a third would be
        // Qgc_connectCamera, made in spite of the bad record.
        EXPECT_EQ(journal.size(), 2u) << "no connection after the record: " << journal.back();
    }
}

TEST_F(QgcCamPortTest, TheNameChecksTheInfoRecordAtEveryCall)
{
    const auto line = port(0);
    line->detect();
    const auto camera = CamPort::connectedCamera(line->getStrategy().lock()).lock();
    // The fault is set after a successful connection, so getName() can only fail if it asks for
    // the record again; a name kept since detection would still read "Line camera".
    ASSERT_EQ(board_.control.setInfoFault(0, 0, QgcsimInfoWithoutName), 0);
    EXPECT_EQ(failureText<XAVException>([&] { camera->getName(); }), "Cam info is not defined");
    ASSERT_EQ(board_.control.setInfoFault(0, 0, QgcsimInfoMissing), 0);
    EXPECT_EQ(failureText<XAVException>([&] { camera->getName(); }), "Cam info is not defined");
}

TEST_F(QgcCamPortTest, EveryFailureOfTheDetectionReachesTheCallerAsAnErrorCodeFailure)
{
    EXPECT_EQ(failureText<XAVException>([&] { port(1)->detect(); }), "qgc error code: -4080");
    EXPECT_EQ(failureText<XAVException>([&] { port(2)->detect(); }), "qgc error code: -4070");
    // Arms a single failure of the connect call: the fetch and the record check still pass, and
    // the code comes back as -4010.
    ASSERT_EQ(board_.control.failNextCalls("Qgc_connectCamera", QgcErrorInvalidHandle, 1), 0);
    const auto line = port(0);
    EXPECT_EQ(failureText<XAVException>([&] { line->detect(); }), "qgc error code: -4010");
    EXPECT_FALSE(line->isConnected());
    // The armed failure is used up by now. This refusal comes from the port, which holds no camera
    // after the failed connection.
    EXPECT_EQ(failureText<XAVException>([&] { line->startAcquisition(); }), "No camera is connected");
}

} // namespace
