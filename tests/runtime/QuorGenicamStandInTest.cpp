// The quor_genicam stand-in, called as the adapter calls it: linked at build time (by ordinal on
// Windows), set up on a frame-grabber handle of the framekit5 stand-in, its control functions
// looked up by name.

#include "runtime/CameraStandInControl.h"

#include "framekit/FramekitBinding.h"
#include "quor_genicam/quor_genicam.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using camera_standin_test::QuorGenicamControl;
using camera_standin_test::TestInventory;

// A missing runtime root gives an empty prefix, because building a std::string from a null pointer
// is undefined; the path then starts with the separator.
std::string appletPath()
{
    const char* root = getRuntimeRoot();
    return std::string(root != nullptr ? root : "") + quor::templates::platform::os::kPathSeparator + "applets"
        + quor::templates::platform::os::kPathSeparator + "single-area-gray.dsg";
}

/// A frame grabber of framekit5 on a board, freed at the end.
class Grabber {
public:
    explicit Grabber(std::int32_t board) : grabber_(fk::Fk_InitEx(appletPath().c_str(), board, 0))
    {
        // A constructor cannot use ASSERT_NE, which returns from the function. A null grabber is
        // therefore only recorded as a failure, the object lives on, and the destructor has to
        // test for null.
        EXPECT_NE(grabber_, nullptr) << "board " << board;
    }
    ~Grabber()
    {
        if (grabber_ != nullptr)
            fk::Fk_FreeGrabber(grabber_);
    }
    // A copy would free the same grabber a second time.
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    FkGrabber* get() const { return grabber_; }

private:
    FkGrabber* grabber_;
};

