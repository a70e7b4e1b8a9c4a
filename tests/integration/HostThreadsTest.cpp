// Host threads that meet in the exports: the build, the tear-down, strategies and lost pictures.

#include "integration/HostGrab.h"
#include "runtime/CameraStandInControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {
namespace {

class HostThreads : public ::testing::Test {
protected:
    /// Starts "InitializeCameraConnector" on `handle` in a thread of its own and returns once
    /// netcamkit holds it in Eth_initBoard; the future gives its result and text once `netcamkit`
    /// lets it go.
    std::future<std::string> holdAnInitialization(
        const camera_standin_test::NetcamkitControl& netcamkit, std::uint64_t handle)
    {
        EXPECT_EQ(netcamkit.holdNextCall("Eth_initBoard"), 0);
        auto initialization = std::async(std::launch::async, [this, handle] {
            ErrorText error;
            const std::int32_t result = adapter_.ExecuteCommand(error.get(), handle, "InitializeCameraConnector");
            return std::to_string(result) + " " + error.str();
        });
        EXPECT_EQ(netcamkit.awaitHeldCall(5000), 0);
        return initialization;
    }

    Rig rig_;
    Adapter adapter_;
    ErrorText error_;
};

// Both calls find no channels yet; one builds them, the other opens in the same registry.
TEST_F(HostThreads, TwoFirstOpensBuildOnce)
{
    std::atomic<int> ready{0};
    VideoChannelRecord records[2] = {hostRecord(), hostRecord()};
    std::int32_t results[2] = {-1, -1};
    std::vector<std::thread> hosts;
    for (std::uint32_t host = 0; host < 2; ++host)
        hosts.emplace_back([&, host] {
            ErrorText error;
            ++ready;
            while (ready.load() < 2) { }
            results[host] = adapter_.GetVideoChannel(error.get(), host, &records[host]);
        });
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    // One load: the positions name the ids of that one load.
    EXPECT_EQ(+records[0].handle, 1u);
    EXPECT_EQ(+records[1].handle, 2u);
    adapter_.keep(records[0].handle);
    adapter_.keep(records[1].handle);
}

// One thread releases both handles, the last one tearing everything down, while one host thread
// is held inside netcamkit in a feature export on the second handle and another is in the image
// exports on it. The tear-down waits for the held export: the board that it opened is freed, the
// export returns normally, and the others see the handle go, never freed memory.
TEST_F(HostThreads, LastReleaseWhileAnotherThreadIsInsideAnExport)
{
    const camera_standin_test::NetcamkitControl netcamkit;
    VideoChannelRecord records[2] = {hostRecord(), hostRecord()};
    for (std::uint32_t position = 0; position < 2; ++position)
        ASSERT_EQ(adapter_.GetVideoChannel(error_.get(), position, &records[position]), 0) << error_.str();
    setGeometry(adapter_, records[1].handle, 64, 48);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), records[1].handle), 0) << error_.str();
    auto initialization = holdAnInitialization(netcamkit, records[1].handle);

    std::atomic<int> calls{0};
    std::string lastError;
    std::thread waiter([&] {
        ErrorText error;
        std::vector<unsigned char> pixels(64 * 48);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::uint32_t acq = 0;
            ++calls;
            if (adapter_.WaitForIntegration(error.get(), records[1].handle, &acq) != 0
                || adapter_.GetImage(error.get(), records[1].handle, pixels.data(), &acq) != 0)
                break;
        }
        lastError = error.str();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < 5 && std::chrono::steady_clock::now() < deadline) { }
    auto release = std::async(std::launch::async, [&] {
        ErrorText error;
        const std::int32_t first = adapter_.ReleaseVideoChannel(error.get(), records[0].handle);
        const std::int32_t last = adapter_.ReleaseVideoChannel(error.get(), records[1].handle);
        return std::to_string(first) + " " + std::to_string(last) + " " + error.str();
    });
    // A tear-down that did not wait for the held export would end meanwhile. A correct one
    // cannot, however long this lasts, so the figure only gives a broken one its chance.
    EXPECT_EQ(release.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    netcamkit.releaseHeldCall();
    EXPECT_EQ(initialization.get(), "0 untouched");
    EXPECT_EQ(release.get(), "0 0 untouched");
    waiter.join();
    EXPECT_EQ(lastError, "Invalid channelID");
    // The tear-down came after the board was opened, and freed it.
    EXPECT_EQ(netcamkit.counter(NcksimCounterOpenBoards), 0);
}

