// The whole library opened, released and torn down while pictures arrive and host threads grab,
// then unloaded and loaded again in the same process, cycle after cycle.

#include "integration/StressRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace integration_test {
namespace {

constexpr int kCycles = 6;

// In each cycle every channel of both applets is opened and acquires with a thread grabbing on
// it and two threads reading features on every handle; two threads release the handles
// meanwhile, the last release tearing everything down.
// Each grabber then sees its handle gone; after the tear-down no callback is registered and no
// callback thread, grabber, memory head, buffer or initialisation of framekit5 is left, so no
// picture can reach an engine that is gone; and the next load starts afresh.
TEST(TearDownStress, OpenReleaseAndUnloadWhilePicturesArrive)
{
    TwoAppletRig rig(400);
    // Keeps framekit5 and its counters loaded while the adapter comes and goes.
    StandIn standIn;
    const Deadline deadline;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        Adapter adapter;
        ErrorText error;
        std::uint64_t handles[TwoAppletRig::kChannels] = {};
        for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position) {
            VideoChannelRecord record = hostRecord();
            ASSERT_EQ(adapter.GetVideoChannel(error.get(), position, &record), 0) << error.str();
            // A registry of its own each cycle: ids start at 1 again.
            ASSERT_EQ(+record.handle, position + 1);
            handles[position] = record.handle;
            setGeometry(adapter, record.handle, 64, 48);
        }
        ASSERT_EQ(adapter.StartAcquisition(error.get(), handles[0]), 0) << error.str();
        ASSERT_EQ(adapter.StartAcquisition(error.get(), handles[2]), 0) << error.str();

        std::atomic<int> grabbing{0};
        std::atomic<int> releasersDone{0};
        std::vector<Findings> findings(TwoAppletRig::kChannels + 4);
        std::vector<std::string> lastFailures(TwoAppletRig::kChannels);
        std::vector<std::thread> hosts;
        for (std::uint32_t position = 0; position < TwoAppletRig::kChannels; ++position)
            hosts.emplace_back([&, position] {
                ImageCheck images(64, 48);
                bool counted = false;
                while (images.lastFailure() != "Invalid channelID" && !deadline.passed()) {
                    images.fetch(adapter, handles[position], findings[position], {"Invalid channelID"});
                    if (!counted && images.images() >= 3) {
                        counted = true;
                        ++grabbing;
                    }
                }
                lastFailures[position] = images.lastFailure();
            });
        while (grabbing.load() < static_cast<int>(TwoAppletRig::kChannels) && !deadline.passed())
            std::this_thread::yield();
        for (std::uint32_t releaser = 0; releaser < 2; ++releaser)
            hosts.emplace_back([&, releaser] {
                Findings& found = findings[TwoAppletRig::kChannels + releaser];
                for (const std::uint64_t handle : {handles[releaser], handles[releaser + 2]}) {
                    ErrorText released;
                    found.check("ReleaseVideoChannel", adapter.ReleaseVideoChannel(released.get(), handle), released);
                }
                ++releasersDone;
            });
        // Feature reads on every handle, quick calls that keep meeting the registry while it goes.
        for (std::uint32_t reader = 0; reader < 2; ++reader)
            hosts.emplace_back([&, reader] {
                Findings& found = findings[TwoAppletRig::kChannels + 2 + reader];
                while (releasersDone.load() < 2 && !deadline.passed())
                    for (const std::uint64_t handle : handles) {
                        ErrorText failure;
                        char value[256];
                        found.check("ReadValue", adapter.ReadValue(failure.get(), handle, "BufferCount", value),
                            failure, {"Invalid channelID"});
                    }
            });
        joinAndExpectNoFindings(hosts, findings);
        EXPECT_EQ(lastFailures, std::vector<std::string>(TwoAppletRig::kChannels, "Invalid channelID"));

        EXPECT_EQ(standIn.counter(Fk5simCounterRegisteredCallbacks), 0);
        EXPECT_EQ(standIn.counter(Fk5simCounterGeneratorThreads), 0);
        EXPECT_EQ(standIn.counter(Fk5simCounterOpenGrabbers), 0);
        EXPECT_EQ(standIn.counter(Fk5simCounterCallbacks), standIn.counter(Fk5simCounterDeliveredPictures));
        // A feature read after the last release may have made an empty registry anew; a release
        // tears that down too, and then framekit5 holds nothing for the adapter.
        ErrorText late;
        EXPECT_EQ(adapter.ReleaseVideoChannel(late.get(), handles[0]), 1);
        EXPECT_EQ(standIn.leftovers(), FramekitLeftovers{});
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace integration_test