/// quor_genicam set up on a GenICam board (the default rig's is 1) and its ports discovered,
/// freed at the end.
class Library {
public:
    explicit Library(std::int32_t board = 1) : grabber_(board)
    {
        // Discovery needs the handle that this call writes, so the order is fixed. The arguments
        // 0, 255, 5000 and 0 are the accepted ones; the refusal test below varies them one at a
        // time.
        EXPECT_EQ(Qgc_initLibrary(grabber_.get(), 0, &handle_), QgcOk);
        EXPECT_EQ(Qgc_discoverCameras(handle_, 255, 5000, 0), QgcOk);
    }
    ~Library() { EXPECT_EQ(Qgc_freeLibrary(handle_), QgcOk); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    std::uint64_t handle() const { return handle_; }
    // Expects success, so a test of a port that must fail calls Qgc_getCameraByPort itself.
    std::uint64_t camera(std::uint32_t port) const
    {
        std::uint64_t camera = 0;
        EXPECT_EQ(Qgc_getCameraByPort(handle_, port, &camera), QgcOk);
        return camera;
    }

private:
    // Declared before the handle so that it is built first and destroyed last: the destructor body
    // frees the library while its grabber still exists.
    Grabber grabber_;
    std::uint64_t handle_ = 0;
};

TEST(QuorGenicamStandIn, TheDefaultRigsGenICamCameraIsFoundConnectedAndItsParametersReadAndWrittenByType)
{
    const Library library;
    EXPECT_EQ(Qgc_getPortCount(library.handle()), 2);
    const std::uint64_t camera = library.camera(0);
    EXPECT_EQ(library.camera(0), camera) << "one handle per port";
    const QgcCameraInfo* info = Qgc_getCameraInfo(camera);
    ASSERT_NE(info, nullptr);
    // Reads the record as consecutive pointers instead of through its members, so the check covers
    // their order in memory: the name has to be in the second slot.
    const auto* pointers = reinterpret_cast<const char* const*>(info);
    ASSERT_NE(pointers[0], nullptr);
    ASSERT_NE(pointers[1], nullptr);
    EXPECT_STREQ(pointers[1], "Simulated GenICam camera A");
    std::int64_t width = 0;
    // The camera handle is already valid here, yet parameters stay out of reach until
    // Qgc_connectCamera has succeeded.
    EXPECT_EQ(Qgc_getIntegerValue(camera, "Width", &width), QgcErrorNotConnected);
    EXPECT_EQ(Qgc_connectCamera(camera), QgcOk);
    EXPECT_EQ(Qgc_connectCamera(camera), QgcOk) << "again, as each detection does";

    EXPECT_EQ(Qgc_setIntegerValue(camera, "Width", 640), QgcOk);
    EXPECT_EQ(Qgc_getIntegerValue(camera, "Width", &width), QgcOk);
    EXPECT_EQ(width, 640);
    double exposure = 0.0;
    EXPECT_EQ(Qgc_setFloatValue(camera, "ExposureTime", 1000000.0), QgcOk);
    EXPECT_EQ(Qgc_getFloatValue(camera, "ExposureTime", &exposure), QgcOk);
    EXPECT_EQ(exposure, 1000000.0);
    // Starts at 1 so that the expected 0 can only come from the call.
    std::int32_t reversed = 1;
    EXPECT_EQ(Qgc_getBooleanValue(camera, "ReverseX", &reversed), QgcOk);
    EXPECT_EQ(reversed, 0);
    const char* text = nullptr;
    EXPECT_EQ(Qgc_setStringValue(camera, "DeviceUserID", "upper"), QgcOk);
    EXPECT_EQ(Qgc_getStringValue(camera, "DeviceUserID", &text), QgcOk);
    EXPECT_STREQ(text, "upper");
    EXPECT_EQ(Qgc_setEnumerationValue(camera, "PixelFormat", "RGB8"), QgcOk);
    EXPECT_EQ(Qgc_getEnumerationValue(camera, "PixelFormat", &text), QgcOk);
    EXPECT_STREQ(text, "RGB8");
    EXPECT_EQ(Qgc_executeCommand(camera, "TriggerSoftware"), QgcOk);
    // "Width" was used as an integer above, so the name exists and the refusal concerns its type.
    EXPECT_EQ(Qgc_executeCommand(camera, "Width"), QgcErrorParameterType);
}

TEST(QuorGenicamStandIn, EveryArgumentThatTheContractFixesIsRefusedWithAnotherValue)
{
    const Library library;
    // Board 0 is not a GenICam board. The set-up cases with a wrong value still expect the
    // invalid-argument code on it, so arguments are checked before the board; only the case with
    // all arguments right reaches the board error.
    const Grabber gigE(0);
    std::uint64_t handle = 0;
    // Each row holds one call with one wrong input. The rig's board has ports 0 and 1, so 2 is the
    // first port out of range, and the last row passes a camera handle where a library handle
    // belongs.
    const struct {
        const char* call;
        // Wrapped in a function so that the call runs in the loop below, not while the table is
        // built.
        std::function<std::int32_t()> wrong;
        // Applies to the rows that name no code of their own.
        std::int32_t refusal = QgcErrorInvalidArgument;
    } cases[] = {
        {"set-up value", [&] { return Qgc_initLibrary(gigE.get(), 1, &handle); }},
        {"frame-grabber handle", [&] { return Qgc_initLibrary(nullptr, 0, &handle); }},
        {"library handle address", [&] { return Qgc_initLibrary(gigE.get(), 0, nullptr); }},
        {"a GigE Vision board", [&] { return Qgc_initLibrary(gigE.get(), 0, &handle); }, QgcErrorBoardNotAvailable},
        {"most ports", [&] { return Qgc_discoverCameras(library.handle(), 254, 5000, 0); }},
        {"discovery time-out", [&] { return Qgc_discoverCameras(library.handle(), 255, 4999, 0); }},
        {"discovery flags", [&] { return Qgc_discoverCameras(library.handle(), 255, 5000, 1); }},
        {"camera handle address", [&] { return Qgc_getCameraByPort(library.handle(), 0, nullptr); }},
        {"port", [&] { return Qgc_getCameraByPort(library.handle(), 2, &handle); }, QgcErrorInvalidPort},
        {"library handle", [&] { return Qgc_getPortCount(library.camera(0)); }, QgcErrorInvalidHandle},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.wrong(), each.refusal) << each.call;
    // The refused calls have left the library usable, and discovery can be repeated on it.
    EXPECT_EQ(Qgc_discoverCameras(library.handle(), 255, 5000, 0), QgcOk);
}

TEST(QuorGenicamStandIn, AFreedFrameGrabberNamesNoBoardAndABoardTakesOneLibraryAtATime)
{
    std::uint64_t handle = 0;
    // Outlives the block below to keep the grabber's address after it has been freed.
    FkGrabber* freed = nullptr;
    {
        // A plain Grabber, since Library would run discovery at once and the not-discovered error
        // could not be seen.
        const Grabber grabber(1);
        freed = grabber.get();
        ASSERT_EQ(Qgc_initLibrary(grabber.get(), 0, &handle), QgcOk);
        // A separate variable, so the refused call cannot disturb the handle that is freed below.
        std::uint64_t second = 0;
        EXPECT_EQ(Qgc_initLibrary(grabber.get(), 0, &second), QgcErrorLibraryOpen);
        EXPECT_EQ(Qgc_getPortCount(handle), QgcErrorNotDiscovered);
        EXPECT_EQ(Qgc_freeLibrary(handle), QgcOk);
    }
    // The address is not null but belongs to no live grabber, so the answer is the board error and
    // not the invalid-argument one that null gets.
    EXPECT_EQ(Qgc_initLibrary(freed, 0, &handle), QgcErrorBoardNotAvailable);
}

TEST(QuorGenicamStandIn, TheInfoRecordCanLackEitherPointerOrBeMissing)
{
    const QuorGenicamControl control;
    const Library library;
    const std::uint64_t camera = library.camera(1);
    // Set after the camera handle was fetched, so the fault acts on the next Qgc_getCameraInfo
    // call; the record is fetched anew after each change.
    ASSERT_EQ(control.setInfoFault(1, 1, QgcsimInfoWithoutName), QgcOk);
    const QgcCameraInfo* info = Qgc_getCameraInfo(camera);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->serialNumber, nullptr);
    EXPECT_EQ(info->name, nullptr);
    ASSERT_EQ(control.setInfoFault(1, 1, QgcsimInfoWithoutSerial), QgcOk);
    EXPECT_EQ(Qgc_getCameraInfo(camera)->serialNumber, nullptr);
    EXPECT_STREQ(Qgc_getCameraInfo(camera)->name, "Simulated GenICam camera B");
    ASSERT_EQ(control.setInfoFault(1, 1, QgcsimInfoMissing), QgcOk);
    EXPECT_EQ(Qgc_getCameraInfo(camera), nullptr);
    EXPECT_NE(Qgc_getCameraInfo(library.camera(0)), nullptr) << "the other port's camera";
    EXPECT_EQ(control.setInfoFault(1, 1, 4), QgcErrorInvalidArgument);
    ASSERT_EQ(control.setInfoFault(1, 1, QgcsimInfoComplete), QgcOk);
    EXPECT_NE(Qgc_getCameraInfo(camera)->name, nullptr);
}

