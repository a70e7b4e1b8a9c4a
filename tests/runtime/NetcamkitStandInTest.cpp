// The netcamkit stand-in, called as the adapter calls it: linked at build time (by ordinal on
// Windows), its control functions looked up by name.

#include "runtime/CameraStandInControl.h"

#include "netcamkit/netcamkit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using camera_standin_test::NetcamkitControl;
using camera_standin_test::TestInventory;

/// Board 0 opened and discovered, with the camera handles taken, released and freed at the end.
class OpenBoard {
public:
    // The checks do not throw, so a refused set-up still leaves an object and the test goes on. A
    // test with its own inventory must declare it before the board: these are the first calls that
    // read it, and the board is then also freed before the inventory file is removed.
    explicit OpenBoard(std::uint32_t index = 0)
    {
        EXPECT_EQ(Eth_initBoard(index, 0, &handle_), EthOk);
        // Cameras can be counted only after discovery. The mask and the time-out are fixed values:
        // 0x7FFFFFFF and 199 are refused in a test below.
        EXPECT_EQ(Eth_discoverCameras(handle_, 0xFFFFFFFF, 200), EthOk);
    }
    ~OpenBoard()
    {
        // Camera handles go back before the board does, and without a disconnect, so a camera may
        // still be connected when its handle is released.
        for (std::uint64_t camera : cameras_)
            Eth_releaseCamera(camera);
        EXPECT_EQ(Eth_freeBoard(handle_), EthOk);
    }
    // A copy would release the same cameras and free the same board a second time.
    OpenBoard(const OpenBoard&) = delete;
    OpenBoard& operator=(const OpenBoard&) = delete;

    std::uint64_t handle() const { return handle_; }
    /// A new handle of the camera at `position` of `port`; 0 when refused.
    std::uint64_t camera(std::uint32_t port, std::int32_t position = 0)
    {
        // Each call takes a separate handle, even for a position asked for before; one test uses
        // two handles of one camera. Handles given out here belong to the object, so a test must
        // not release them itself: a second release counts as stray.
        std::uint64_t camera = 0;
        if (Eth_getCameraByIndex(handle_, port, position, &camera) != EthOk)
            return 0;
        cameras_.push_back(camera);
        return camera;
    }
    std::uint64_t connectedCamera(std::uint32_t port)
    {
        // The handle is returned even when the connection is refused; the refusal shows only as a
        // failed check.
        const std::uint64_t handle = camera(port);
        EXPECT_EQ(Eth_connectCamera(handle), EthOk);
        return handle;
    }

private:
    std::uint64_t handle_ = 0;
    std::vector<std::uint64_t> cameras_;
};

