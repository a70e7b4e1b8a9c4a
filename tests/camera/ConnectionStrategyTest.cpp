// Connection strategies and the port's detection cycle with a scripted camera and port: the
// release of a camera whose disconnect fails, in every place that releases one.
#include "camera/ConnectionStrategy.h"
#include "camera/CamPort.h"
#include "features/XAVException.h"
#include "support/FailureText.h"
#include "support/InertCamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using test_support::failureText;

namespace {

// What happened to the scripted cameras, in order.
struct CameraLog {
    std::vector<std::string> events;
};

// Writes its own disconnect, start and destruction into a log shared with the port, so that one
// comparison checks the order of camera events and searches.
class ScriptedCamera final : public test_support::InertCamera {
public:
    ScriptedCamera(std::string name, CameraLog& log, bool disconnectFails)
        : name_(std::move(name)), log_(log), disconnectFails_(disconnectFails)
    {
    }
    // Logs without disconnecting, so a "disconnect" entry before "destroyed" shows that the code
    // under test asked for it.
    ~ScriptedCamera() { log_.events.push_back("destroyed " + name_); }

    void disconnect() override
    {
        // Logged before the throw, so a failed attempt leaves its entry too.
        log_.events.push_back("disconnect " + name_);
        if (disconnectFails_)
            throw XAVException("eth error code: -7");
    }
    void startAcquisition() override { log_.events.push_back("start " + name_); }
    std::string getName() const override { return name_; }

private:
    std::string name_;
    // The destructor writes here, so the log has to outlive the cameras. The tests declare it
    // first, because locals are destroyed in reverse order.
    CameraLog& log_;
    bool disconnectFails_;
};

// Finds the cameras that the test puts in front of it, one detection at a time.
class ScriptedPort final : public CamPort {
public:
    explicit ScriptedPort(CameraLog& log) : log_(log) { }

    // A detection takes these away. A test fills the list again before the next detect(), or that
    // search finds nothing.
    std::vector<std::shared_ptr<Camera>> found;

private:
    std::vector<std::shared_ptr<Camera>> detectCameras() override
    {
        log_.events.push_back("search");
        // The move empties found, so the port double keeps no camera alive and "destroyed" is
        // logged as soon as the strategy lets go.
        return std::move(found);
    }

    CameraLog& log_;
};

std::shared_ptr<Camera> camera(const char* name, CameraLog& log, bool disconnectFails = false)
{
    return std::make_shared<ScriptedCamera>(name, log, disconnectFails);
}

TEST(ConnectionStrategyTest, EachStrategyCountsAndRefusesItsCamerasWithItsOwnText)
{
    CameraLog log;
    NoConnection none;
    EXPECT_EQ(none.cameraCount(), 0u);
    EXPECT_EQ(failureText<XAVException>([&] { none.camera(0); }), "No camera connections.");

    ConnectedConnection connected(camera("A", log));
    EXPECT_EQ(connected.cameraCount(), 1u);
    EXPECT_EQ(connected.camera(0).lock()->getName(), "A");
    EXPECT_EQ(failureText<XAVException>([&] { connected.camera(1); }), "Invalid camera index.");

    DetectedConnection detected;
    std::vector<std::shared_ptr<Camera>> list{camera("B", log), camera("C", log)};
    detected.append(list);
    detected.add(camera("D", log));
    // append takes the cameras out of the caller's list instead of sharing them.
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(detected.cameraCount(), 3u);
    EXPECT_EQ(detected.camera(2).lock()->getName(), "D");
    // B, C and D sit at 0 to 2, so 3 is the first index past them. This strategy answers with
    // std::out_of_range, not with the XAVException of the other two.
    EXPECT_THROW(detected.camera(3), std::out_of_range);
}

TEST(ConnectionStrategyTest, APortDestroyedWithACameraWhoseDisconnectFailsStillEndsTheCamera)
{
    // A strategy destructor that let the failure out would end the process here: the strategy
    // dies in a shared_ptr's disposal, which is noexcept.
    CameraLog log;
    auto port = std::make_shared<ScriptedPort>(log);
    port->found = {camera("A", log, true)};
    port->detect();
    // Drops the last reference to the port, so its destructor runs here and has to absorb the
    // failure of A's disconnect.
    port.reset();
    EXPECT_EQ(log.events, (std::vector<std::string>{"search", "disconnect A", "destroyed A"}));
}

TEST(ConnectionStrategyTest, AFailedDisconnectOnReleaseReachesTheCallerAfterTheCameraWent)
{
    CameraLog log;
    ConnectedConnection strategy(camera("A", log, true));
    // A weak reference, so that the test does not itself keep the camera alive past the release.
    const std::weak_ptr<Camera> held = strategy.camera(0);
    EXPECT_EQ(failureText<XAVException>([&] { strategy.release(); }), "eth error code: -7");
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(log.events, (std::vector<std::string>{"disconnect A", "destroyed A"}));
}

TEST(CamPortTest, DetectionEndsTheOldCameraBeforeTheSearchAndConnectsTheFirstFound)
{
    CameraLog log;
    auto port = std::make_shared<ScriptedPort>(log);
    port->found = {camera("A", log)};
    port->detect();
    ASSERT_TRUE(port->isConnected());

    port->found = {camera("B", log)};
    port->detect();
    // The first detection logs just "search", having no old camera. The second logs the end of A
    // and then its own "search".
    EXPECT_EQ(log.events, (std::vector<std::string>{"search", "disconnect A", "destroyed A", "search"}));
    EXPECT_EQ(CamPort::connectedCamera(port->getStrategy().lock()).lock()->getName(), "B");
    port->startAcquisition();
    EXPECT_EQ(log.events.back(), "start B");

    // The detection of B emptied found, so this third search returns nothing and the port ends
    // without a connection.
    port->detect();
    EXPECT_FALSE(port->isConnected());
    EXPECT_EQ(port->getStrategy().lock()->cameraCount(), 0u);
}

TEST(CamPortTest, AFailedDisconnectFailsDetectionBeforeTheSearchAndLeavesNoCamera)
{
    CameraLog log;
    auto port = std::make_shared<ScriptedPort>(log);
    port->found = {camera("A", log, true)};
    port->detect();
    port->found = {camera("B", log)};
    // The old camera's failure comes before the search, so B stays in found and the log below
    // holds one "search", that of the first detection.
    EXPECT_EQ(failureText<XAVException>([&] { port->detect(); }), "eth error code: -7");
    EXPECT_FALSE(port->isConnected());
    EXPECT_EQ(log.events, (std::vector<std::string>{"search", "disconnect A", "destroyed A"}));
}

TEST(CamPortTest, ReleaseReportsAFailedDisconnectAndLeavesThePortWithoutCamera)
{
    CameraLog log;
    auto port = std::make_shared<ScriptedPort>(log);
    port->found = {camera("A", log, true)};
    port->detect();
    EXPECT_EQ(failureText<XAVException>([&] { port->release(); }), "eth error code: -7");
    EXPECT_FALSE(port->isConnected());
    EXPECT_EQ(log.events.back(), "destroyed A");
    EXPECT_EQ(failureText<XAVException>([&] { port->startAcquisition(); }), "No camera is connected");
    // Destroying the released port touches no camera again.
    port.reset();
    // The three are "search", "disconnect A" and "destroyed A". A second disconnect during
    // destruction would make it four.
    EXPECT_EQ(log.events.size(), 3u);
}

} // namespace
