// Runs inside the runtime tree, bound to the trace-hub stand-in.
#include "logging/LogSite.h"
#include "platform/LibraryInitController.h"
#include "platform/RuntimeRoot.h"
#include "support/Environment.h"
#include "support/TraceLog.h"
#include "trace-hub/trace_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace quor::tools::logging;
using test_support::ScopedEnvironment;

namespace {

// The facade's trace-hub, reached the way the facade reaches it, for its control functions.
class TraceHubControl {
public:
    // The library stays held in a member because function() looks symbols up through its handle at
    // every call.
    TraceHubControl() : library_(openRuntimeLibrary("trace-hub", nullptr)) { }

    void setLevel(const char* name, std::uint32_t threshold)
    {
        function<decltype(&trace_hub_sim_set_level)>("trace_hub_sim_set_level")(name, threshold);
    }
    void detach() { function<decltype(&trace_hub_sim_detach)>("trace_hub_sim_detach")(); }
    void callBackInDeinit(const char* name, std::uint32_t threshold)
    {
        function<decltype(&trace_hub_sim_call_back_in_deinit)>("trace_hub_sim_call_back_in_deinit")(name, threshold);
    }

private:
    // The caller takes the pointer type from the declaration in trace_hub.h, while the symbol is
    // found by the string alone. The cast checks nothing, so the type and the string must name the
    // same function.
    template <typename Function> Function function(const char* name)
    {
        auto address = reinterpret_cast<Function>(getLibrarySymbol(library_->handle(), name));
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    std::unique_ptr<SharedLibrary> library_;
};

// Each test writes the log into a file of its own and runs within one controller use.
class LoggingWithTraceHub : public ::testing::Test {
protected:
    std::string logText() const { return log_.text(); }
    // Asks for the instance at every call, so a test that tears the facade down and starts it
    // again gets a logger of the new facade. A reference fetched before the tear-down should not
    // be carried across it.
    Logger& logger(const char* name) { return Logging::instance()->getLogger(name); }

    test_support::TraceLog log_;
    TraceHubControl hub_;
};

} // namespace

TEST_F(LoggingWithTraceHub, GivesOneLoggerPerIdWithTheThresholdOfItsName)
{
    // The bare 5 applies to names without an entry of their own, the second entry to that one
    // name: DmaPort gets 1 and Feature gets 5. A threshold is the lowest level that passes.
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "5,quor.Talvek.DmaPort=1");
    Logger& port = logger("quor.Talvek.DmaPort");
    Logger& other = logger("quor.Talvek.Feature");
    EXPECT_NE(&port, &other);
    // Id 0 belongs to the default logger, so another id shows that trace-hub is bound.
    EXPECT_NE(port.id(), 0u);
    EXPECT_TRUE(port.isEnabled(1));
    EXPECT_FALSE(port.isEnabled(0));
    EXPECT_TRUE(other.isEnabled(5));
    EXPECT_FALSE(other.isEnabled(4));

    // The logger's threshold changes while trace-hub still answers 1 for the name: fetched
    // again, the name gives the same logger, which keeps the threshold it has.
    Logging::onTraceHubSetLevel(port.id(), 6);
    EXPECT_EQ(&logger("quor.Talvek.DmaPort"), &port);
    EXPECT_FALSE(port.isEnabled(5));
    EXPECT_TRUE(port.isEnabled(6));
}

TEST_F(LoggingWithTraceHub, SetLevelChangesAKnownLoggerAndNoOther)
{
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "4");
    Logger& known = logger("quor.Talvek.BoardContainer");
    Logger& other = logger("quor.Talvek.Feature");
    // This goes through the hub, which has to call back into the facade to reach the logger; the
    // unknown id below is passed to that callback directly.
    hub_.setLevel("quor.Talvek.BoardContainer", 6);
    EXPECT_FALSE(known.isEnabled(5));
    EXPECT_TRUE(known.isEnabled(6));
    EXPECT_TRUE(other.isEnabled(4));
    EXPECT_FALSE(other.isEnabled(3));

    // An id that the facade never handed out.
    const std::uint64_t unknown = std::max(known.id(), other.id()) + 1;
    // One more than the larger id matches neither logger. Had level 1 been applied to either, 5
    // would pass on the first (threshold 6) or 3 on the second (threshold 4).
    Logging::onTraceHubSetLevel(unknown, 1);
    EXPECT_FALSE(known.isEnabled(5));
    EXPECT_FALSE(other.isEnabled(3));
}