TEST(NetcamkitStandIn, TheDefaultRigsGigECameraIsFoundConnectedAndItsParametersReadAndWrittenByType)
{
    const NetcamkitControl control;
    {
        // The inner block ends the board's life before the last two counters are read, so they
        // show what its destructor gave back.
        OpenBoard board;
        EXPECT_EQ(Eth_getCameraCount(board.handle(), 0), 1);
        const std::uint64_t camera = board.camera(0);
        ASSERT_NE(camera, 0U);
        const EthCameraInfo* info = Eth_getCameraInfo(camera);
        ASSERT_NE(info, nullptr);
        // Reading at byte 32 instead of through the name member also pins the layout of the
        // record: a shifted field fails here even if the name itself is right.
        EXPECT_STREQ(reinterpret_cast<const char*>(info) + 32, "Simulated GigE camera A");
        EXPECT_EQ(Eth_connectCamera(camera), EthOk);

        std::int64_t width = 0;
        EXPECT_EQ(Eth_getIntegerValue(camera, "Width", &width), EthOk);
        EXPECT_EQ(width, 1024);
        double exposure = 0.0;
        EXPECT_EQ(Eth_setFloatValue(camera, "ExposureTime", 1000000.0), EthOk);
        EXPECT_EQ(Eth_getFloatValue(camera, "ExposureTime", &exposure), EthOk);
        EXPECT_EQ(exposure, 1000000.0);
        std::int32_t reversed = 0;
        EXPECT_EQ(Eth_setBooleanValue(camera, "ReverseX", 1), EthOk);
        EXPECT_EQ(Eth_getBooleanValue(camera, "ReverseX", &reversed), EthOk);
        EXPECT_EQ(reversed, 1);
        const char* text = nullptr;
        EXPECT_EQ(Eth_getStringValue(camera, "DeviceUserID", &text), EthOk);
        EXPECT_STREQ(text, "left");
        EXPECT_EQ(Eth_setStringValue(camera, "DeviceUserID", "center"), EthOk);
        // The text is fetched again after the write; the pointer from the first read is not relied
        // on to show the new value.
        EXPECT_EQ(Eth_getStringValue(camera, "DeviceUserID", &text), EthOk);
        EXPECT_STREQ(text, "center");
        EXPECT_EQ(Eth_setEnumerationValue(camera, "PixelFormat", "Mono16"), EthOk);
        EXPECT_EQ(Eth_getEnumerationValue(camera, "PixelFormat", &text), EthOk);
        EXPECT_STREQ(text, "Mono16");
        EXPECT_EQ(Eth_executeCommand(camera, "TriggerSoftware"), EthOk);
        EXPECT_EQ(Eth_startAcquisition(camera), EthOk);
        EXPECT_EQ(Eth_stopAcquisition(camera), EthOk);
        EXPECT_EQ(Eth_disconnectCamera(camera), EthOk);
        // Disconnecting does not close the handle. It stays open, and counted, until the board
        // object releases it.
        EXPECT_EQ(control.counter(NcksimCounterOpenCameraHandles), 1);
    }
    EXPECT_EQ(control.counter(NcksimCounterOpenCameraHandles), 0);
    EXPECT_EQ(control.counter(NcksimCounterOpenBoards), 0);
}

TEST(NetcamkitStandIn, EveryArgumentThatTheContractFixesIsRefusedWithAnotherValue)
{
    OpenBoard board;
    const std::uint64_t camera = board.connectedCamera(0);
    // Target of the set-up value row. Board 1 answers EthErrorBoardNotAvailable when the set-up
    // value is right, so EthErrorInvalidArgument there shows that the arguments are checked before
    // the board.
    std::uint64_t handle = 0;
    std::int64_t integer = 0;
    const std::uint32_t one = 1;
    // Each wrong call is refused; where a right one follows, it shows that the value was the fault.
    const struct {
        const char* call;
        // The calls run in the loop below, not where the table is built. They capture by
        // reference, so the handles and variables above must outlive the table.
        std::function<std::int32_t()> wrong;
        // A row with nullptr here gets an empty function, which the loop tests for and skips.
        std::function<std::int32_t()> right;
        // Rows that name no refusal expect this one. Only the boolean row differs, as its argument
        // is well formed but its value is out of range.
        std::int32_t refusal = EthErrorInvalidArgument;
    } cases[] = {
        {"set-up value", [&] { return Eth_initBoard(1, 1, &handle); }, nullptr},
        {"board handle address", [&] { return Eth_initBoard(1, 0, nullptr); }, nullptr},
        {"interface mask", [&] { return Eth_discoverCameras(board.handle(), 0x7FFFFFFF, 200); },
            [&] { return Eth_discoverCameras(board.handle(), 0xFFFFFFFF, 200); }},
        {"discovery time-out", [&] { return Eth_discoverCameras(board.handle(), 0xFFFFFFFF, 199); }, nullptr},
        {"camera handle address", [&] { return Eth_getCameraByIndex(board.handle(), 0, 0, nullptr); }, nullptr},
        {"buffer count 0", [&] { return Eth_setValueFromBuffer(camera, "actionDeviceKey", &one, 0); },
            [&] { return Eth_setValueFromBuffer(camera, "actionDeviceKey", &one, 1); }},
        {"buffer count 2", [&] { return Eth_setValueFromBuffer(camera, "actionDeviceKey", &one, 2); }, nullptr},
        {"buffer address", [&] { return Eth_setValueFromBuffer(camera, "actionDeviceKey", nullptr, 1); }, nullptr},
        {"ACTION destination", [&] { return Eth_sendActionCommand(board.handle(), 0, 0xFFFFFFFE, 1, 1, 1); },
            [&] { return Eth_sendActionCommand(board.handle(), 0, 0xFFFFFFFF, 1, 1, 1); }},
        {"value address", [&] { return Eth_getIntegerValue(camera, "Width", nullptr); },
            [&] { return Eth_getIntegerValue(camera, "Width", &integer); }},
        {"parameter name", [&] { return Eth_getIntegerValue(camera, nullptr, &integer); }, nullptr},
        {"text address", [&] { return Eth_getStringValue(camera, "DeviceUserID", nullptr); }, nullptr},
        {"boolean 2", [&] { return Eth_setBooleanValue(camera, "ReverseX", 2); },
            [&] { return Eth_setBooleanValue(camera, "ReverseX", 0); }, EthErrorInvalidValue},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.wrong(), each.refusal) << each.call;
        if (each.right) {
            EXPECT_EQ(each.right(), EthOk) << each.call;
        }
    }
}