TEST(QuorGenicamStandIn, PortsFollowTheInventoryAndFaultsAndTheJournalWorkAsInNetcamkit)
{
    // Comes before the Library, which has to find this inventory when it opens the board. Its
    // three ports hold a camera that refuses connection, no camera, and one whose float writes
    // fail.
    const TestInventory inventory(R"({ "boards": [ { "type": 4610, "cameraPorts": [
        { "cameras": [ { "name": "refuses", "refusesConnection": true } ] },
        { },
        { "cameras": [ { "name": "fine", "failures": { "Qgc_setFloatValue": -4900 } } ] } ] } ] })");
    const QuorGenicamControl control;
    // The inventory lists a single board, so its index is 0 and not the default 1.
    const Library library(0);
    // The empty port counts too, and the camera behind it keeps port number 2.
    EXPECT_EQ(Qgc_getPortCount(library.handle()), 3);
    EXPECT_EQ(Qgc_connectCamera(library.camera(0)), QgcErrorConnectionRefused);
    std::uint64_t none = 0;
    EXPECT_EQ(Qgc_getCameraByPort(library.handle(), 1, &none), QgcErrorNoCamera);
    const std::uint64_t camera = library.camera(2);
    ASSERT_EQ(Qgc_connectCamera(camera), QgcOk);
    EXPECT_EQ(Qgc_setFloatValue(camera, "ExposureTime", 20.0), -4900);

    ASSERT_EQ(control.failNextCalls("Qgc_getCameraInfo", QgcErrorInvalidHandle, 1), QgcOk);
    // Cleared after the fault is armed, so the journal holds just the two calls that follow.
    control.clearJournal();
    EXPECT_EQ(Qgc_getCameraInfo(camera), nullptr);
    EXPECT_NE(Qgc_getCameraInfo(camera), nullptr);
    // The armed failure covers one call: the first is logged as null, the second as 0 although it
    // returns a pointer. "0/2" is board 0, port 2.
    EXPECT_EQ(control.journal(), "Qgc_getCameraInfo camera 0/2 = null\nQgc_getCameraInfo camera 0/2 = 0\n");
}

} // namespace