TEST_F(LoggingWithTraceHub, WritesATraceLineThatPassesItsLevel)
{
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "1");
    Logger& interface = logger("quor.Talvek.Interface");
    logTrace(interface, "QuorTalvekAdapter", 42, "Enter GetVideoChannel");
    logError(interface, kErrorLevel, "GetImage exception: ", "Acquisistion is not setup");
    const std::string text = logText();
    // Both lines are logged on the test's own thread, so its id is the one expected in them.
    const std::string thread = std::to_string(quor::templates::platform::os::currentThreadId());
    EXPECT_NE(text.find("[1] quor.Talvek.Interface: source-file=QuorTalvekAdapter,source-line=42,thread-id=" + thread
                  + "|Enter GetVideoChannel\n"),
        std::string::npos)
        << text;
    // An error line carries its level and the joined message parts, but no source file or line.
    EXPECT_NE(text.find("[5] quor.Talvek.Interface: thread-id=" + thread
                  + "|GetImage exception: Acquisistion is not setup\n"),
        std::string::npos)
        << text;
}

TEST_F(LoggingWithTraceHub, ALevelBelowTheThresholdWritesNothing)
{
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "4");
    // A trace has level 1, which is under the threshold of 4.
    logTrace(logger("quor.Talvek.Interface"), "QuorTalvekAdapter", 1, "dropped");
    EXPECT_EQ(logText(), "");
}

TEST_F(LoggingWithTraceHub, AfterDetachNothingReachesTheHubAndNewRequestsGetTheDefaultLogger)
{
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "1");
    Logger& before = logger("quor.Talvek.Interface");
    hub_.detach();
    // Level 5 passes this logger's threshold of 1, so an empty log means that the hub was cut off,
    // not that the level held the line back.
    before.log(5, "after detach", 0, 0);
    EXPECT_EQ(logText(), "");
    Logger& after = logger("quor.Talvek.Interface");
    EXPECT_EQ(after.id(), 0u);
    EXPECT_FALSE(after.isEnabled(6));
    EXPECT_TRUE(before.isEnabled(1)) << "loggers made before keep their thresholds";
}

TEST_F(LoggingWithTraceHub, ANewFacadeAfterTearDownBindsAgainAndLearnsLevelsInsideInit)
{
    ScopedEnvironment levels("TRACE_HUB_LEVELS", "1");
    logger("quor.Talvek.Interface");
    // The init that follows balances this deinit, so the test ends within a controller use, as it
    // began.
    LibraryInitController::deinit();

    // The hub knows the name from the first facade and sets its level from inside init.
    LibraryInitController::init();
    Logger& again = logger("quor.Talvek.Interface");
    EXPECT_NE(again.id(), 0u) << "the new facade must have bound trace-hub again";
    // A trace has level 1, so the line appears only if the new logger has taken over the threshold
    // of 1.
    logTrace(again, "QuorTalvekAdapter", 7, "second cycle");
    EXPECT_NE(logText().find("|second cycle"), std::string::npos);
}

TEST_F(LoggingWithTraceHub, SetLevelAndDetachFromInsideDeinitAreHarmless)
{
    logger("quor.Talvek.Interface");
    // Has to be armed before the deinit, since the calls come from within it.
    hub_.callBackInDeinit("quor.Talvek.Interface", 1);
    LibraryInitController::deinit(); // the facade's tear-down, during which trace-hub calls back

    LibraryInitController::init();
    Logger& again = logger("quor.Talvek.Interface");
    EXPECT_NE(again.id(), 0u) << "the next facade must bind trace-hub again";
}

TEST_F(LoggingWithTraceHub, CachedLoggerFetchesOnceFromSeveralThreads)
{
    CachedLogger cached("quor.Talvek.Feature");
    Logger* seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] { seen[i] = &cached.get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (Logger* logger : seen)
        EXPECT_EQ(logger, &cached.get());
    // The cached logger is the facade's own for that name, not a second one beside it.
    EXPECT_EQ(&cached.get(), &logger("quor.Talvek.Feature"));
}

TEST_F(LoggingWithTraceHub, TheTearDownIsOrderedAfterACallbackFromAnotherThread)
{
    const std::uint64_t id = logger("quor.Talvek.Interface").id();
    // Handed over relaxed, so that nothing but the facade's own guard orders the callback before
    // the tear-down: without it, ThreadSanitizer reports the callback's reads of the facade as a
    // race with its destruction.
    std::atomic<bool> calledBack{false};
    std::thread hub([&] {
        Logging::onTraceHubSetLevel(id, 3);
        calledBack.store(true, std::memory_order_relaxed);
    });
    while (!calledBack.load(std::memory_order_relaxed))
        std::this_thread::yield();
    LibraryInitController::deinit();
    hub.join();
    Logging::onTraceHubSetLevel(id, 1); // after the tear-down: changes nothing

    LibraryInitController::init();
    EXPECT_NE(logger("quor.Talvek.Interface").id(), 0u) << "the next facade must bind trace-hub again";
}
