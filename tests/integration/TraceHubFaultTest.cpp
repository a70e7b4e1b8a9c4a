// trace-hub failing under the adapter's log: a hub that refuses the adapter at init, and one that
// detaches while host threads call exports that log. The exports work on without a log, and the
// next build after a tear-down binds the hub again.

#include "integration/FaultSession.h"
#include "platform/RuntimeRoot.h"
#include "support/Environment.h"
#include "support/TestOutput.h"
#include "trace-hub/trace_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace integration_test {
namespace {

// The trace-hub that the adapter binds, for its control functions.
class TraceHubControl {
public:
    void failNextInit(std::int32_t code)
    {
        function<decltype(&trace_hub_sim_fail_next_init)>("trace_hub_sim_fail_next_init")(code);
    }
    void detach() { function<decltype(&trace_hub_sim_detach)>("trace_hub_sim_detach")(); }

private:
    template <typename Function> Function function(const char* name)
    {
        auto address = reinterpret_cast<Function>(getLibrarySymbol(library_->handle(), name));
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    std::unique_ptr<SharedLibrary> library_ = openRuntimeLibrary("trace-hub", nullptr);
};

/// Every export traces at level 1 into a log of the test's own.
class TraceHubFault : public ::testing::Test {
protected:
    std::string log() const
    {
        std::ifstream file(logPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::size_t lines() const
    {
        const std::string text = log();
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    const std::string logPath_ = test_support::testFilePath("trace", ".log").string();
    const bool logMade_ = static_cast<bool>(std::ofstream(logPath_, std::ios::trunc));
    const test_support::ScopedEnvironment file_{"TRACE_HUB_FILE", logPath_};
    const test_support::ScopedEnvironment levels_{"TRACE_HUB_LEVELS", "1"};
    Rig rig_;
    Adapter adapter_;
    StandIn standIn_;
    TraceHubControl hub_;
};

TEST_F(TraceHubFault, AHubThatRefusesTheAdapterAtInitLeavesTheExportsWorkingWithoutALog)
{
    ASSERT_TRUE(logMade_);
    hub_.failNextInit(-1);
    HostSession(adapter_, standIn_).runSucceedingAfter(std::nullopt);
    EXPECT_EQ(log(), "");

    // After the tear-down the next build binds it again.
    HostSession(adapter_, standIn_).runSucceedingAfter(std::nullopt);
    EXPECT_NE(log().find("|Enter GetVideoChannel\n"), std::string::npos) << log();
}

TEST_F(TraceHubFault, AHubThatDetachesWhileExportsLogLeavesThemWorkingWithoutALog)
{
    ASSERT_TRUE(logMade_);
    HostSession session(adapter_, standIn_);
    session.runSucceedingBefore(Operation::Stop);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(lines(), 0u);

    // A host thread reads a feature all the while; the detach comes in the middle.
    std::atomic<bool> detached{false};
    std::atomic<int> readsAfterDetach{0};
    std::atomic<int> failedReads{0};
    std::thread host([&] {
        ErrorText error;
        char value[256];
        // Position 1 shares the process of position 0, so it may be opened beside it.
        VideoChannelRecord record = hostRecord();
        if (adapter_.GetVideoChannel(error.get(), 1, &record) != 0) {
            failedReads = 1;
            return;
        }
        for (int read = 0; readsAfterDetach < 50; ++read) {
            if (adapter_.ReadValue(error.get(), record.handle, "BufferCount", value) != 0)
                ++failedReads;
            if (detached)
                ++readsAfterDetach;
        }
        if (adapter_.ReleaseVideoChannel(error.get(), record.handle) != 0)
            ++failedReads;
    });
    while (lines() < 20)
        std::this_thread::yield();
    hub_.detach();
    detached = true;
    host.join();
    EXPECT_EQ(failedReads, 0);

    const std::size_t linesAfterDetach = lines();
    session.runSucceedingAfter(Operation::Grab);
    EXPECT_EQ(lines(), linesAfterDetach) << "nothing logged after the detach";

    // After the tear-down the next build binds it again.
    HostSession(adapter_, standIn_).runSucceedingAfter(std::nullopt);
    EXPECT_GT(lines(), linesAfterDetach);
}

} // namespace
} // namespace integration_test
