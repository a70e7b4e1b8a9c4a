// Grabbing through the exports with the stand-in free-running.

#include "integration/HostGrab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {
namespace {

// Drives the adapter's exports as a host would: open a channel, set its geometry, start, wait for
// images and copy them, then stop. Most images go through grabImage, while two tests call the
// waits and copies directly to hold an image across a stop or to let threads compete for one.
// Picture numbers read from the pixels show that images arrive in order. The pictures come by
// themselves, except in the last test, which turns free-run off and delivers them on request.
class Grab : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the adapter goes while the rig still exists.
    Rig rig_;
    Adapter adapter_;
    // Used by the test's main thread only; the host threads write to an ErrorText of their own,
    // since concurrent calls would overwrite each other's text.
    ErrorText error_;
};

TEST_F(Grab, FullGrabDeliversIncreasingPictures)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 32, 16);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    // Starting from 0 with a strict comparison also requires the first image to have a nonzero
    // picture number and timestamp. Gaps between pictures are allowed.
    std::uint64_t previousPicture = 0;
    std::uint64_t previousStamp = 0;
    for (int image = 0; image < 10; ++image) {
        const GrabbedImage grabbed = grabImage(adapter_, handle);
        const tsXAV_ImageAttributes& a = grabbed.attributes;
        // The unary plus hands the macro a temporary value, because EXPECT_EQ takes its arguments
        // by reference and would otherwise bind to the record's field itself.
        EXPECT_EQ(+a.width, 32u);
        EXPECT_EQ(+a.height, 16u);
        EXPECT_EQ(+a.width2, 32u);
        EXPECT_EQ(+a.width3, 32u);
        EXPECT_EQ(+a.height2, 16u);
        EXPECT_EQ(+a.pixelFormat, 0);
        EXPECT_EQ(+a.xOffset2, +a.xOffset);
        EXPECT_GT(+a.timestamp, previousStamp);
        EXPECT_GT(pictureNumber(grabbed.pixels), previousPicture);
        previousStamp = a.timestamp;
        previousPicture = pictureNumber(grabbed.pixels);
    }
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();
    // A start value that differs from the expected 0x2000, so the check below proves that the
    // failing wait wrote to it.
    std::uint32_t acq = 7;
    EXPECT_EQ(adapter_.WaitForIntegration(error_.get(), handle, &acq), 1);
    EXPECT_EQ(error_.str(), "Acquisition is not running");
    EXPECT_EQ(acq, 0x2000u);
    EXPECT_EQ(adapter_.ReleaseVideoChannel(error_.get(), handle), 0);
}

// The host allocates by the attributes; after a refused height they tell a geometry that the
// buffers do not have, and the copy must not go beyond the host's memory.
TEST_F(Grab, GetImageRefusesBufferOfAnotherGeometry)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 64, 48);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    // Starts as pending so that the loop waits at least once. The image it obtains is deliberately
    // left uncopied: it has 64 columns and must outlast the stop and the refused set-up.
    std::uint32_t acq = kAcqPending;
    while (acq == kAcqPending)
        ASSERT_EQ(adapter_.WaitForIntegration(error_.get(), handle, &acq), 0) << error_.str();
    ASSERT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();

    tsXAV_CommonParams params{};
    // The width is taken over before the height is refused, so the attributes then tell 32
    // columns. With 48 rows that makes 1536 bytes of host memory for an image of 64 * 48 = 3072.
    params.width = 32;
    params.height = 100000;
    EXPECT_EQ(adapter_.SetupCommonParams(error_.get(), handle, &params), 1);

    tsXAV_ImageAttributes attributes{};
    attributes.recordSize = sizeof attributes;
    ASSERT_EQ(adapter_.GetImageAttributes(error_.get(), handle, &attributes, &acq), 0) << error_.str();
    ASSERT_EQ(+attributes.width, 32u);
    // The fill pattern makes a stray write visible: the comparison at the end fails if the refused
    // copy changed a single byte to another value.
    std::vector<unsigned char> host(std::size_t{attributes.width} * attributes.height, 0x5A);
    EXPECT_EQ(adapter_.GetImage(error_.get(), handle, host.data(), &acq), 1);
    EXPECT_EQ(acq, 0x2000u);
    EXPECT_EQ(error_.str(),
        "The image does not have the present width, height and pixel format; the buffers must be "
        "reallocated.");
    EXPECT_EQ(host, std::vector<unsigned char>(host.size(), 0x5A));
}