TEST(NetcamkitStandIn, HandlesOfOneKindAreRefusedAsTheOtherAndCallsNeedTheirOrder)
{
    // The board is opened by hand here, because the test needs the states before discovery and
    // after the free, which OpenBoard hides.
    const NetcamkitControl control;
    std::uint64_t board = 0;
    ASSERT_EQ(Eth_initBoard(0, 0, &board), EthOk);
    EXPECT_EQ(Eth_getCameraCount(board, 0), EthErrorNotDiscovered);
    // The variable that holds the open board's handle is passed again on purpose: the calls below
    // still use it, so a refused set-up must leave it unchanged.
    EXPECT_EQ(Eth_initBoard(0, 0, &board), EthErrorBoardNotAvailable) << "open already";
    std::uint64_t handle = 0;
    EXPECT_EQ(Eth_initBoard(1, 0, &handle), EthErrorBoardNotAvailable) << "a GenICam board";
    ASSERT_EQ(Eth_discoverCameras(board, 0xFFFFFFFF, 200), EthOk);
    // Ports 0 and 1 exist on this board, so 2 is the first index past the end. The next call has a
    // valid port but a position past its single camera, and gets a different status.
    EXPECT_EQ(Eth_getCameraCount(board, 2), EthErrorInvalidPort);
    EXPECT_EQ(Eth_getCameraByIndex(board, 0, 1, &handle), EthErrorNoCamera);
    std::uint64_t camera = 0;
    ASSERT_EQ(Eth_getCameraByIndex(board, 0, 0, &camera), EthOk);
    EXPECT_EQ(Eth_connectCamera(board), EthErrorInvalidHandle);
    EXPECT_EQ(Eth_discoverCameras(camera, 0xFFFFFFFF, 200), EthErrorInvalidHandle);
    std::int64_t width = 0;
    EXPECT_EQ(Eth_getIntegerValue(camera, "Width", &width), EthErrorNotConnected);
    EXPECT_EQ(Eth_stopAcquisition(camera), EthErrorNotConnected);
    EXPECT_STREQ(Eth_getCameraInfo(board)->name, "") << "a record of zeros for a handle that is no camera's";

    // The journal is compared as a whole below, so the calls made so far must be dropped first.
    control.clearJournal();
    Eth_releaseCamera(0);
    Eth_releaseCamera(camera);
    EXPECT_EQ(Eth_connectCamera(camera), EthErrorInvalidHandle);
    // A second release is the caller's fault, and so is one of a board handle; handle 0 is not.
    Eth_releaseCamera(camera);
    Eth_releaseCamera(board);
    // A live camera handle is written as board/port/position, here 0/0/0. One that no longer names
    // a camera is written as its number, which the test must take from its variables. A refused
    // release shows its status only here.
    EXPECT_EQ(control.journal(),
        "Eth_releaseCamera handle 0 = 0\n"
        "Eth_releaseCamera camera 0/0/0 = 0\n"
        "Eth_connectCamera handle "
            + std::to_string(camera) + " = -3010\n" + "Eth_releaseCamera handle " + std::to_string(camera)
            + " = -3010\n" + "Eth_releaseCamera handle " + std::to_string(board) + " = -3010\n");
    // The two are the repeated release and the board handle. Neither handle 0 nor the first,
    // proper release counts.
    EXPECT_EQ(control.counter(NcksimCounterStrayReleases), 2);

    // The board released with the handles left open; of them, the camera still connected counts,
    // not the one disconnected first.
    std::uint64_t disconnected = 0;
    ASSERT_EQ(Eth_getCameraByIndex(board, 0, 0, &disconnected), EthOk);
    ASSERT_EQ(Eth_connectCamera(disconnected), EthOk);
    ASSERT_EQ(Eth_disconnectCamera(disconnected), EthOk);
    ASSERT_EQ(Eth_getCameraByIndex(board, 1, 0, &camera), EthOk);
    ASSERT_EQ(Eth_connectCamera(camera), EthOk);
    EXPECT_EQ(Eth_freeBoard(board), EthOk);
    EXPECT_EQ(control.counter(NcksimCounterCamerasConnectedAtFree), 1);
    // Freeing the board closes both handles left open, the connected one and the disconnected one.
    EXPECT_EQ(control.counter(NcksimCounterOpenCameraHandles), 0);
    EXPECT_EQ(Eth_freeBoard(board), EthErrorInvalidHandle);
}