// A release that leaves a handle open waits for no export of another thread: here one held
// inside netcamkit on the other handle, for as long as the latch holds it.
TEST_F(HostThreads, AReleaseThatLeavesAHandleOpenDoesNotWaitForAnExportHeldInNetcamkit)
{
    const camera_standin_test::NetcamkitControl netcamkit;
    VideoChannelRecord records[2] = {hostRecord(), hostRecord()};
    for (std::uint32_t position = 0; position < 2; ++position)
        ASSERT_EQ(adapter_.GetVideoChannel(error_.get(), position, &records[position]), 0) << error_.str();
    adapter_.keep(records[1].handle);
    auto initialization = holdAnInitialization(netcamkit, records[1].handle);
    auto release = std::async(std::launch::async, [&] {
        ErrorText error;
        return std::to_string(adapter_.ReleaseVideoChannel(error.get(), records[0].handle)) + " " + error.str();
    });
    const bool releasedWhileHeld = release.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    netcamkit.releaseHeldCall();
    EXPECT_TRUE(releasedWhileHeld);
    EXPECT_EQ(release.get(), "0 untouched");
    EXPECT_EQ(initialization.get(), "0 untouched");
    char value[256] = "";
    EXPECT_EQ(adapter_.ReadValue(error_.get(), records[1].handle, "BufferCount", value), 0) << error_.str();
}

// The strategy is refused while the port acquires and stays as it was; the grab goes on.
TEST_F(HostThreads, StrategyWriteWhileAcquiringIsRefused)
{
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 64, 48);
    char before[256] = "";
    ASSERT_EQ(adapter_.ReadValue(error_.get(), handle, "AcquisitionStrategy", before), 0) << error_.str();
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    std::string failure;
    std::thread grabber([&] {
        try {
            for (int image = 0; image < 30; ++image)
                grabImage(adapter_, handle);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    for (const char* strategy : {"NewestOnly", "OldestFirst", "OldestFirstOverwrite"}) {
        ErrorText error;
        EXPECT_EQ(adapter_.WriteValue(error.get(), handle, "AcquisitionStrategy", strategy), 1) << strategy;
    }
    grabber.join();
    EXPECT_EQ(failure, "");
    char after[256] = "";
    ASSERT_EQ(adapter_.ReadValue(error_.get(), handle, "AcquisitionStrategy", after), 0) << error_.str();
    EXPECT_STREQ(after, before);
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();
}

// Under "OldestFirst" a host that fetches too slowly learns of the lost pictures from GetImage.
TEST_F(HostThreads, OldestFirstReportsLostPictures)
{
    StandIn standIn;
    const std::uint64_t handle = openChannel(adapter_, 0);
    setGeometry(adapter_, handle, 64, 48);
    ASSERT_EQ(adapter_.WriteValue(error_.get(), handle, "AcquisitionStrategy", "OldestFirst"), 0) << error_.str();
    const std::int64_t lostBefore = standIn.counter(Fk5simCounterLostPictures);
    ASSERT_EQ(adapter_.StartAcquisition(error_.get(), handle), 0) << error_.str();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (standIn.counter(Fk5simCounterLostPictures) < lostBefore + 40)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no picture lost";
    std::uint32_t acq = 0;
    EXPECT_EQ(adapter_.WaitForIntegration(error_.get(), handle, &acq), 0) << error_.str();
    std::vector<unsigned char> pixels(64 * 48);
    EXPECT_EQ(adapter_.GetImage(error_.get(), handle, pixels.data(), &acq), 1);
    EXPECT_EQ(acq, 0x2000u);
    const std::string text = error_.str();
    const std::size_t count = text.find_first_not_of("0123456789");
    EXPECT_TRUE(count > 0 && text[0] != '0' && text.substr(count) == " images lost due buffer overflow") << text;
    EXPECT_EQ(adapter_.StopAcquisition(error_.get(), handle), 0) << error_.str();
}

} // namespace
} // namespace integration_test
