// Runs from outside the runtime tree, where no trace-hub can be found.
#include "logging/LogSite.h"
#include "platform/LibraryInitController.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

using namespace quor::tools::logging;
using test_support::ScopedEnvironment;

TEST(LoggingWithoutTraceHub, EveryNameGetsTheDefaultLoggerThatPassesOnlyLevelSevenAndAbove)
{
    // With both variables removed, the search for a runtime root has no fallback besides the
    // program's own location.
    ScopedEnvironment wide("QUORDIR5_64", std::nullopt);
    ScopedEnvironment narrow("QUORDIR5", std::nullopt);
    LibraryInitController::init();
    Logger& first = Logging::instance()->getLogger("quor.Talvek.DmaPort");
    Logger& second = Logging::instance()->getLogger("quor.Talvek.Interface");
    // The addresses are compared, so two different names share one logger object, the default one
    // with id 0.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.id(), 0u);
    for (std::uint32_t level = 0; level < 7; ++level)
        EXPECT_FALSE(first.isEnabled(level)) << level;
    EXPECT_TRUE(first.isEnabled(7));
    first.log(7, "goes nowhere", 0, 0);
    // Id 1 belongs to no logger obtained here; the call only has to return.
    Logging::dispatch(1, 7, "goes nowhere", 0, 0);
    LibraryInitController::deinit();
}

TEST(LoggingWithoutTraceHub, AMutedThreadIsSwitchedOffUntilEnabledAgain)
{
    LibraryInitController::init();
    Logger& logger = Logging::instance()->getLogger("quor.Talvek.Feature");
    // The return value is the state before the call: true on the first mute, false on the second
    // and on the enabling call, then true again.
    EXPECT_TRUE(logger.setThreadEnabled(false));
    EXPECT_FALSE(logger.isEnabled(7));
    EXPECT_FALSE(logger.setThreadEnabled(false));
    EXPECT_FALSE(logger.setThreadEnabled(true));
    EXPECT_TRUE(logger.isEnabled(7));
    EXPECT_TRUE(logger.setThreadEnabled(true));
    LibraryInitController::deinit();
}