// The null for Width takes the parameter away, so reading it answers that it is not available. The
// null value of Secret keeps the parameter but leaves it empty, so reading it succeeds.
const char* const kThreeCamerasOnePort = R"({ "boards": [ { "type": 4354, "cameraPorts": [ { "cameras": [
    { "name": "first", "refusesConnection": true },
    { "name": "second", "failures": { "Eth_startAcquisition": -3900 },
      "errorDescriptions": { "-3900": "sensor too warm" },
      "parameters": { "Width": null,
                      "Model": { "type": "string", "value": "M1", "access": "read-only" },
                      "Secret": { "type": "string", "value": null },
                      "Flag": { "type": "boolean", "value": 7 },
                      "Gain": { "type": "float", "value": 1.5, "min": 0, "max": 2 } } },
    { "name": "third" } ] } ] } ] })";

TEST(NetcamkitStandIn, CamerasFollowTheirDescriptionsInTheInventory)
{
    const TestInventory inventory(kThreeCamerasOnePort);
    OpenBoard board;
    EXPECT_EQ(Eth_getCameraCount(board.handle(), 0), 3);
    EXPECT_EQ(Eth_connectCamera(board.camera(0, 0)), EthErrorConnectionRefused);
    // This handle and the next one name the same camera, to show that a connection belongs to the
    // handle that made it: the second can neither connect nor disconnect until the first lets go.
    const std::uint64_t other = board.camera(0, 1);
    ASSERT_EQ(Eth_connectCamera(other), EthOk);
    const std::uint64_t camera = board.camera(0, 1);
    EXPECT_EQ(Eth_connectCamera(camera), EthErrorCameraBusy) << "connected through another handle";
    EXPECT_EQ(Eth_disconnectCamera(camera), EthErrorNotConnected);
    EXPECT_EQ(Eth_disconnectCamera(other), EthOk);
    ASSERT_EQ(Eth_connectCamera(camera), EthOk);
    EXPECT_STREQ(Eth_getCameraInfo(camera)->name, "second");

    EXPECT_EQ(Eth_startAcquisition(camera), -3900);
    // The text comes from the errorDescriptions of the camera. A status that nothing describes
    // gets a general text with its number.
    EXPECT_STREQ(Eth_getErrorDescription(-3900), "sensor too warm");
    EXPECT_STREQ(Eth_getErrorDescription(-12345), "unknown status -12345");
    std::int64_t integer = 0;
    EXPECT_EQ(Eth_getIntegerValue(camera, "Width", &integer), EthErrorParameterNotAvailable);
    EXPECT_EQ(Eth_getIntegerValue(camera, "Gain", &integer), EthErrorParameterType);
    EXPECT_EQ(Eth_setStringValue(camera, "Model", "M2"), EthErrorAccessDenied);
    // The inventory limits Gain to 0 through 2, so 2.5 is out of range.
    EXPECT_EQ(Eth_setFloatValue(camera, "Gain", 2.5), EthErrorInvalidValue);
    // The description does not mention PixelFormat, yet the refusal concerns the value and not the
    // parameter: what a description leaves out is still there.
    EXPECT_EQ(Eth_setEnumerationValue(camera, "PixelFormat", "Mono12"), EthErrorInvalidValue);
    const char* untouched = "preset";
    EXPECT_EQ(Eth_getStringValue(camera, "Secret", &untouched), EthOk);
    EXPECT_STREQ(untouched, "preset") << "a parameter without a value leaves the pointer";
    std::int32_t flag = 0;
    // Reading passes on the 7 from the inventory, although writing refuses a 2. A caller cannot
    // count on getting only 0 or 1.
    EXPECT_EQ(Eth_getBooleanValue(camera, "Flag", &flag), EthOk);
    EXPECT_EQ(flag, 7);
}