// Two host threads, each grabbing 100 images from its own channel of one applet at once.
TEST_F(Grab, TwoChannelsOfOneAppletOnTwoThreads)
{
    const std::uint64_t handles[] = {openChannel(adapter_, 0), openChannel(adapter_, 1)};
    for (const std::uint64_t handle : handles)
        setGeometry(adapter_, handle, 64, 48);
    // A start through one channel starts every port of the process.
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handles[0]), 0) << error_.str();
    // Sized before the threads start and indexed by thread, so neither thread touches the other's
    // slot and no lock is needed. It is read only after both joins.
    std::vector<std::string> failures(2);
    std::vector<std::thread> hosts;
    for (int host = 0; host < 2; ++host)
        hosts.emplace_back([&, host] {
            std::uint64_t previous = 0;
            // An exception that left the thread function would end the whole program through
            // std::terminate, so it is kept as text for the main thread to compare.
            try {
                for (int image = 0; image < 100; ++image) {
                    const std::uint64_t picture = pictureNumber(grabImage(adapter_, handles[host]).pixels);
                    if (picture <= previous)
                        throw std::runtime_error(
                            "picture " + std::to_string(picture) + " after " + std::to_string(previous));
                    previous = picture;
                }
            } catch (const std::exception& failure) {
                failures[host] = failure.what();
            }
        });
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    // Stops through the other channel than the one that started.
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handles[1]), 0) << error_.str();
}

// Two host threads take turns on one channel: every buffer goes back to the DMA, so the grab
// never runs dry.
TEST_F(Grab, TwoThreadsOnOneChannelLoseNoBuffer)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 64, 48);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    std::atomic<int> images{0};
    std::vector<std::string> failures(2);
    std::vector<std::thread> hosts;
    for (int host = 0; host < 2; ++host)
        hosts.emplace_back([&, host] {
            ErrorText error;
            try {
                // The check and the increment are separate steps: at 199 both threads may enter,
                // and the count can end at 201. The total is therefore a lower bound, not an exact
                // number.
                while (images.load() < 200) {
                    std::uint32_t acq = 0;
                    if (adapter_.WaitForIntegration(error.get(), handle, &acq) != 0)
                        throw std::runtime_error("wait: " + error.str());
                    std::vector<unsigned char> pixels(64 * 48);
                    // Called even when the wait reported no image, and the other thread may have
                    // taken the image in between. Both cases must return 0 with a nonzero acq,
                    // which is not counted, rather than fail.
                    if (adapter_.GetImage(error.get(), handle, pixels.data(), &acq) != 0)
                        throw std::runtime_error("GetImage: " + error.str());
                    if (acq == 0)
                        ++images;
                }
            } catch (const std::exception& failure) {
                failures[host] = failure.what();
            }
        });
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();
}

// With free-run off the host finds the grabber behind the exports through the stand-in and has
// pictures delivered when it asks: exactly those it asked for arrive, in order.
TEST_F(Grab, DeterministicDeliveryThroughTheExports)
{
    StandIn standIn;
    standIn.setFreeRun(false);
    EXPECT_EQ(standIn.grabber(0), nullptr);
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 64, 48);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    FkGrabber* const grabber = standIn.grabber(0);
    ASSERT_NE(grabber, nullptr);
    EXPECT_EQ(standIn.grabber(1), nullptr);
    // The result counts the pictures that found a buffer; all three must do so before the host
    // takes the first.
    ASSERT_EQ(standIn.deliver(grabber, 0, 3), 3);
    std::vector<std::uint64_t> pictures;
    for (int image = 0; image < 3; ++image)
        pictures.push_back(pictureNumber(grabImage(adapter_, handle).pixels));
    // Compares relative to the first number, so only the succession matters: a first picture 5
    // requires 5, 6, 7.
    EXPECT_EQ(pictures, (std::vector<std::uint64_t>{pictures[0], pictures[0] + 1, pictures[0] + 2}));
    // A fourth wait finds nothing: that is no error, so the result is 0 and only acq tells it.
    std::uint32_t acq = 0;
    EXPECT_EQ(adapter_.WaitForIntegration(error_.get(), handle, &acq), 0) << error_.str();
    EXPECT_EQ(acq, kAcqPending);
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();
}

} // namespace
} // namespace integration_test
