// GigE Vision cameras and camera ports against the netcamkit stand-in: which cameras a detection
// fetches, connects and releases, in which order, and how netcamkit's failures read.
#include "camera/EthCamPort.h"
#include "CameraStandIns.h"
#include "camera/EthCamera.h"
#include "features/XAVException.h"
#include "support/FailureText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace camera_test;
using test_support::failureText;

namespace {

// Port 0: three cameras, the first refuses; port 1: none; port 2: one camera.
constexpr const char* kRig = R"({"boards": [{"type": 4354, "cameraPorts": [
    {"cameras": [{"name": "Refusing", "refusesConnection": true}, {"name": "Second"}, {"name": "Third"}]},
    {"cameras": []},
    {"cameras": [{"name": "Solo"}]}]}]})";

class EthCamPortTest : public ::testing::Test {
protected:
    // Each call makes a new port, so a test keeps the result for as long as it needs the
    // connection.
    std::shared_ptr<EthCamPort> port(std::uint32_t index) { return EthCamPort::create(index, board_.handle()); }

    // Goes the same way as a caller, from the port's strategy to its camera. The result is a
    // strong reference, so a test that waits for the camera's end must not store it as one.
    static std::shared_ptr<Camera> cameraOf(const CamPort& port)
    {
        return CamPort::connectedCamera(port.getStrategy().lock()).lock();
    }

    // Declared before the board, so it is built first and destroyed after it.
    TestInventory inventory_{kRig};
    GigEBoard board_;
};

TEST_F(EthCamPortTest, ACameraThatRefusesIsReleasedAndTheNextOneIsConnectedAndTheThirdNeverFetched)
{
    const auto detecting = port(0);
    detecting->detect();
    // A journal line reads function, target and returned status. Camera 0/0/0 answers -3070 and is
    // released before the next fetch, which yields 0/0/1. That one connects, so 0/0/2 does not
    // appear although the count was 3.
    EXPECT_EQ(board_.journal(),
        (std::vector<std::string>{"Eth_discoverCameras board 0 = 0", "Eth_getCameraCount port 0/0 = 3",
            "Eth_getCameraByIndex port 0/0 = 0", "Eth_connectCamera camera 0/0/0 = -3070",
            "Eth_releaseCamera camera 0/0/0 = 0", "Eth_getCameraByIndex port 0/0 = 0",
            "Eth_connectCamera camera 0/0/1 = 0"}));
    // Of the two handles fetched, only the connected camera's is still open.
    EXPECT_EQ(board_.control.counter(NcksimCounterOpenCameraHandles), 1);
    ASSERT_TRUE(detecting->isConnected());
    EXPECT_EQ(cameraOf(*detecting)->getName(), "Second");
}

TEST_F(EthCamPortTest, APortWithoutCamerasIsLeftWithoutConnectionAfterOneDiscoveryAndOneCount)
{
    const auto empty = port(1);
    empty->detect();
    EXPECT_FALSE(empty->isConnected());
    EXPECT_EQ(empty->getStrategy().lock()->cameraCount(), 0u);
    // A count of 0 ends the detection, so no fetch follows.
    EXPECT_EQ(board_.journal(),
        (std::vector<std::string>{"Eth_discoverCameras board 0 = 0", "Eth_getCameraCount port 0/1 = 0"}));
    EXPECT_EQ(failureText<XAVException>([&] { empty->startAcquisition(); }), "No camera is connected");
}

TEST_F(EthCamPortTest, DetectingAgainDisconnectsAndReleasesTheOldCameraBeforeTheDiscoveryAndMakesANewOne)
{
    const auto solo = port(2);
    solo->detect();
    // Held weakly, so that the second detection can destroy the old camera object and expired()
    // can show it.
    const std::weak_ptr<Camera> first = cameraOf(*solo);
    // From here the journal holds the second detection alone.
    board_.control.clearJournal();

    solo->detect();
    // A successful disconnect leaves the camera with handle 0, which its destruction releases.
    EXPECT_EQ(board_.journal(),
        (std::vector<std::string>{"Eth_disconnectCamera camera 0/2/0 = 0", "Eth_releaseCamera handle 0 = 0",
            "Eth_discoverCameras board 0 = 0", "Eth_getCameraCount port 0/2 = 1", "Eth_getCameraByIndex port 0/2 = 0",
            "Eth_connectCamera camera 0/2/0 = 0"}));
    // The same camera 0/2/0 is connected again, but through a new object; the old one is gone.
    EXPECT_TRUE(first.expired());
    ASSERT_TRUE(solo->isConnected());
    EXPECT_EQ(cameraOf(*solo)->getName(), "Solo");
}

TEST_F(EthCamPortTest, ACameraForwardsAcquisitionAndTheGeometryWidenedWithItsSign)
{
    const auto solo = port(2);
    solo->detect();
    board_.control.clearJournal();
    solo->startAcquisition();
    solo->stopAcquisition();
    solo->setHeight(600);
    // The -1 reaches netcamkit, which refuses it with -3120. The text after the colon is the
    // description fetched for that status, hence the extra Eth_getErrorDescription line in the
    // journal below.
    EXPECT_EQ(
        failureText<std::runtime_error>([&] { solo->setWidth(-1); }), "Eth cannot set width: invalid parameter value");
    EXPECT_EQ(board_.journal(),
        (std::vector<std::string>{"Eth_startAcquisition camera 0/2/0 = 0", "Eth_stopAcquisition camera 0/2/0 = 0",
            "Eth_setIntegerValue camera 0/2/0 Height = 0", "Eth_setIntegerValue camera 0/2/0 Width = -3120",
            "Eth_getErrorDescription status -3120 = 0"}));
}