TEST(NetcamkitStandIn, AnInventoryThatSaysSomethingWrongFailsTheSetUp)
{
    const TestInventory inventory(R"({ "boards": [ { "type": 4354, "cameraPorts": [ { "cameras": [
        { "name": "a", "failures": { "Eth_noSuchFunction": -1 } } ] } ] } ] })");
    // The set-up is called directly, as OpenBoard expects it to succeed. An unknown function name
    // is reported at this first call, not when a failure would be due.
    std::uint64_t board = 0;
    EXPECT_EQ(Eth_initBoard(0, 0, &board), EthErrorInventory);
}

TEST(NetcamkitStandIn, ActionSettingsAndCommandsAreKeptAndCamerasActOnMatchingCommands)
{
    const NetcamkitControl control;
    OpenBoard board;
    const std::uint64_t camera = board.connectedCamera(0);
    // A camera acts when the keys match and the masks share a bit. With 0x0C stored, a command
    // mask of 0x04 gives 0x0C & 0x04 = 0x04 and acts; 0x03 gives 0 and does not.
    const std::uint32_t deviceKey = 0x1234, groupKey = 7, groupMask = 0x0C;
    EXPECT_EQ(Eth_setValueFromBuffer(camera, "actionDeviceKey", &deviceKey, 1), EthOk);
    EXPECT_EQ(Eth_setValueFromBuffer(camera, "actionGroupKey12", &groupKey, 1), EthOk);
    EXPECT_EQ(Eth_setValueFromBuffer(camera, "actionGroupMask12", &groupMask, 1), EthOk);
    // The number in the name must be written exactly: 12 is accepted, 012 is not, and 16 is out of
    // range.
    EXPECT_EQ(Eth_setValueFromBuffer(camera, "actionGroupKey012", &groupKey, 1), EthErrorParameterNotAvailable);
    EXPECT_EQ(Eth_setValueFromBuffer(camera, "actionGroupKey16", &groupKey, 1), EthErrorParameterNotAvailable);
    std::uint32_t value = 0;
    EXPECT_EQ(control.actionSetting(0, 0, 0, "actionGroupMask12", value), EthOk);
    EXPECT_EQ(value, groupMask);
    // This mask was never written, and a setting without a value is reported as not available
    // instead of as 0.
    EXPECT_EQ(control.actionSetting(0, 0, 0, "actionGroupMask3", value), EthErrorParameterNotAvailable);

    // Sending succeeds whether or not a camera acts, so all three calls answer EthOk and only the
    // record of commands tells them apart.
    EXPECT_EQ(Eth_sendActionCommand(board.handle(), 0, 0xFFFFFFFF, deviceKey, groupKey, 0x04), EthOk);
    EXPECT_EQ(Eth_sendActionCommand(board.handle(), 0, 0xFFFFFFFF, deviceKey, groupKey, 0x03), EthOk);
    EXPECT_EQ(Eth_sendActionCommand(board.handle(), 1, 0xFFFFFFFF, deviceKey, groupKey, 0x04), EthOk);
    const auto commands = control.actionCommands(0);
    ASSERT_EQ(commands.size(), 3U);
    EXPECT_EQ(commands[0].portIndex, 0U);
    EXPECT_EQ(commands[0].deviceKey, deviceKey);
    EXPECT_EQ(commands[0].groupKey, groupKey);
    EXPECT_EQ(commands[0].groupMask, 0x04U);
    EXPECT_EQ(commands[0].camerasActing, 1U);
    EXPECT_EQ(commands[1].camerasActing, 0U) << "no bit of the mask in common";
    EXPECT_EQ(commands[2].camerasActing, 0U) << "another port";
    EXPECT_EQ(control.counter(NcksimCounterActionsActedOn, 0, 0, 0), 1);
}

TEST(NetcamkitStandIn, ArmedFaultsAnswerInPlaceOfTheCallAndTheJournalRecordsEveryCall)
{
    const NetcamkitControl control;
    EXPECT_EQ(control.failNextCalls("Eth_getCameraInfo", -1, 1), EthErrorInvalidArgument) << "cannot fail";
    EXPECT_EQ(control.failNextCalls("Eth_nothing", -1, 1), EthErrorInvalidArgument);
    OpenBoard board;
    // The count is used up by calls, whatever their port: the first two fail and the third gives
    // the real answer. Clearing the journal afterwards does not disarm the fault.
    ASSERT_EQ(control.failNextCalls("Eth_getCameraCount", -3999, 2), EthOk);
    control.clearJournal();
    EXPECT_EQ(Eth_getCameraCount(board.handle(), 0), -3999);
    EXPECT_EQ(Eth_getCameraCount(board.handle(), 1), -3999);
    EXPECT_EQ(Eth_getCameraCount(board.handle(), 1), 1);
    EXPECT_EQ(control.journal(),
        "Eth_getCameraCount port 0/0 = -3999\n"
        "Eth_getCameraCount port 0/1 = -3999\n"
        "Eth_getCameraCount port 0/1 = 1\n");
    // A count of -1 fails every call until a count of 0 disarms it, as done two calls later.
    ASSERT_EQ(control.failNextCalls("Eth_connectCamera", -3998, -1), EthOk);
    const std::uint64_t camera = board.camera(0);
    EXPECT_EQ(Eth_connectCamera(camera), -3998);
    EXPECT_EQ(Eth_connectCamera(camera), -3998);
    ASSERT_EQ(control.failNextCalls("Eth_connectCamera", 0, 0), EthOk);
    EXPECT_EQ(Eth_connectCamera(camera), EthOk);
    std::int64_t width = 0;
    control.clearJournal();
    EXPECT_EQ(Eth_getIntegerValue(camera, "Width", &width), EthOk);
    EXPECT_EQ(control.journal(), "Eth_getIntegerValue camera 0/0/0 Width = 0\n");
}