// A netcamkit failure, armed on one function, and the text that reaches the caller.
struct FailureCase {
    const char* function;
    std::int32_t status;
    // Detects once before the failure is armed. The disconnect case needs this, since a port
    // without an old camera has nothing to disconnect.
    bool connectedFirst;
    // The action is itself a detection, so the test also checks that the port ends without a
    // camera.
    bool detection;
    std::function<void(CamPort&)> action;
    // True expects an XAVException with the bare status, false a std::runtime_error with the
    // function's name and netcamkit's description.
    bool adapterException;
    std::string text;
};

TEST_F(EthCamPortTest, NetcamkitFailuresReachTheCallerInTheirOwnWords)
{
    const auto detect = [](CamPort& port) { port.detect(); };
    const auto start = [](CamPort& port) { port.startAcquisition(); };
    const auto stop = [](CamPort& port) { port.stopAcquisition(); };
    const auto height = [](CamPort& port) { port.setHeight(480); };
    // For example, a failing discovery reads "eth error code: -3040", while a failing count reads
    // "Eth_getCameraCount failed: no such camera port". Code that catches one type must not rely
    // on the text of the other.
    const std::vector<FailureCase> cases{
        {"Eth_discoverCameras", EthErrorNotDiscovered, false, true, detect, true, "eth error code: -3040"},
        {"Eth_getCameraCount", EthErrorInvalidPort, false, true, detect, false,
            "Eth_getCameraCount failed: no such camera port"},
        {"Eth_disconnectCamera", EthErrorNotConnected, true, true, detect, true, "eth error code: -3090"},
        {"Eth_startAcquisition", EthErrorAcquisitionRunning, true, false, start, false,
            "Eth_startAcquisition failed: acquisition is running"},
        {"Eth_stopAcquisition", EthErrorAcquisitionNotRunning, true, false, stop, false,
            "Eth_stopAcquisition failed: acquisition is not running"},
        {"Eth_setIntegerValue", EthErrorAccessDenied, true, false, height, true, "eth error code: -3130"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.function);
        // A new port for each case, so that no connection is carried over from the one before.
        const auto solo = port(2);
        if (c.connectedFirst)
            solo->detect();
        // Armed after the preparing detection and for one call, so the failure meets the action
        // under test and not its setup.
        ASSERT_EQ(board_.control.failNextCalls(c.function, c.status, 1), 0);
        if (c.adapterException)
            EXPECT_EQ(failureText<XAVException>([&] { c.action(*solo); }), c.text);
        else
            EXPECT_EQ(failureText<std::runtime_error>([&] { c.action(*solo); }), c.text);
        if (c.detection) {
            // A failed detection leaves the port without a camera.
            EXPECT_FALSE(solo->isConnected());
            EXPECT_EQ(solo->getStrategy().lock()->cameraCount(), 0u);
        }
    }
}

TEST_F(EthCamPortTest, AFailedFetchOrConnectionPassesTheCameraOverAndTheDetectionSucceeds)
{
    for (const char* function : {"Eth_getCameraByIndex", "Eth_connectCamera"}) {
        SCOPED_TRACE(function);
        const auto solo = port(2);
        // Port 2 has a single camera, so one failure leaves the detection no other to try. The
        // status is swallowed: detect() returns normally and the port is just not connected.
        ASSERT_EQ(board_.control.failNextCalls(function, EthErrorCameraBusy, 1), 0);
        solo->detect();
        EXPECT_FALSE(solo->isConnected());
        // Holds for both functions: a failed fetch yields no handle, and after a failed connection
        // the fetched handle is released.
        EXPECT_EQ(board_.control.counter(NcksimCounterOpenCameraHandles), 0);
    }
}

TEST_F(EthCamPortTest, ADisconnectedCameraHoldsHandleZeroAndAFailedDisconnectKeepsTheHandle)
{
    std::uint64_t handle = 0;
    ASSERT_EQ(Eth_discoverCameras(board_.handle(), 0xFFFFFFFF, 200), 0);
    // The test fetches the handle itself, so that it can compare it with the one the camera holds
    // after each disconnect.
    ASSERT_EQ(Eth_getCameraByIndex(board_.handle(), 2, 0, &handle), 0);
    {
        const auto camera = EthCamera::create(handle);
        camera->connect();
        // Fails one call, so the first disconnect throws and keeps the handle, and the second can
        // still use that handle and succeed.
        ASSERT_EQ(board_.control.failNextCalls("Eth_disconnectCamera", EthErrorInvalidHandle, 1), 0);
        EXPECT_EQ(failureText<XAVException>([&] { camera->disconnect(); }), "eth error code: -3010");
        EXPECT_EQ(camera->getHandle(), handle);
        camera->disconnect();
        EXPECT_EQ(camera->getHandle(), 0u);
        // Cleared as the last step of the scope, so what follows in the journal comes from the
        // camera's destruction.
        board_.control.clearJournal();
    }
    EXPECT_EQ(board_.journal(), (std::vector<std::string>{"Eth_releaseCamera handle 0 = 0"}));
}

} // namespace