TEST(NetcamkitStandIn, AHeldCallWaitsUntilItIsReleased)
{
    const NetcamkitControl control;
    OpenBoard board;
    EXPECT_EQ(control.holdNextCall("Eth_releaseCamera"), EthErrorInvalidArgument);
    // This must come after the board is open: its constructor also discovers cameras, and that
    // call would be held with nobody to release it.
    ASSERT_EQ(control.holdNextCall("Eth_discoverCameras"), EthOk);
    EXPECT_EQ(control.awaitHeldCall(0), 1) << "nothing held yet";
    // It starts at a value other than EthOk, so the check after the join proves that the call
    // returned and wrote its status.
    std::int32_t status = 1;
    std::thread detection([&] { status = Eth_discoverCameras(board.handle(), 0xFFFFFFFF, 200); });
    // Waiting until the thread is really inside the call makes the order of what follows certain;
    // 0 means held, 1 that the time ran out.
    ASSERT_EQ(control.awaitHeldCall(5000), 0);
    control.clearJournal();
    EXPECT_EQ(Eth_getCameraCount(board.handle(), 0), 1) << "other calls go on meanwhile";
    // The release must come before the join, which would otherwise wait for a call that cannot
    // end.
    control.releaseHeldCall();
    detection.join();
    EXPECT_EQ(status, EthOk);
    // A held call is recorded when it finishes, not when it starts, so discovery comes second.
    EXPECT_EQ(control.journal(), "Eth_getCameraCount port 0/0 = 1\nEth_discoverCameras board 0 = 0\n");
}

TEST(NetcamkitStandIn, HostThreadsOnSeveralCamerasAtOnceEachReadWhatTheyWrote)
{
    const TestInventory inventory(R"({ "boards": [ { "type": 4356, "cameraPorts": [
        { "cameras": [ { "name": "0" } ] }, { "cameras": [ { "name": "1" } ] },
        { "cameras": [ { "name": "2" } ] }, { "cameras": [ { "name": "3" } ] } ] } ] })");
    const NetcamkitControl control;
    OpenBoard board;
    // This must equal the number of ports in the inventory above, as each thread takes the camera
    // of its own port.
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Each thread writes only its own element and the test reads them after the joins, so no lock
    // is needed.
    int mismatches[kThreads] = {};
    std::vector<std::thread> threads;
    for (int port = 0; port < kThreads; ++port)
        threads.emplace_back([&, port] {
            // The handle is taken directly and not through OpenBoard::camera, which would append
            // to one vector from several threads at once.
            std::uint64_t camera = 0;
            if (Eth_getCameraByIndex(board.handle(), static_cast<std::uint32_t>(port), 0, &camera) != EthOk
                || Eth_connectCamera(camera) != EthOk) {
                // A value of -1 tells a camera that could not be connected from a count of failed
                // rounds.
                mismatches[port] = -1;
                return;
            }
            for (int round = 0; round < kRounds; ++round) {
                // The ranges of the threads never overlap, so a value that leaked from another
                // camera is noticed: port 0 writes 16 to 215, port 1 writes 1016 to 1215, port 3
                // ends at 3215.
                const std::int64_t written = 16 + port * 1000 + round;
                std::int64_t read = 0;
                const char* name = nullptr;
                if (Eth_setIntegerValue(camera, "Width", written) != EthOk
                    || Eth_getIntegerValue(camera, "Width", &read) != EthOk || read != written
                    || Eth_getStringValue(camera, "DeviceUserID", &name) != EthOk || name == nullptr)
                    ++mismatches[port];
            }
            Eth_releaseCamera(camera);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int port = 0; port < kThreads; ++port)
        EXPECT_EQ(mismatches[port], 0) << "port " << port;
    // The board is still open here, so the zero is due to the threads' own releases and not to the
    // free.
    EXPECT_EQ(control.counter(NcksimCounterOpenCameraHandles), 0);
}

} // namespace
